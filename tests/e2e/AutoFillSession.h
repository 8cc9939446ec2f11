#pragma once

#include "tests/e2e/UserSession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <memory>

namespace rr::e2e {

// The AutoFill host of this build with the Fetchling plug-in, driven as a browser bridge would:
// one JSON request a line, one answer a line. Its windows are what the user works with.
class AutoFillSession : public UserSession {
  protected:
    static const QString kPassword;

    void TearDown() override;

    // First-run setup in the real application (its sample entry is "My Website" at
    // https://www.example.com), which then quits: the vault file is the application's.
    void makeVault();
    bool startHost();
    void send(const QJsonObject& request);
    // The next answer line, or an empty object when none came.
    QJsonObject nextAnswer(int timeoutMs = kPatienceMs);
    // The host's window of that title (any other title when notTitled), focused.
    WindowId hostWindow(const QString& title, bool notTitled = false);
    static QJsonObject listRequest(const QString& id, const QString& url);

    std::unique_ptr<QProcess> m_host;
    QList<QByteArray> m_answers;
};

} // namespace rr::e2e
