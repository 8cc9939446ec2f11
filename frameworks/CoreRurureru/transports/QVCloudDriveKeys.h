#pragma once

#include <QString>

namespace rr {

// Settings of the Google Drive and Dropbox transports. The addresses default to the services'
// own; tests point them at servers of their own.
inline const QString QVDriveClientIDKey = QStringLiteral("QVDriveClientIDKey");
// Google's installed-application clients carry a secret that is not secret; sent when set.
inline const QString QVDriveClientSecretKey = QStringLiteral("QVDriveClientSecretKey");
inline const QString QVDriveAuthorizationURLKey = QStringLiteral("QVDriveAuthorizationURLKey");
inline const QString QVDriveTokenURLKey = QStringLiteral("QVDriveTokenURLKey");
inline const QString QVDriveServiceURLKey = QStringLiteral("QVDriveServiceURLKey");
// The Dropbox application key; the sign-in redirect's scheme is "db-" and the key.
inline const QString QKDropboxAppKeyKey = QStringLiteral("QKDropboxAppKeyKey");
inline const QString QVDropboxAuthorizationURLKey = QStringLiteral("QVDropboxAuthorizationURLKey");
inline const QString QVDropboxAPIURLKey = QStringLiteral("QVDropboxAPIURLKey");
inline const QString QVDropboxContentURLKey = QStringLiteral("QVDropboxContentURLKey");
// Certificate authorities (PEM) the HTTPS client trusts besides the system's.
inline const QString QVHttpCAFileKey = QStringLiteral("QVHttpCAFileKey");

} // namespace rr
