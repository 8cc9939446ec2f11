#include "frameworks/CoreRurureru/QVMacAlertController.h"

#include "platform/foundation/Log.h"

#include <atomic>
#include <mutex>

namespace rr {

namespace {
std::mutex presenterMutex;
std::shared_ptr<QVAlertPresenter>& installedPresenter()
{
    static std::shared_ptr<QVAlertPresenter> presenter;
    return presenter;
}
} // namespace

QVMacAlertController::QVMacAlertController(const QString& title, const QString& description, int style)
    : QVMacAlertController(title, description, QString(), style)
{
}

QVMacAlertController::QVMacAlertController(const QString& title, const QString& description,
                                           const QString& warningString, int style)
    : m_title(title), m_description(description), m_warningString(warningString), m_style(style)
{
}

bool QVMacAlertController::presentAlert() const
{
    const std::shared_ptr<QVAlertPresenter> shower = presenter();
    if (!shower) {
        QVLog(QStringLiteral("No alert presenter installed; alert \"%1\" not shown").arg(m_title));
        return false;
    }
    // The actions are copied: the presenter may answer after this controller is gone.
    const QList<QVAlertAction> actions = m_actions;
    auto answered = std::make_shared<std::atomic_bool>(false);
    shower->present(*this, [actions, answered](int chosen) {
        if (answered->exchange(true))
            return;
        if (chosen >= 0 && chosen < actions.size())
            actions.at(chosen).perform();
    });
    return true;
}

void QVMacAlertController::setPresenter(std::shared_ptr<QVAlertPresenter> newPresenter)
{
    std::lock_guard lock(presenterMutex);
    installedPresenter() = std::move(newPresenter);
}

std::shared_ptr<QVAlertPresenter> QVMacAlertController::presenter()
{
    std::lock_guard lock(presenterMutex);
    return installedPresenter();
}

} // namespace rr
