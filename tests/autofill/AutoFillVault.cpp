/*
 * Builds a real vault in a temporary home and drives the extension against it through an
 * in-process host. SetUp creates the vault and leaves it open, so a test adds its entries first,
 * then locks it, then runs requests. A request blocks in the host's event loop, so the script
 * acting on the screens is queued beforehand and waits there for the window. The database manager
 * is shared by the whole process, so its delegate and open state carry over between these methods
 * and TearDown has to reset both.
 */
#include "tests/autofill/AutoFillVault.h"

#include "autofill/FetchlingDefaults.h"
#include "autofill/FetchlingExtension.h"
#include "autofill/FetchlingSelectViewController.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

namespace rr::test {

namespace {

// Sets a new vault up as the application does.
class ApplicationSetup final : public VeilDBManagerDelegate {
  public:
    void didOpenDatabase(VeilDBManager& opened) override { SkeinSchemaManager(opened).migrate(); }
    // Migration comes first, so the initial data goes into a schema that is already up to date.
    void didCreateDatabase(VeilDBManager& created) override
    {
        SkeinSchemaManager schema(created);
        schema.migrate();
        schema.installInitialData();
    }
};

} // namespace

void AutoFillTest::SetUp()
{
    // Clears what an earlier test left in the defaults, so it has to come before the settings
    // below.
    UserDefaults::resetForTesting();
    // Statistics recorded (never delivered: nothing listens there).
    UserDefaults::standardUserDefaults().setBool(true, QKAnonymousStatisticsPreference);
    UserDefaults::groupDefaults().setBool(true, QKAnonymousStatisticsPreference);
    FetchlingDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:9/collect"),
                                            QVAnonymousStatisticsCollectionURLKey);

    // Needed before the low iteration count that follows, which keeps creating and unlocking the
    // vault quick.
    veildb::testing::allowCheapKeyDerivation();
    VeilDBManager& manager = DataModel::manager();
    manager.setKdfIterations(1000);
    // The package directory must exist before the database is created inside it.
    QDir().mkpath(QVDatabaseLocation::packagePath());
    manager.setDatabasePath(QVDatabaseLocation::databasePath());
    // The manager is given a plain pointer, so the fixture owns the object. It must be in place
    // before the creation below, or the new vault would get neither schema nor initial data.
    m_setup = std::make_unique<ApplicationSetup>();
    manager.setDelegate(m_setup.get());
    ASSERT_TRUE(manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8(kPassword)));
    m_extension = std::make_unique<FetchlingExtension>();
    m_host.setExtension(m_extension.get());
}

void AutoFillTest::TearDown()
{
    // Closes first, then drops the delegate: the manager outlives the fixture, and m_setup does
    // not.
    DataModel::manager().reallyCloseDatabase();
    DataModel::manager().setDelegate(nullptr);
}

DMEntryPtr AutoFillTest::addEntry(const QString& name, const QList<QPair<QString, QString>>& labelsAndValues,
                                  bool favorite)
{
    auto entry = DMEntry::create();
    entry->setName(name);
    entry->setIs_favorite(favorite);
    // Each label names a built-in type, which the field is created with. The fields are attached
    // before the save, so entry and fields are stored together.
    for (const auto& [label, value] : labelsAndValues)
        entry->addFieldObject(DMField::create(DMType::typeWithName(label), value));
    entry->save();
    return entry;
}

// Closes the vault, then hands the delegate role from the set-up object to the agent's cipher
// manager, which is told of the unlocks that follow.
void AutoFillTest::lockVault()
{
    DataModel::manager().reallyCloseDatabase();
    DataModel::manager().setDelegate(&QVAgentCipherManager::sharedManager());
}

bool AutoFillTest::unlockVault()
{
    return DataModel::manager().openRurureruDatabaseWithPassword(SecureString::fromUtf8(kPassword));
}

CredentialProviderHost::Request AutoFillTest::listRequest(const QString& url)
{
    CredentialProviderHost::Request request;
    request.kind = CredentialProviderHost::Request::Kind::CredentialList;
    request.services = {{url, CredentialServiceIdentifier::Type::URL}};
    return request;
}

CredentialProviderHost::Answer AutoFillTest::request(const CredentialProviderHost::Request& request,
                                                     const std::function<void(QWidget* window)>& script)
{
    if (script) {
        // Queued with no delay, this runs once the host's event loop turns, which is after the
        // call to m_host.request below. The script is captured by value so that it outlives this
        // statement.
        QTimer::singleShot(0, [this, script] {
            if (!QTest::qWaitFor([this] { return m_host.window() && m_host.window()->isVisible(); }, 10000)) {
                ADD_FAILURE() << "the request showed no window";
                return;
            }
            script(m_host.window());
        });
    }
    // A script that failed leaves the window up: closing it ends the request.
    return m_host.request(request, 60000);
}

void AutoFillTest::typePassword(QWidget* window, const QString& password)
{
    // The assertion ends only this helper; the calling script goes on.
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
    ASSERT_NE(field, nullptr);
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
}

FetchlingSelectViewController* AutoFillTest::waitForPicker(QWidget* window)
{
    FetchlingSelectViewController* picker = nullptr;
    // The picker is created after the unlock, so each poll looks it up again. It counts as ready
    // when it is visible and has at least one row. On a timeout the pointer may already be set, so
    // the result of the wait decides what is returned.
    const bool shown = QTest::qWaitFor(
        [&] {
            picker = window->findChild<FetchlingSelectViewController*>();
            return picker && picker->isVisible() && picker->model()->rowCount() > 0;
        },
        10000);
    return shown ? picker : nullptr;
}

// Reads the queue in order, without removing anything. Without a shared messenger the list is
// empty.
QStringList AutoFillTest::postedActions() const
{
    QStringList actions;
    if (const auto messenger = QVStatisticsMessenger::sharedMessenger())
        for (const QVariantMap& message : messenger->queuedMessages())
            actions.append(message.value(QStringLiteral("action")).toString());
    return actions;
}

} // namespace rr::test
