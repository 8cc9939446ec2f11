// The password generator as a user reaches it: the toolbar's Generator, a suggestion copied.
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kGeneratorTitle = QStringLiteral("Password Generator");

class Generator : public UserSession {};

TEST_F(Generator, ToolbarOpensItAndItsSuggestionIsCopied)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntilSettled(window));
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    ASSERT_TRUE(frame);

    // The toolbar's Generator, the third item from the right after the flexible space.
    click(window, frame->width - 313, 47);
    const WindowId panel = waitForWindow(kGeneratorTitle);
    ASSERT_TRUE(panel) << windowTitles().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntilSettled(panel));
    screenshot(QStringLiteral("generator-panel"));

    // Copy to Clipboard, the button at the panel's bottom right.
    const std::optional<WindowGeometry> panelFrame = m_display.geometry(panel);
    ASSERT_TRUE(panelFrame);
    click(panel, panelFrame->width - 60, panelFrame->height - 22);
    ASSERT_TRUE(waitForClipboard([](const QString& text) { return text.size() == 20; }))
        << "clipboard: " << clipboardText().toStdString();
    EXPECT_TRUE(windowTitles().contains(kGeneratorTitle)) << "the panel stays open after a copy";
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
