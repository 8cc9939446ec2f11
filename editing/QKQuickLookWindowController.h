#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/QVTOTPProgressView.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QFont>
#include <QPointer>

class QTableWidget;

namespace rr {

class QKFieldCellView;

// The large-type window: one field's value, unmasked, in a large fixed-width font; a two-step
// field shows its current code with the countdown beside it.
class QKQuickLookWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKQuickLookWindowController(
        const QString& windowNibName = QStringLiteral("QKQuickLookWindowController"),
        QObject* parent = nullptr);
    ~QKQuickLookWindowController() override;

    DMFieldPtr field() const { return m_field; }
    void setField(const DMFieldPtr& field);

    // The value column's width: a maximum below it is raised to it and 10 points more, a
    // minimum above it lowered to 10 points less (at least 1).
    void setColumnWidth(int width);
    int columnWidth() const { return m_columnWidth; }
    // The table's height.
    void setScrollViewHeightConstraint(int height);
    int scrollViewHeightConstraint() const { return m_scrollViewHeight; }

    // The text shown for a field: its value, or the current code, grouped, for a two-step field.
    static QString displayedText(const DMField& field);
    static QFont largeTypeFont();

    QTableWidget* tableView() const { return m_tableView; }
    // The one cell: a two-step cell for a two-step field, a value cell for any other; none
    // without a field.
    QKFieldCellView* cellView() const;
    // The countdown of a two-step field's cell, else nullptr.
    QVTOTPProgressView* progressView() const;

    // The window only shows a value of another window's record: that window's controller takes
    // the commands given while this one is in front. Not owned.
    void setNextResponder(Responder* responder) { m_nextResponder = responder; }
    // The window that gets the keyboard back when this one closes.
    void setReturnWindow(QWidget* window) { m_returnWindow = window; }
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    // Escape or a click anywhere closes the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateInterface();
    // The cell for the field, as the table's one row shows it.
    QKFieldCellView* makeCellView() const;

    DMFieldPtr m_field;
    Responder* m_nextResponder = nullptr;
    QPointer<QWidget> m_returnWindow;
    int m_columnWidth = 0;
    int m_scrollViewHeight = 0;
    QTableWidget* m_tableView = nullptr;
};

} // namespace rr
