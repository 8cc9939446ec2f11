#pragma once

#include "frameworks/QVBioAuth/QVFingerprintReader.h"

#include <QObject>
#include <QTimer>

namespace rr {

// One verification of any enrolled finger: claim the reader, wait for fprintd's verdict, release.
class QVFingerprintVerification : public QObject {
    Q_OBJECT
  public:
    enum class Result { Pending, Match, NoMatch, Cancelled, Failed };

    QVFingerprintVerification(QDBusConnection bus, int timeoutMs, QObject* parent = nullptr);
    ~QVFingerprintVerification() override;

    void start();
    // Stops the scan; finished(Cancelled) follows unless a verdict came first.
    void cancel();
    Result result() const { return m_result; }

  signals:
    // A hint for the person at the reader ("Swipe your finger again").
    void message(const QString& text);
    void finished(rr::QVFingerprintVerification::Result result);

  private slots:
    void verifyStatus(const QString& result, bool done);

  private:
    void finish(Result result);
    bool callDevice(const char* method, const QVariantList& arguments = {});

    QVFingerprintReader m_reader;
    QString m_device;
    QTimer m_timeout;
    Result m_result = Result::Pending;
    bool m_claimed = false;
    bool m_verifying = false;
};

} // namespace rr
