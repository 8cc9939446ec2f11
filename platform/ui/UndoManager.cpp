/*
 * Collects registered closures in m_open and moves them as one group to a stack when the outermost
 * grouping level closes. Which stack depends on m_undoing and m_redoing: a group built during an
 * undo goes to the redo stack, any other to the undo stack. undo() and redo() share replayNewest()
 * and replay(), which run a group while gathering its reverse in m_open. Grouping by event adds an
 * implicit level, closed by a zero timer or by the next undo or redo.
 */
#include "platform/ui/UndoManager.h"

#include "platform/foundation/Log.h"

#include <QTimer>

namespace rr {

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void* target, Action action)
{
    if (!isUndoRegistrationEnabled() || !action)
        return;
    // Inside an open group, including one being replayed at level 1, the step is simply appended
    // at the end.
    if (m_groupingLevel == 0) {
        if (!m_groupsByEvent) {
            beginUndoGrouping();
            m_open.steps.append({target, std::move(action)});
            endUndoGrouping();
            return;
        }
        beginUndoGrouping();
        m_eventGroupOpen = true;
        // The manager is the timer's context, so the call is dropped if the manager is destroyed
        // first.
        QTimer::singleShot(0, this, &UndoManager::closeEventGroup);
    }
    m_open.steps.append({target, std::move(action)});
}

void UndoManager::closeEventGroup()
{
    if (!m_eventGroupOpen)
        return;
    m_eventGroupOpen = false;
    // A level above 1 means an explicit group begun inside the event group has not ended; closing
    // here would split it.
    if (m_groupingLevel == 1)
        endUndoGrouping();
    else
        QVLog("An undo group was left open across events");
}

void UndoManager::beginUndoGrouping()
{
    ++m_groupingLevel;
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0) {
        QVLog("endUndoGrouping without a group");
        return;
    }
    if (--m_groupingLevel == 0)
        closeGroup();
}

void UndoManager::closeGroup()
{
    // m_open is emptied before changed() goes out, so a slot that registers an action starts a
    // fresh group. A group without steps is dropped along with its name.
    Group group = std::move(m_open);
    m_open = {};
    if (group.steps.isEmpty())
        return;
    if (m_undoing) {
        m_redoStack.append(std::move(group));
        trim(m_redoStack, m_levels);
        emit changed();
        return;
    }
    // A redo must keep the remaining redo groups; only a fresh action makes them obsolete.
    pushUndo(std::move(group), !m_redoing);
}

void UndoManager::pushUndo(Group group, bool clearsRedo)
{
    if (clearsRedo)
        m_redoStack.clear();
    m_undoStack.append(std::move(group));
    trim(m_undoStack, m_levels);
    emit changed();
}

void UndoManager::trim(QList<Group>& stack, int levels)
{
    // The oldest groups go first: with 5 groups and a limit of 3, the first 2 are removed.
    if (levels > 0 && stack.size() > levels)
        stack.remove(0, stack.size() - levels);
}

void UndoManager::setActionName(const QString& name)
{
    if (m_groupingLevel > 0 || m_undoing || m_redoing)
        m_open.name = name;
    else if (!m_undoStack.isEmpty())
        m_undoStack.last().name = name;
    else
        return;
    emit changed();
}

QString UndoManager::undoActionName() const
{
    return m_undoStack.isEmpty() ? QString() : m_undoStack.last().name;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.isEmpty() ? QString() : m_redoStack.last().name;
}

QString UndoManager::undoMenuItemTitle() const
{
    const QString name = undoActionName();
    return name.isEmpty() ? tr("Undo") : tr("Undo %1").arg(name);
}

QString UndoManager::redoMenuItemTitle() const
{
    const QString name = redoActionName();
    return name.isEmpty() ? tr("Redo") : tr("Redo %1").arg(name);
}

bool UndoManager::canUndo() const
{
    // An event group still open counts, because undo() closes it before looking at the stack.
    return !m_undoStack.isEmpty() || (m_eventGroupOpen && m_groupingLevel == 1 && !m_open.steps.isEmpty());
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.isEmpty();
}

void UndoManager::undo()
{
    replayNewest(m_undoStack, true);
}

void UndoManager::redo()
{
    replayNewest(m_redoStack, false);
}

void UndoManager::replayNewest(QList<Group>& from, bool undoing)
{
    closeEventGroup();
    if (m_groupingLevel > 0) {
        QVLog("Undo or redo was called inside an open undo group");
        return;
    }
    if (m_undoing || m_redoing || from.isEmpty())
        return;
    replay(from, undoing);
}

void UndoManager::replay(QList<Group>& from, bool undoing)
{
    // Taken off the stack before it runs, so an action that clears the stacks cannot destroy the
    // group being replayed.
    Group group = from.takeLast();
    bool& flag = undoing ? m_undoing : m_redoing;
    flag = true;
    // The reverse group keeps the name, so that redo offers what undo took back.
    m_open.name = group.name;
    // Level 1 makes registrations from the actions land in m_open and turns away a nested undo()
    // or redo().
    m_groupingLevel = 1;
    for (qsizetype i = group.steps.size() - 1; i >= 0; --i)
        group.steps[i].action();
    m_groupingLevel = 0;
    // The flag must still be set here, since closeGroup() picks the stack by it.
    closeGroup();
    flag = false;
    // Needed even when the actions registered nothing, as closeGroup() then returns without a
    // signal.
    emit changed();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Negative limits become 0, which trim() treats as unlimited.
    m_levels = qMax(0, levels);
    trim(m_undoStack, m_levels);
    trim(m_redoStack, m_levels);
    emit changed();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.steps.clear();
    emit changed();
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    auto strip = [target](QList<Group>& stack) {
        for (Group& group : stack)
            group.steps.removeIf([target](const Step& step) { return step.target == target; });
        // A group left without steps would offer an Undo that does nothing.
        stack.removeIf([](const Group& group) { return group.steps.isEmpty(); });
    };
    strip(m_undoStack);
    strip(m_redoStack);
    m_open.steps.removeIf([target](const Step& step) { return step.target == target; });
    emit changed();
}

void UndoManager::enableUndoRegistration()
{
    // Going below zero would leave registration disabled, as only a count of exactly 0 enables it.
    if (m_disabled == 0) {
        QVLog("enableUndoRegistration without a matching disable");
        return;
    }
    --m_disabled;
}

} // namespace rr
