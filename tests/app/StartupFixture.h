#pragma once

#include "app/AppDelegate.h"
#include "app/ApplicationTermination.h"
#include "app/QKDocument.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/ui/AlertScript.h"
#include "tests/support/TestSupport.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace rr::test {

// A start-up into a private RURURERU_HOME: defaults registered, a delegate, alerts scripted and
// termination recorded. Vaults use a low KDF iteration count.
class StartupFixture {
  public:
    static constexpr std::uint32_t kIterations = 1000;

    StartupFixture();
    ~StartupFixture();

    // The launch of the program, up to the vault document.
    void launch();
    QKDocument* document() const;
    QString packagePath() const;
    // Creates the vault's database through the document's manager and saves the package.
    void createDatabase(const QString& password);
    // A new vault, opened as a login opens it, with the main window showing its content.
    void createAndUnlock(const QString& password = QStringLiteral("correct horse"));
    static SecureString secret(const QString& text) { return SecureString::fromQString(text); }

    TemporaryHome home;
    AlertScript alerts;
    TerminationRecorder termination;
    std::unique_ptr<AppDelegate> delegate;
};

// Keeps the log lines written during one test, from any thread.
struct LogCapture {
    LogCapture();
    ~LogCapture();
    int count(const QString& line);
    bool contains(const QString& line) { return count(line) > 0; }
    std::mutex mutex;
    QStringList lines;
};

} // namespace rr::test
