// glib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "frameworks/QVBioAuth/QVKeychainItem.h"

#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVBiometricPrompt.h"
#include "frameworks/QVBioAuth/QVFingerprintVerification.h"
#include "platform/foundation/Localization.h"

namespace rr {

namespace {

// Each libsecret call below uses this schema, so an item is found by its service and account
// together. libsecret stops reading attributes at the first one without a name, which the zeroed
// struct provides after the second entry. The schema's name takes part in matching too: changing
// it would hide passwords already stored.
const SecretSchema* schema()
{
    static const SecretSchema passwordSchema = [] {
        SecretSchema s{};
        s.name = "app.rurureru.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &passwordSchema;
}

// Frees the GError and says what it means for the caller.
int statusFor(GError* error)
{
    // Stays in place for an error that matches neither test below. The argument must not be null,
    // since its domain is read and it is freed here.
    int status = QVKeychainItem::statusKeyringError;
    // Tested before the whole G_IO_ERROR domain, which would otherwise report a cancelled call as
    // a missing keyring.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        status = QVKeychainItem::statusUserCancelled; // the keyring stayed locked
    else if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)
        status = QVKeychainItem::statusKeyringNotAvailable;
    g_error_free(error);
    return status;
}

} // namespace

std::unique_ptr<QVKeychainItem> QVKeychainItem::initWithAccountName(const QString& accountName,
                                                                    const QString& prompt, Error* error,
                                                                    const QString& service)
{
    // Both names are needed to find an item, so an empty one is refused before an object exists.
    // An empty prompt is accepted.
    if (accountName.isEmpty() || service.isEmpty()) {
        if (error)
            *error = errorMessageForStatus(statusParameterError);
        return nullptr;
    }
    return std::unique_ptr<QVKeychainItem>(new QVKeychainItem(accountName, prompt, service));
}

QVKeychainItem::QVKeychainItem(QString account, QString prompt, QString service)
    : m_account(std::move(account)), m_prompt(std::move(prompt)), m_service(std::move(service))
{
}

// Writes *exists only on success, so callers must look at the status first.
int QVKeychainItem::itemExists(bool* exists) const
{
    GError* error = nullptr;
    // Searching reads attributes only: no secret is decrypted and a locked keyring asks nothing.
    GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               m_service.toUtf8().constData(), "account",
                                               m_account.toUtf8().constData(), nullptr);
    if (error)
        return statusFor(error);
    *exists = found != nullptr;
    // The list holds a reference to each item found, and both the list and the references are
    // given up here. An empty result is a null list, which glib accepts.
    g_list_free_full(found, g_object_unref);
    return statusSuccess;
}

// libsecret replaces an item that has the same attributes, so addPassword() and updatePassword()
// can share this method and differ only in what they ask of prepareAccess().
int QVKeychainItem::store(const SecureString& password) const
{
    GError* error = nullptr;
    // The label is what keyring tools show to people. It plays no part in finding the item, so a
    // change of language does not lose the password.
    const QByteArray label = L("Rurureru master password").toUtf8();
    // libsecret copies the password into its own non-pageable memory.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.utf8(), nullptr, &error, "service",
        m_service.toUtf8().constData(), "account", m_account.toUtf8().constData(), nullptr);
    if (error)
        return statusFor(error);
    return stored ? statusSuccess : statusKeyringError;
}

// Runs one fingerprint check from start to end on the calling thread and turns its result into a
// status. Only Match gives statusSuccess.
int QVKeychainItem::confirmPresence() const
{
    QVBioAuthConfiguration& configuration = QVBioAuthConfiguration::sharedConfiguration();
    QVFingerprintVerification verification(configuration.fingerprintBus(),
                                           configuration.verificationTimeoutMs());
    // This may fail at once, for example without a reader. The prompt is run all the same, so each
    // QVBiometricPrompt must return straight away when the result is already settled.
    verification.start();
    configuration.prompt()->run(m_prompt, verification);
    switch (verification.result()) {
    case QVFingerprintVerification::Result::Match:
        return statusSuccess;
    case QVFingerprintVerification::Result::NoMatch:
        return statusFingerprintNotRecognised;
    case QVFingerprintVerification::Result::Cancelled:
        return statusUserCancelled;
    // Pending means that the prompt returned without a verdict. It is treated like a failure, and
    // the verification's destructor then releases the reader.
    case QVFingerprintVerification::Result::Pending:
    case QVFingerprintVerification::Result::Failed:
        break;
    }
    return statusReaderNotUsable;
}

