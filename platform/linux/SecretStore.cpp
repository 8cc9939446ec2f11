// glib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/linux/SecretStore.h"

#include <cstring>

namespace rr::SecretStore {

namespace {

// Built once, on first use, and shared by all three operations, since items are found by the same
// schema and attributes they were stored with. The zeroed rest of the attribute array ends the
// list.
const SecretSchema* schema()
{
    static const SecretSchema tokenSchema = [] {
        SecretSchema s{};
        s.name = "app.rurureru.Token";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &tokenSchema;
}

// Frees the GError. Its message names the keyring's trouble, never a secret.
bool fail(GError* gerror, Error* error)
{
    // gerror must not be null. It is freed even when the caller passed no error to fill, so
    // callers must not touch it afterwards.
    if (error)
        *error = Error(ErrorDomain, gerror->code, QStringLiteral("The keyring could not be used"),
                       QString::fromUtf8(gerror->message));
    g_error_free(gerror);
    return false;
}

} // namespace

bool store(const QString& service, const QString& account, const QString& label, const SecureBytes& secret,
           Error* error)
{
    // The keyring takes a text: the bytes with a terminating zero, in wiped memory.
    SecureBytes text(secret.size() + 1);
    // memcpy must not be given a null pointer, even for zero bytes, and an empty buffer may have
    // one.
    if (!secret.isEmpty())
        std::memcpy(text.data(), secret.data(), secret.size());
    GError* gerror = nullptr;
    // Blocks until the keyring answers. The attribute names must match the schema's, and the list
    // ends with a null. The temporary UTF-8 texts live until the whole call has returned.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(),
        reinterpret_cast<const gchar*>(text.data()), nullptr, &gerror, "service",
        service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    if (gerror)
        return fail(gerror, error);
    // The call can report failure without a GError, so this case gets an error of its own, with
    // code 0.
    if (!stored && error)
        *error = Error(ErrorDomain, 0, QStringLiteral("The keyring could not be used"),
                       QStringLiteral("The keyring refused to store the sign-in"));
    return stored;
}

std::optional<SecureBytes> lookup(const QString& service, const QString& account, Error* error)
{
    GError* gerror = nullptr;
    // The nonpageable variant keeps the returned text out of swap; secret_password_free below
    // wipes it as well, which g_free would not.
    gchar* secret = secret_password_lookup_nonpageable_sync(schema(), nullptr, &gerror, "service",
                                                            service.toUtf8().constData(), "account",
                                                            account.toUtf8().constData(), nullptr);
    if (gerror) {
        fail(gerror, error);
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    // The length runs to the first zero byte, so a secret must contain none: "ab", zero, "cd"
    // would come back as two bytes.
    SecureBytes bytes(secret, std::strlen(secret));
    secret_password_free(secret);
    return bytes;
}

bool remove(const QString& service, const QString& account, Error* error)
{
    GError* gerror = nullptr;
    // The return value tells only whether something was deleted. It is not used, so removing a
    // secret that is not there succeeds.
    secret_password_clear_sync(schema(), nullptr, &gerror, "service", service.toUtf8().constData(), "account",
                               account.toUtf8().constData(), nullptr);
    if (gerror)
        return fail(gerror, error);
    return true;
}

} // namespace rr::SecretStore
