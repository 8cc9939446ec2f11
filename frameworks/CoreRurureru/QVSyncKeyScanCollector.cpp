/*
 * Sorts scanned texts by transfer kind and builds one complete string, from a whole code or from
 * two merged halves. The halves stay stored between calls, so they may come from different frames.
 * The hint is worked out from the same fields.
 */
#include "frameworks/CoreRurureru/QVSyncKeyScanCollector.h"

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"

#include <QCoreApplication>

namespace rr {

bool QVSyncKeyScanCollector::shouldExamineFrame(double nowSeconds)
{
    // The first call finds no stored time and passes. After a frame at 10.0, one at 10.1 is
    // refused and leaves the stored time at 10.0, so 10.25 passes.
    if (m_lastScanTime && nowSeconds - *m_lastScanTime < kMinimumScanInterval) {
        return false;
    }
    m_lastScanTime = nowSeconds;
    return true;
}

void QVSyncKeyScanCollector::addScannedCodes(const QStringList& codes)
{
    for (const QString& code : codes) {
        const QString kind = QVSessionSyncKeyCryptInfo::transferKind(code);
        if (kind == QLatin1String("rescuecode")) {
            m_complete = code;
            continue;
        }
        if (kind == QLatin1String("q")) {
            m_first = code;
        } else if (kind == QLatin1String("r")) {
            m_second = code;
        }
        // A failed merge leaves m_complete as it was and keeps both halves, so the next code
        // scanned tries again.
        if (!m_first.isEmpty() && !m_second.isEmpty()) {
            if (auto joined =
                    QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(
                        {m_first, m_second})) {
                m_complete = std::move(joined);
            }
        }
    }
}

QString QVSyncKeyScanCollector::hint() const
{
    if (m_complete) {
        return {};
    }
    if (!m_second.isEmpty()) {
        return QCoreApplication::translate("QVSyncKeyScanCollector",
                                           "QR Code 2 scanned, please scan QR Code 1");
    }
    if (!m_first.isEmpty()) {
        return QCoreApplication::translate("QVSyncKeyScanCollector",
                                           "QR Code 1 scanned, please scan QR Code 2");
    }
    return {};
}

void QVSyncKeyScanCollector::reset()
{
    *this = QVSyncKeyScanCollector();
}

} // namespace rr