// Checks the keyring first and the finger second. Adding an item that is already there has exists
// true and itemMustExist false, giving statusDuplicateItem; updating a missing one has them the
// other way round, giving statusItemNotFound. When the two agree, the fingerprint check decides.
int QVKeychainItem::prepareAccess(bool itemMustExist) const
{
    bool exists = false;
    if (const int status = itemExists(&exists); status != statusSuccess)
        return status;
    // Whether the item is there is answered before any fingerprint is asked for.
    if (exists != itemMustExist)
        return exists ? statusDuplicateItem : statusItemNotFound;
    return confirmPresence();
}

int QVKeychainItem::addPassword(const SecureString& password)
{
    const int status = prepareAccess(false);
    return status == statusSuccess ? store(password) : status;
}

int QVKeychainItem::updatePassword(const SecureString& password)
{
    const int status = prepareAccess(true);
    return status == statusSuccess ? store(password) : status;
}

// Goes straight to libsecret without prepareAccess(). An item that is not there is no GError: the
// call just returns false, which becomes statusItemNotFound.
int QVKeychainItem::removePassword()
{
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", m_service.toUtf8().constData(),
                                   "account", m_account.toUtf8().constData(), nullptr);
    if (error)
        return statusFor(error);
    return removed ? statusSuccess : statusItemNotFound;
}

int QVKeychainItem::lookupPassword(SecureString& password)
{
    // Emptied first, so that a failure further down cannot leave the caller with an old password.
    password.clear();
    if (const int status = prepareAccess(true); status != statusSuccess)
        return status;

    GError* error = nullptr;
    // The nonpageable variant keeps libsecret's own copy of the password out of swap.
    gchar* secret = secret_password_lookup_nonpageable_sync(schema(), nullptr, &error, "service",
                                                            m_service.toUtf8().constData(), "account",
                                                            m_account.toUtf8().constData(), nullptr);
    if (error)
        return statusFor(error);
    // It existed a moment ago: no secret now means the keyring was not unlocked.
    if (!secret)
        return statusUserCancelled;
    password = SecureString::fromUtf8(secret);
    // Wipes the buffer before freeing it, which g_free() would not do.
    secret_password_free(secret);
    return statusSuccess;
}

Error QVKeychainItem::errorMessageForStatus(int status)
{
    static constexpr struct {
        int status;
        const char* text;
    } messages[] = {
        {statusSuccess, "The keyring operation succeeded."},
        {statusUserCancelled, "The fingerprint check was cancelled."},
        {statusParameterError, "The keyring item needs a service and an account name."},
        {statusKeyringNotAvailable,
         "No keyring is available. Make sure a keyring service such as GNOME Keyring is running."},
        {statusFingerprintNotRecognised, "The fingerprint was not recognised."},
        {statusDuplicateItem, "The item already exists in the keyring."},
        {statusItemNotFound, "The item could not be found in the keyring."},
        {statusReaderNotUsable, "The fingerprint reader could not be used."},
    };
    // This text stands for a status without a row in the table, as statusKeyringError is, and
    // shows its number so it can be reported. The Error carries the status as its code either way,
    // so callers can test that instead of the translated text.
    QString text = L("The keyring reported an unexpected error (%1).").arg(status);
    for (const auto& message : messages) {
        if (message.status == status)
            text = L(message.text);
    }
    return Error(QString::fromLatin1(QVKeychainErrorDomain), status, text);
}

} // namespace rr
