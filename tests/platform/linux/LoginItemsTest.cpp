/*
 * Checks that login entries are written to, found at and removed from LoginItems::entryPath(), and
 * that a program path is quoted so that it stays one argument of the Exec line.
 */
#include "platform/linux/LoginItems.h"

#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace rr {
namespace {

QString entryText(const QString& name)
{
    QFile file(LoginItems::entryPath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(LoginItems, AnEntryIsWrittenPrivatelyAndRemovedAgain)
{
    test::TemporaryHome home;
    const QString program = QStringLiteral("/bin/true");
    ASSERT_TRUE(LoginItems::setEnabled(QStringLiteral("SKEINHelperAgent"), program, true));
    EXPECT_TRUE(LoginItems::isEnabled(QStringLiteral("SKEINHelperAgent")));
    EXPECT_TRUE(
        entryText(QStringLiteral("SKEINHelperAgent")).contains(QStringLiteral("Exec=\"/bin/true\"\n")));
    // Masks the four group and other bits; an empty result means that none is set.
    EXPECT_EQ(QFileInfo(LoginItems::entryPath(QStringLiteral("SKEINHelperAgent"))).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());

    ASSERT_TRUE(LoginItems::setEnabled(QStringLiteral("SKEINHelperAgent"), program, false));
    EXPECT_FALSE(LoginItems::isEnabled(QStringLiteral("SKEINHelperAgent")));
    EXPECT_TRUE(LoginItems::setEnabled(QStringLiteral("SKEINHelperAgent"), program, false))
        << "nothing to remove";
}

TEST(LoginItems, AProgramPathCannotAddCommandsOrFieldCodes)
{
    // Two layers of escaping add up on line index 3, the Exec line: a quote gains two backslashes,
    // a single backslash becomes four, and a percent sign is doubled.
    EXPECT_EQ(
        LoginItems::desktopEntry(QStringLiteral("A"), QStringLiteral("/opt/my \"x\" $HOME `id` 100%/a\\b"))
            .split('\n')
            .at(3),
        QByteArray("Exec=\"/opt/my \\\\\"x\\\\\" \\\\$HOME \\\\`id\\\\` 100%%/a\\\\\\\\b\""));
    // A line break would start a second key in the entry, so the result is empty instead of
    // escaped.
    EXPECT_TRUE(
        LoginItems::desktopEntry(QStringLiteral("A"), QStringLiteral("/opt/a\nExec=/bin/evil")).isEmpty());
    Error error;
    test::TemporaryHome home;
    // A program that does not exist is refused before an entry is left on disk.
    EXPECT_FALSE(
        LoginItems::setEnabled(QStringLiteral("A"), QStringLiteral("/no/such/program"), true, &error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_FALSE(QFileInfo::exists(LoginItems::entryPath(QStringLiteral("A"))));
}

} // namespace
} // namespace rr
