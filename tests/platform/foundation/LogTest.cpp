/*
 * Sends raw lines through QVLog and compares what reaches a capturing sink with the expected
 * escaped text.
 */
#include "platform/foundation/Log.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(Log, ControlCharactersInALineAreEscapedSoNoLineCanBeForged)
{
    const struct {
        QString raw;
        QString written;
    } cases[] = {
        {QStringLiteral("Received open file request: /tmp/key.synckey"),
         QStringLiteral("Received open file request: /tmp/key.synckey")},
        {QStringLiteral("file: a\n2026-12-27T10:00:00 Rurureru stopped"),
         QStringLiteral("file: a\\n2026-12-27T10:00:00 Rurureru stopped")},
        {QStringLiteral("a\rb\tc"), QStringLiteral("a\\rb\\tc")},
        {QStringLiteral("\x1b[2Jcleared"), QStringLiteral("\\x1b[2Jcleared")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("del") + QChar(0x7f) + QChar(0x85),
         QStringLiteral("nul\\x00del\\x7f\\x85")},
        {QStringLiteral("line") + QChar(0x2028) + QStringLiteral("para") + QChar(0x2029),
         QStringLiteral("line\\u2028para\\u2029")},
        {QStringLiteral("Zürich – ok"), QStringLiteral("Zürich – ok")},
    };
    QStringList logged;
    rr::setLogSink([&logged](const QString& line) { logged << line; });
    for (const auto& c : cases)
        rr::QVLog(c.raw);
    // The sink refers to the local list, so it must be gone before the test returns.
    rr::setLogSink(nullptr);
    ASSERT_EQ(logged.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(logged.at(int(i)), cases[i].written) << i;
}
