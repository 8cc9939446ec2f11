#include "platform/ui/PanelScript.h"

namespace rr {

PanelScript& PanelScript::answer(const QStringList& paths)
{
    m_answers.append(paths);
    return *this;
}

QStringList PanelScript::take(Panels::Kind kind, const Panels::Options& options, bool asSheet)
{
    m_shown.append({kind, options, asSheet});
    return m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
}

} // namespace rr
