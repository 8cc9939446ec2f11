#pragma once

#include "editing/IconSelectorDelegate.h"
#include "editing/IconSelectorViewController.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "platform/ui/WindowController.h"

#include <QPointer>
#include <QString>
#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace rr {

class UndoManager;

// The sheet that names a category and picks its icon. The caller sets the category and the mode
// and begins window() as a sheet; confirming ends it with 1, Cancel with 0. A picked icon is set
// on the category at once and the name when the sheet is confirmed; after a cancel the presenter
// puts the icon back. The sheet keeps its own undo history of name and icon edits.
class QKEditCategorySheetController : public WindowController, public IconSelectorDelegate {
    Q_OBJECT
  public:
    enum EditingMode { NewCategoryMode = 1, ExistingCategoryMode = 2 };

    explicit QKEditCategorySheetController(QObject* parent = nullptr);
    ~QKEditCategorySheetController() override;

    DMCategoryPtr category() const { return m_category; }
    // Fills the name field and the icon button from the category.
    void setCategory(const DMCategoryPtr& category);
    int editingMode() const { return m_editingMode; }
    // Titles the confirm button "Create Category" (new) or "Save Category" (existing).
    void setEditingMode(int mode);

    // Confirm: takes the name from the field, saves the category (without its entries) when it
    // changed and ends the sheet with 1. A failed save is shown and ends the sheet with 0.
    void dismiss();
    // Puts the category's name back into the field and ends the sheet with 0.
    void cancel();
    // Opens the icon picker next to the icon button.
    void iconButtonPushed();
    void selectedImageWithImageName(const QString& imageName) override;

    UndoManager* categoryUndoManager();
    QLineEdit* nameField();
    QToolButton* categoryIconButton();
    QPushButton* dismissButton();
    QPushButton* cancelButton();
    // The picker opened by the icon button while its popover is up.
    IconSelectorViewController* iconSelector() const { return m_iconSelector; }

  protected:
    QWidget* makeWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCategory();
    void showIcon();
    void endSheet(int returnCode);
    void sheetDidEnd();
    // A name edit under way becomes one "Edit Name" step.
    void endNameEditing();
    void _setCategoryNameText(const QString& text);
    void _setCategoryImageName(const QString& imageName);
    void undo();
    void redo();

    DMCategoryPtr m_category;
    int m_editingMode = ExistingCategoryMode;
    UndoManager* m_categoryUndoManager = nullptr;
    // The field's text when the user began typing; set only while a name edit is under way.
    std::optional<QString> m_categoryNameUndoText;
    // What the field shows when no edit is under way.
    QString m_settledNameText;
    QString m_imageAtStart;
    QDialog* m_sheet = nullptr;
    QLineEdit* m_nameField = nullptr;
    QToolButton* m_categoryIconButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPointer<IconSelectorViewController> m_iconSelector;
};

} // namespace rr
