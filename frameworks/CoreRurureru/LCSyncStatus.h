#pragma once

#include <QMetaType>
#include <QString>

namespace rr {

// The state of the cloud service as the main window shows it: a state number and a message.
class LCSyncStatus {
  public:
    enum State {
        Ready = 0,
        Initializing = 1,
        Syncing = 2,
        Unauthorized = 3,
        Error = 4,
        Offline = 5,
    };

    LCSyncStatus() = default;
    static LCSyncStatus statusWithState(int state, const QString& message);
    static LCSyncStatus statusReady();
    static LCSyncStatus statusInitializing();
    static LCSyncStatus statusUnauthorized();

    int state() const { return m_state; }
    QString message() const { return m_message; }
    bool isError() const { return m_state == Error; }

    bool operator==(const LCSyncStatus& other) const = default;

    // The resource path of a status image ("lcloud.status.okay", "service.wifi", ...), for
    // QIcon; empty when there is no such image.
    static QString imagePath(const QString& name);

  private:
    int m_state = Ready;
    QString m_message;
};

} // namespace rr

Q_DECLARE_METATYPE(rr::LCSyncStatus)
