#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <functional>

class QComboBox;
class QDialog;
class QPushButton;

namespace rr {

// The category prompt: a pop-up of categories with OK and Cancel. The owner fills the pop-up,
// begins window() as a sheet and is called back by the two buttons; the sheet does not end
// itself, except by Escape, which the owner learns of through the sheet's completion.
class QKSelectCategorySheetController : public WindowController {
    Q_OBJECT
  public:
    explicit QKSelectCategorySheetController(QObject* parent = nullptr);
    ~QKSelectCategorySheetController() override;

    // Empties the pop-up, then offers the categories in the given order.
    void setCategories(const QList<DMCategoryPtr>& categories);
    // The key of the chosen category; empty when the pop-up is empty.
    QString selectedCategoryKey();

    void setChooseAction(std::function<void()> action) { m_choose = std::move(action); }
    void setCancelAction(std::function<void()> action) { m_cancel = std::move(action); }

    QComboBox* categoriesButton();
    QPushButton* okButton();
    QPushButton* cancelButton();
    QDialog* sheet();

  protected:
    QWidget* makeWindow() override;

  private:
    QDialog* m_sheet = nullptr;
    QComboBox* m_categoriesButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::function<void()> m_choose;
    std::function<void()> m_cancel;
};

} // namespace rr
