/*
 * Runs work on the thread of the application object, which must exist first.
 */
#include "importexport/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace rr {

void postToMainThread(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace rr
