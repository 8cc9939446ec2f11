/*
 * Hands out scripted PDF paths in order and notes each job title asked for.
 */
#include "platform/ui/PrintScript.h"

namespace rr {

PrintScript& PrintScript::printToPdf(const QString& path)
{
    m_answers.append(path);
    return *this;
}

QString PrintScript::take(const QString& jobTitle)
{
    m_jobs.append(jobTitle);
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

} // namespace rr
