#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace rr::test {

// What the fake reader does; changed by the test between calls.
struct FakeReaderSettings {
    bool hasDevice = true;
    QStringList enrolledFingers{QStringLiteral("right-index-finger")};
    bool claimRefused = false;
    // The VerifyStatus results sent after VerifyStart, in order; the last one ends the scan.
    // Empty: the reader waits for a finger that never comes.
    QStringList verifyResults{QStringLiteral("verify-match")};
};

class FakeFprintd;

class FakeFprintManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Manager")
  public:
    explicit FakeFprintManager(FakeFprintd* owner) : m_owner(owner) {}
  public slots:
    QDBusObjectPath GetDefaultDevice();
    QList<QDBusObjectPath> GetDevices();

  private:
    FakeFprintd* m_owner;
};

class FakeFprintDevice : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.reactivated.Fprint.Device")
  public:
    explicit FakeFprintDevice(FakeFprintd* owner) : m_owner(owner) {}
  public slots:
    QStringList ListEnrolledFingers(const QString& username);
    void Claim(const QString& username);
    void Release();
    void VerifyStart(const QString& finger);
    void VerifyStop();
  signals:
    void VerifyStatus(const QString& result, bool done);

  private:
    FakeFprintd* m_owner;
};

// fprintd's D-Bus objects under net.reactivated.Fprint on the private bus, served from a thread
// of their own so that the blocking calls of the code under test get their answers.
class FakeFprintd {
  public:
    static constexpr char devicePath[] = "/net/reactivated/Fprint/Device/0";

    explicit FakeFprintd(const QString& busAddress);
    ~FakeFprintd();

    void configure(const FakeReaderSettings& settings);
    FakeReaderSettings settings() const;

    // Calls seen, in order ("Claim", "VerifyStart", ...).
    QStringList calls() const;
    void record(const QString& call);
    bool isClaimed() const;
    void setClaimed(bool claimed);

  private:
    mutable QMutex m_mutex;
    FakeReaderSettings m_settings;
    QStringList m_calls;
    bool m_claimed = false;
    QThread m_thread;
    QString m_connectionName;
    FakeFprintManager* m_manager;
    FakeFprintDevice* m_device;
};

} // namespace rr::test
