/*
 * Plays queued answers back to Panels in order, keeping a record of each request.
 */
#include "platform/ui/PanelScript.h"

namespace rr {

PanelScript& PanelScript::answer(const QStringList& paths)
{
    return answer(paths, -1);
}

PanelScript& PanelScript::answer(const QStringList& paths, int nameFilter)
{
    m_answers.append({paths, nameFilter});
    return *this;
}

QStringList PanelScript::take(Panels::Kind kind, const Panels::Options& options, bool asSheet,
                              int* chosenNameFilter)
{
    m_shown.append({kind, options, asSheet});
    const Answer answer = m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
    // A negative index, from an answer without a file type or past the last answer, falls back to
    // the type the options preselect.
    if (chosenNameFilter)
        *chosenNameFilter = answer.nameFilter >= 0 ? answer.nameFilter : options.selectedNameFilter;
    return answer.paths;
}

} // namespace rr
