// What a screen reader reads of an entry, through the AT-SPI bus of the program's session bus:
// each field's label and value (a masked value as hidden, never the secret), the entry's name
// field and the search field by their names, and a field's context menu with its items.
#include "tests/e2e/AccessibilityTree.h"
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSamplePassword = QStringLiteral("correct-horse-battery-staple");

class Accessibility : public UserSession {
  protected:
    // The names of the cells of the table whose cells name a field "Email", in order.
    static QStringList fieldCellNames(const AccessibleNode& root)
    {
        const AccessibleNode* table = root.find([](const AccessibleNode& node) {
            return node.role == QLatin1String("table") &&
                   std::any_of(node.children.begin(), node.children.end(), [](const AccessibleNode& cell) {
                       return cell.name == QLatin1String("Email");
                   });
        });
        QStringList names;
        if (table)
            for (const AccessibleNode& cell : table->children)
                names.append(cell.name);
        return names;
    }

    static bool hasNamed(const AccessibleNode& root, const QString& name)
    {
        return root.find([&](const AccessibleNode& node) { return node.name == name; }) != nullptr;
    }
};

TEST_F(Accessibility, AnEntrysFieldsAreReadByLabelAndValueWithAMaskedValueHidden)
{
    ASSERT_TRUE(startSessionBus());
    // Switched on before the program starts, as a screen reader running at login does.
    AccessibilityTree screenReader(sessionBusAddress());
    ASSERT_TRUE(screenReader.isConnected()) << screenReader.error().toStdString();
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(findEntry(kSampleEntry));

    std::optional<AccessibleNode> tree;
    ASSERT_TRUE(waitUntil([&] {
        tree = screenReader.treeOf(programId());
        return tree && !fieldCellNames(*tree).isEmpty();
    })) << "no fields table on the accessibility bus";
    const QStringList cells = fieldCellNames(*tree);
    // Each row: its header named by the label, the label's cell, the value's cell.
    const QString rows = cells.join(QLatin1Char('|'));
    EXPECT_TRUE(rows.contains(QStringLiteral("Email|Email|me@example.com|Password|Password|hidden|"
                                             "Website|Website|https://www.example.com")))
        << rows.toStdString();
    tree->visit([](const AccessibleNode& node) {
        EXPECT_FALSE(node.name.contains(kSamplePassword) || node.text.contains(kSamplePassword))
            << "the password is on the bus, in a " << node.role.toStdString();
    });
    EXPECT_TRUE(hasNamed(*tree, QStringLiteral("Entry name"))) << "the entry's name field has no name";
    EXPECT_TRUE(hasNamed(*tree, QStringLiteral("Search"))) << "the search field has no name";

    // A field's context menu, while it is open.
    const QRect row = highlightedRow(window, fieldsArea(window));
    ASSERT_FALSE(row.isEmpty()) << "no field row is selected";
    click(window, row.center().x(), row.center().y(), 3);
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no context menu";
    EXPECT_TRUE(waitUntil([&] {
        tree = screenReader.treeOf(programId());
        return tree && tree->find([](const AccessibleNode& node) {
            return node.role.contains(QLatin1String("menu")) &&
                   std::any_of(node.children.begin(), node.children.end(),
                               [](const AccessibleNode& item) { return item.name == QLatin1String("Copy"); });
        });
    })) << "the context menu is not on the accessibility bus";
    screenshot(QStringLiteral("context-menu-read"));
    key(QStringLiteral("Escape"));
    // With a screen reader on, key events wait for its answer and keep the target they had when
    // they were typed: a key typed before the menu is gone would go to the menu.
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() == 1; })) << "the context menu stays open";
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
