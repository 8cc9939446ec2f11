#pragma once

#include <QString>
#include <QWidgetAction>
#include <optional>

namespace rr {

class QKToolbarItem;

// The main window's toolbar item identifiers.
inline const QString QKToolbarLockItemIdentifier = QStringLiteral("QKToolbarLockItemIdentifier");
inline const QString QKToolbarSyncItemIdentifier = QStringLiteral("QKToolbarSyncItemIdentifier");
inline const QString QKToolbarAddCategoryItemIdentifier =
    QStringLiteral("QKToolbarAddCategoryItemIdentifier");
inline const QString QKToolbarRemoveDocumentItemIdentifier =
    QStringLiteral("QKToolbarRemoveDocumentItemIdentifier");
inline const QString QKToolbarAddDocumentItemIdentifier =
    QStringLiteral("QKToolbarAddDocumentItemIdentifier");
inline const QString QKToolbarCopyDocumentItemIdentifier =
    QStringLiteral("QKToolbarCopyDocumentItemIdentifier");
inline const QString QKToolbarPasteItemIdentifier = QStringLiteral("QKToolbarPasteItemIdentifier");
inline const QString QKToolbarGeneratorItemIdentifier = QStringLiteral("QKToolbarGeneratorItemIdentifier");
inline const QString QKToolbarMaskingItemIdentifier = QStringLiteral("QKToolbarMaskingItemIdentifier");
inline const QString QKToolbarSearchItemIdentifier = QStringLiteral("QKToolbarSearchItemIdentifier");
inline const QString QKToolbarNoteItemIdentifier = QStringLiteral("QKToolbarNoteItemIdentifier");
inline const QString QKToolbarIntegrityCheckItemIdentifier =
    QStringLiteral("QKToolbarIntegrityCheckItemIdentifier");
// The stretch that pushes the items after it to the far end.
inline const QString QKToolbarFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

// Answers whether a toolbar item is enabled. An empty answer leaves the item as it is.
class QKToolbarItemValidation {
  public:
    virtual ~QKToolbarItemValidation() = default;
    virtual std::optional<bool> validateToolbarItem(QKToolbarItem* item)
    {
        (void)item;
        return std::nullopt;
    }
};

// One item of the main window's toolbar: an action with an identifier and the command it sends.
// Without a view of its own the toolbar shows it as a tool button.
class QKToolbarItem : public QWidgetAction {
    Q_OBJECT
  public:
    QKToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    QString itemIdentifier() const { return m_itemIdentifier; }
    // The command the item sends when pressed.
    QString command() const { return m_command; }
    void setCommand(const QString& command) { m_command = command; }
    QString label() const { return text(); }
    void setLabel(const QString& label) { setText(label); }
    // The name shown where the user chooses the toolbar's items.
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }

    // Not owned.
    QKToolbarItemValidation* delegate() const { return m_delegate; }
    void setDelegate(QKToolbarItemValidation* delegate) { m_delegate = delegate; }

    // Asks the delegate and takes its answer as the enabled state.
    virtual void validate();

  private:
    const QString m_itemIdentifier;
    QString m_command;
    QString m_paletteLabel;
    QKToolbarItemValidation* m_delegate = nullptr;
};

} // namespace rr
