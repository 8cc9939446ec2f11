#pragma once

#include "platform/ui/Responder.h"

#include <QFlags>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <utility>

class QMimeData;

namespace rr {

class QKTableView;

// What a table asks of the object that owns its records: the record commands (copy, cut, paste,
// delete, select all), their validation, which rows are headings, and drag and drop. Every
// operation is optional; a responder lists the ones it implements in tableViewOperations(), and
// the table calls or consults only those.
class QKTableViewResponder {
  public:
    enum Operation {
        Copy = 0x01,
        Paste = 0x02,
        Delete = 0x04,
        Cut = 0x08,
        SelectAll = 0x10,
        ValidateAction = 0x20,
        ValidatePasteAction = 0x40,
    };
    Q_DECLARE_FLAGS(Operations, Operation)

    // Where a drop lands: onto a row, or between rows (above the given row).
    enum class DropOperation { On, Above };

    virtual ~QKTableViewResponder() = default;

    virtual Operations tableViewOperations(const QKTableView* tableView) const
    {
        (void)tableView;
        return {};
    }

    virtual void tableViewCopy(QKTableView* tableView, QObject* sender)
    {
        (void)tableView;
        (void)sender;
    }
    virtual void tableViewPaste(QKTableView* tableView, QObject* sender)
    {
        (void)tableView;
        (void)sender;
    }
    virtual void tableViewDelete(QKTableView* tableView, QObject* sender)
    {
        (void)tableView;
        (void)sender;
    }
    virtual void tableViewCut(QKTableView* tableView, QObject* sender)
    {
        (void)tableView;
        (void)sender;
    }
    virtual void tableViewSelectAll(QKTableView* tableView, QObject* sender)
    {
        (void)tableView;
        (void)sender;
    }
    // The answer for an item bound to command ("copy:", "paste:", "delete:", "cut:", "selectAll:").
    virtual bool tableViewValidateAction(QKTableView* tableView, const QString& command)
    {
        (void)tableView;
        (void)command;
        return false;
    }
    virtual bool tableViewValidatePasteAction(QKTableView* tableView)
    {
        (void)tableView;
        return false;
    }

    // Heading rows: never selected by the user and without a context menu.
    virtual bool tableViewIsGroupRow(const QKTableView* tableView, int row) const
    {
        (void)tableView;
        (void)row;
        return false;
    }

    // Drag source: fills data for the dragged rows; false refuses the drag.
    virtual bool tableViewWriteRows(QKTableView* tableView, const QList<int>& rows, QMimeData* data)
    {
        (void)tableView;
        (void)rows;
        (void)data;
        return false;
    }
    // Drop target: the operation a drop at row would perform (Qt::IgnoreAction refuses it).
    // source is the table the drag started in, or nullptr for a drag from elsewhere.
    virtual Qt::DropAction tableViewValidateDrop(QKTableView* tableView, const QMimeData* data,
                                                 QObject* source, int row, DropOperation operation)
    {
        (void)tableView;
        (void)data;
        (void)source;
        (void)row;
        (void)operation;
        return Qt::IgnoreAction;
    }
    virtual bool tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                                     DropOperation operation)
    {
        (void)tableView;
        (void)data;
        (void)row;
        (void)operation;
        return false;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QKTableViewResponder::Operations)

// A table whose record commands go to its responder (the window controller for the main window's
// lists, the entry editor for the fields table). It remembers the row under the last click, shows
// no context menu on heading rows, and hands drags and drops to the responder.
class QKTableView : public QTableView, public Responder {
    Q_OBJECT
  public:
    static inline const QString CopyCommand = QStringLiteral("copy");
    static inline const QString PasteCommand = QStringLiteral("paste");
    static inline const QString DeleteCommand = QStringLiteral("delete");
    static inline const QString CutCommand = QStringLiteral("cut");
    static inline const QString SelectAllCommand = QStringLiteral("selectAll");

    explicit QKTableView(QWidget* parent = nullptr);

    // Not owned.
    QKTableViewResponder* responder() const { return m_responder; }
    void setResponder(QKTableViewResponder* responder) { m_responder = responder; }

    // The context menu of the table's rows; not owned.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }

    void copy(QObject* sender = nullptr);
    void paste(QObject* sender = nullptr);
    void deleteItems(QObject* sender = nullptr);
    void cut(QObject* sender = nullptr);
    void selectAllRows(QObject* sender = nullptr);

    // Whether an item bound to command is enabled while this table is focused.
    bool validateUserInterfaceItem(const QString& command);

    // The row under the click being handled (a press, a double click or a context-menu click),
    // or -1 outside one.
    int clickedRow() const { return m_clickedRow; }
    int selectedRow() const;
    QList<int> selectedRows() const;
    bool isRowSelected(int row) const;
    // Selects one row (or none for -1), as a click does: the selection-change signals fire.
    void selectRow(int row);

    // Responder
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  signals:
    // The table's selection changed, by the user or by the program.
    void selectionDidChange(QKTableView* tableView);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The drop row and whether it lands on the row or between rows (viewport coordinates).
    std::pair<int, QKTableViewResponder::DropOperation> dropTarget(const QPoint& position) const;

  private:
    bool implements(QKTableViewResponder::Operation operation) const;
    bool hasSelectedOrClickedRow() const;
    Qt::DropAction validateDrop(QDropEvent* event);

    QKTableViewResponder* m_responder = nullptr;
    QPointer<QMenu> m_menu;
    int m_clickedRow = -1;
};

} // namespace rr
