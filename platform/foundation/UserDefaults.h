#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

namespace rr {

// Posted on NotificationCenter::defaultCenter() after every change, on the changing thread;
// the object is the UserDefaults, userInfo holds the key under UserDefaultsChangedKey.
inline const QString NSUserDefaultsDidChangeNotification =
    QStringLiteral("NSUserDefaultsDidChangeNotification");
inline const QString UserDefaultsChangedKey = QStringLiteral("key");

// Settings of one suite, stored in a QSettings INI file. Values are property-list values; a key
// that was never set answers from the registration domain, which is never written. Every change
// is written at once, and every read sees what the other programs sharing the file wrote.
// Safe to use from any thread.
class UserDefaults {
  public:
    explicit UserDefaults(const QString& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own settings, and the suite shared by the three programs.
    static UserDefaults& standardUserDefaults();
    static UserDefaults& groupDefaults();
    // Points both at the files of the current RURURERU_HOME and forgets what was registered.
    static void resetForTesting();

    QString file() const;

    // Merged into the registration domain; later registrations of a key win.
    void registerDefaults(const QVariantMap& defaults);
    // A property list holding a dictionary: a file or a Qt resource (":/...").
    bool registerDefaultsFromPropertyList(const QString& path, Error* error = nullptr);

    // A null QVariant when neither set nor registered.
    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    // Numbers are answered as their text; anything else that is not text as a null QString.
    QString stringForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    // A null value removes the key. Throws std::invalid_argument for a value that has no
    // property-list form (the setting would not survive being written). A write that fails is
    // logged and the value is not kept.
    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);

  private:
    void setFile(const QString& file);
    void postChange(const QString& key);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rr
