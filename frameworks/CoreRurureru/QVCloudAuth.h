#pragma once

#include <QByteArray>
#include <QString>
#include <sodium.h>

namespace rr::QVCloudAuth {

// How the cloud account's password proves itself without leaving the computer. The client
// stretches the password with Argon2id, salted by the normalised e-mail, into the seed of an
// Ed25519 key pair; the server keeps only the public key (the verifier). To sign in, the client
// signs a one-time challenge of the server's. The server's stored data cannot be replayed to
// sign in, and a guess at the password costs one Argon2id run.

constexpr int kChallengeBytes = 32;
inline const QByteArray kSignInContext = QByteArrayLiteral("rurureru-cloud-signin-v1");

inline QString normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

inline QByteArray salt(const QString& email)
{
    const QByteArray input = QByteArrayLiteral("rurureru-cloud-salt-v1:") + normalizedEmail(email).toUtf8();
    QByteArray out(crypto_pwhash_SALTBYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
                       nullptr, 0);
    return out;
}

// What is signed: the context, the challenge and the account, so a signature serves nothing else.
inline QByteArray signedMessage(const QByteArray& challenge, const QString& email)
{
    return kSignInContext + '\0' + challenge + normalizedEmail(email).toUtf8();
}

inline bool verify(const QByteArray& verifier, const QByteArray& challenge, const QString& email,
                   const QByteArray& signature)
{
    if (verifier.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    const QByteArray message = signedMessage(challenge, email);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(verifier.constData())) == 0;
}

inline QByteArray hash(const QByteArray& secret)
{
    QByteArray out(32, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char*>(secret.constData()), size_t(secret.size()),
                       nullptr, 0);
    return out;
}

inline QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(out.size()));
    return out;
}

} // namespace rr::QVCloudAuth
