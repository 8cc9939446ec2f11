#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace rr {

// Undo and redo of closures, in groups. Undoing a group runs its actions newest first; what
// those actions register goes to the redo stack, and what a redo registers goes back to the
// undo stack. A new registration outside undo and redo clears the redo stack.
class UndoManager : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // `target` identifies who the action works on, for removeAllActionsWithTarget(); it is
    // never dereferenced. Outside a group, with grouping by event on, the action opens a group
    // that ends when the event loop next turns; with it off, the action is a group of its own.
    void registerUndo(const void* target, Action action);

    // Nested groups belong to the outermost one and are undone with it.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groups) { m_groupsByEvent = groups; }

    // Names the open group, else the group an undo or redo is building, else the newest undo.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo %1" / "Redo %1", or plain "Undo" / "Redo" for an unnamed action.
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // 0 keeps every level.
    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

    // Counted: registration comes back with as many enables as disables.
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

  signals:
    // After every change of what Undo and Redo would do, for menus and toolbars.
    void changed();

  private:
    struct Step {
        const void* target;
        Action action;
    };
    struct Group {
        QString name;
        QList<Step> steps;
    };

    void closeGroup();
    void closeEventGroup();
    void pushUndo(Group group, bool clearsRedo);
    void replayNewest(QList<Group>& from, bool undoing);
    void replay(QList<Group>& from, bool undoing);
    static void trim(QList<Group>& stack, int levels);

    QList<Group> m_undoStack; // newest last
    QList<Group> m_redoStack;
    Group m_open;
    int m_groupingLevel = 0;
    bool m_eventGroupOpen = false;
    bool m_groupsByEvent = true;
    bool m_undoing = false;
    bool m_redoing = false;
    int m_levels = 0;
    int m_disabled = 0;
};

} // namespace rr
