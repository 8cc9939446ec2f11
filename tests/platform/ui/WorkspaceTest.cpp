/*
 * Checks which links may leave the program for the desktop and how mail and phone links are built
 * from free text. Links go through the opening call while a recorder notes what gets past the
 * filter, so both the returned answer and the actual hand-over are tested. The builders are given
 * values with URL separators in them, which have to remain part of the address or number.
 */
#include "platform/ui/Workspace.h"
#include "platform/ui/WorkspaceRecorder.h"

#include <gtest/gtest.h>

using rr::Workspace;

TEST(Workspace, OpensOnlyWebMailAndPhoneLinks)
{
    // Besides foreign schemes, the table covers allowed schemes with nothing behind them: https
    // without a host and mailto without an address are refused too.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://rurureru.example/help", true},
        {"HTTP://rurureru.example", true},
        {"mailto:support@rurureru.example?subject=Hi", true},
        {"tel:+15551234567", true},
        {"https:///no-host", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"rurureru://signin?token=x", false},
        {"ftp://rurureru.example", false},
        {"data:text/html,<b>x</b>", false},
        {"mailto:", false},
        {"/relative/path", false},
        {"", false},
    };
    rr::WorkspaceRecorder recorder;
    QList<QUrl> expected;
    for (const auto& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(Workspace::openURL(url), c.allowed) << c.url;
        if (c.allowed)
            expected.append(url);
    }
    EXPECT_EQ(recorder.opened(), expected) << "refused links never reach the desktop";
}

TEST(Workspace, MailAndPhoneLinksCannotBeExtendedByTheValue)
{
    const QUrl mail = Workspace::mailtoURL(
        QStringLiteral(" someone@example.org?bcc=spy@evil.example&body=x,other@x.example#f "));
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_FALSE(mail.hasQuery());
    EXPECT_FALSE(mail.hasFragment());
    // The fully encoded form is checked because the default one may show an encoded separator as
    // the plain character, or the other way round hide what is really passed on.
    const QString encoded = mail.toString(QUrl::FullyEncoded);
    EXPECT_FALSE(encoded.contains(QLatin1Char('?')) || encoded.contains(QLatin1Char('&')) ||
                 encoded.contains(QLatin1Char(',')) || encoded.contains(QLatin1Char('#')))
        << encoded.toStdString();
    EXPECT_EQ(Workspace::mailtoURL(QStringLiteral("a.b+tag@example.org")).toString(),
              QStringLiteral("mailto:a.b+tag@example.org"));

    EXPECT_EQ(Workspace::telURL(QStringLiteral("+1 (555) 123-4567")).toString(),
              QStringLiteral("tel:+15551234567"));
    // Spaces, letters, the semicolon and the hyphen are dropped, but # is kept as a dialling
    // character, giving "5550100#12". It has to be encoded in the URL, or "12" would become a
    // fragment and be lost from the number.
    const QUrl extension = Workspace::telURL(QStringLiteral("555 0100 #12; rm -rf"));
    EXPECT_FALSE(extension.hasFragment());
    EXPECT_EQ(extension.path(), QStringLiteral("5550100#12"));
    EXPECT_FALSE(Workspace::isAllowed(Workspace::telURL(QStringLiteral("no digits"))));
}
