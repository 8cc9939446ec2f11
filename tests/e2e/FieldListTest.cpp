// A field added to an entry as a user adds one: edit mode, the Add menu under the fields, a label
// chosen, a value typed, and the value in the vault after quitting.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kTypedValue = QStringLiteral("added-by-hand-42");

class FieldList : public UserSession {};

TEST_F(FieldList, AFieldAddedFromTheAddMenuKeepsItsValueAfterARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    ASSERT_TRUE(frame);

    // The sample entry found by search, its fields given the keyboard, then edit mode.
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // The Add button sits under the fields, at the left edge of the detail pane.
    QImage before = look(window);
    click(window, frame->width / 2 - 3, frame->height - 27);
    ASSERT_TRUE(waitForChange(window, before, 0.001)) << "the Add menu did not open";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("add-menu"));
    // New Label…, Random Password, then the first label.
    before = look(window);
    ASSERT_TRUE(keysAndWait(
        {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitForChange(window, before, 0.001)) << "no field was added";
    // The new value has the keyboard.
    before = look(window);
    type(kTypedValue);
    ASSERT_TRUE(waitForChange(window, before, 0.0001)) << "the typing did not show";
    screenshot(QStringLiteral("field-added"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    ASSERT_TRUE(quit());

    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        const QStringList values = vault.fieldValues(kSampleEntry);
        // At the end of the list, the sample's fields kept before it.
        EXPECT_EQ(values.value(values.size() - 1), kTypedValue)
            << values.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(values.value(0), QStringLiteral("me@example.com"));
    }

    // And the program shows it again after a restart.
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    ASSERT_TRUE(quit());
    VaultReader reopened(kMasterPassword);
    EXPECT_TRUE(reopened.fieldValues(kSampleEntry).contains(kTypedValue));
}

} // namespace
} // namespace rr::e2e
