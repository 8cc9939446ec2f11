#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QStringList>

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

namespace rr {

// The sheet that names a category and picks its icon. The caller sets the category and the mode
// and begins window() as a sheet; confirming ends it with 1, Cancel with 0. The category changes
// only on confirm, so a cancelled sheet leaves it as it was.
class QKEditCategorySheetController : public WindowController {
    Q_OBJECT
  public:
    enum EditingMode { NewCategoryMode = 1, ExistingCategoryMode = 2 };

    explicit QKEditCategorySheetController(QObject* parent = nullptr);
    ~QKEditCategorySheetController() override;

    DMCategoryPtr category() const { return m_category; }
    // Fills the name field and the icon choice from the category.
    void setCategory(const DMCategoryPtr& category);
    int editingMode() const { return m_editingMode; }
    // Titles the confirm button "Create Category" (new) or "Save Category" (existing).
    void setEditingMode(int mode);

    // The icons offered, as application image file names.
    static QStringList categoryIconNames();

    // Confirm: copies the name and icon into the category, saves it (without its entries) when
    // they changed and ends the sheet with 1. A failed save is shown and ends the sheet with 0.
    void dismiss();
    // Resets the fields to the category and ends the sheet with 0.
    void cancel();

    QLineEdit* nameField();
    QComboBox* iconButton();
    QPushButton* confirmButton();
    QPushButton* cancelButton();

  protected:
    QWidget* makeWindow() override;

  private:
    void showCategory();
    void endSheet(int returnCode);

    DMCategoryPtr m_category;
    int m_editingMode = ExistingCategoryMode;
    QDialog* m_sheet = nullptr;
    QLineEdit* m_nameField = nullptr;
    QComboBox* m_iconButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace rr
