// A website field opened where no web browser can be started: the program says so and shows
// the address, as it does for its help pages.
#include "tests/e2e/UserSession.h"

#include <QDir>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Opening Links Master 2");
const QString kSampleEntry = QStringLiteral("My Website");

class OpeningLinks : public UserSession {};

TEST_F(OpeningLinks, AWebsiteNoBrowserCanOpenIsShownWithItsAddress)
{
    // A desktop without xdg-open or any browser on the program's path.
    const QString emptyPath = home() + QStringLiteral("/no-browsers");
    ASSERT_TRUE(QDir().mkpath(emptyPath));
    setProgramEnvironment(QStringLiteral("PATH"), emptyPath);
    setProgramEnvironment(QStringLiteral("BROWSER"), QString());
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // The sample entry's fields: its e-mail address first, its website two rows below.
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Down"), QStringLiteral("Down")}));
    // The row's left end: the two-step code's ring further right has the highlight's colour.
    const QRect fields = fieldsArea(window);
    const QRect website =
        areaOfColour(window, kSelectedRowColour, fields.adjusted(0, 0, 60 - fields.width(), 0));
    ASSERT_FALSE(website.isEmpty()) << "no field is selected";
    const QStringList before = windowTitles();
    // A double click on the website's row opens it.
    click(window, website.center().x(), website.center().y());
    click(window, website.center().x(), website.center().y());
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > before.size(); }))
        << "nothing said the website could not be opened; windows: "
        << windowTitles().join(QLatin1Char('|')).toStdString();
    screenshot(QStringLiteral("website-not-opened"));

    // Return closes the message; the window is usable again.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() == before.size(); }));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
