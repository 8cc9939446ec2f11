#pragma once

#include "frameworks/RAViroDezad/DMType.h"
#include "platform/ui/WindowController.h"

#include <QList>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;

namespace rr {

// Whoever shows the merge-labels sheet carries out the merge and ends the sheet.
class QKMergeLabelsDelegate {
  public:
    virtual ~QKMergeLabelsDelegate() = default;
    virtual void mergeLabelIntoLabel(const DMTypePtr& label, const DMTypePtr& target) = 0;
    virtual void endSheetController(WindowController& controller) { (void)controller; }
};

// The merge-labels sheet: shows the label to merge away and lets the user pick the label that
// takes over its fields. The delegate does the merging.
class QKMergeLabelsWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKMergeLabelsWindowController(QObject* parent = nullptr);

    QKMergeLabelsDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKMergeLabelsDelegate* delegate) { m_delegate = delegate; }

    DMTypePtr typeToMerge() const { return m_typeToMerge; }
    void setTypeToMerge(const DMTypePtr& type);
    // The candidates, in the order the pop-up lists them.
    const QList<DMTypePtr>& types() const { return m_types; }
    void setTypes(const QList<DMTypePtr>& types);

    void merge();
    void cancel();

    QDialog* sheet();
    QLabel* oldLabelTextField();
    QComboBox* mergeLabelPopupButton();
    QPushButton* mergeButton();

  protected:
    QWidget* makeWindow() override;

  private:
    void _updateInterface();

    QKMergeLabelsDelegate* m_delegate = nullptr;
    DMTypePtr m_typeToMerge;
    QList<DMTypePtr> m_types;
    QDialog* m_sheet = nullptr;
    QLabel* m_oldLabelTextField = nullptr;
    QComboBox* m_mergeLabelPopupButton = nullptr;
    QPushButton* m_mergeButton = nullptr;
};

} // namespace rr
