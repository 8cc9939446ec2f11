/*
 * Keeps settings as text in an INI file and turns them back into typed values on reading. Reads go
 * through objectForKey(), which looks in the file first and then among the registered defaults;
 * the typed getters convert what it finds and fall back to zero, false or empty. Writes meet in
 * setObject() and removeObjectForKey(), which change the file under the mutex and post the
 * notification once it is released. The mutex guards the path and the registered values.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace rr {

namespace {

// INI keeps only text, so every value that is not text is stored as its property-list element
// behind this marker; text that itself starts with '@' gets one more '@' in front.
const QString kElementMarker = QStringLiteral("@PropertyList(");

// Text is stored as it is unless it starts with '@': "@home" becomes "@@home", so decode() cannot
// take it for an element. Other types become marker, element and closing parenthesis. The key
// serves only the message of the exception.
QVariant encode(const QVariant& value, const QString& key)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    Error error;
    const QString element = PropertyList::writeElement(value, &error);
    if (element.isEmpty())
        throw std::invalid_argument(QStringLiteral("the setting %1 cannot be stored: %2")
                                        .arg(key, error.localizedFailureReason())
                                        .toStdString());
    return kElementMarker + element + QLatin1Char(')');
}

// Reverses encode(): "@@home" loses one '@', and what stands between the marker and the last
// parenthesis is read as an element. Text that fits neither form is returned unchanged. An
// unreadable element gives an invalid QVariant.
QVariant decode(const QVariant& stored, const QString& key)
{
    if (stored.typeId() != QMetaType::QString)
        return stored; // written by hand in QSettings' own notation
    const QString text = stored.toString();
    if (text.startsWith(QStringLiteral("@@")))
        return text.mid(1);
    if (!text.startsWith(kElementMarker) || !text.endsWith(QLatin1Char(')')))
        return text;
    Error error;
    const QVariant value = PropertyList::readElement(text.mid(kElementMarker.size()).chopped(1), &error);
    if (!value.isValid())
        QVLog(QStringLiteral("Ignoring the unreadable setting %1: %2")
                  .arg(key, error.localizedFailureReason()));
    return value;
}

// Bool does not count as a number here, so the getters that accept one test for it separately.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Text as a number: a whole number, else a real, else nothing.
std::optional<double> numberInText(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qint64 integer = trimmed.toLongLong(&ok);
    if (ok)
        return double(integer);
    // Reached by text such as "1.5" or "1e3". The C locale keeps the point as decimal sign
    // whatever the user's language is.
    const double real = QLocale::c().toDouble(trimmed, &ok);
    return ok ? std::optional<double>(real) : std::nullopt;
}

} // namespace

struct UserDefaults::Private {
    mutable std::mutex mutex;
    QString file;
    QVariantMap registered;

    // One QSettings per access: it re-reads the file when another program changed it, and a
    // long-lived one would write itself from the event loop, outside this mutex.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }

    // The caller must hold the mutex, since the path is read here. sync() writes the change now,
    // and status() is asked after it because a failed write shows only then.
    void save(QSettings& settings) const
    {
        Paths::ensurePrivateFile(file);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            QVLog(QStringLiteral("Unable to save the settings file %1").arg(file));
    }
};

UserDefaults::UserDefaults(const QString& file) : d(std::make_unique<Private>())
{
    d->file = file;
}

UserDefaults::~UserDefaults() = default;

// Built at the first call, which is also when the path is looked up; later only setFile() changes
// it.
UserDefaults& UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(Paths::standardDefaultsFile());
    return defaults;
}

UserDefaults& UserDefaults::groupDefaults()
{
    static UserDefaults defaults(Paths::groupDefaultsFile());
    return defaults;
}

// Changes the two objects in place, so references taken earlier stay valid and use the new files.
void UserDefaults::resetForTesting()
{
    standardUserDefaults().setFile(Paths::standardDefaultsFile());
    groupDefaults().setFile(Paths::groupDefaultsFile());
}

void UserDefaults::setFile(const QString& file)
{
    // One lock covers both changes, so no reader meets the new file together with the old
    // defaults.
    std::lock_guard lock(d->mutex);
    d->file = file;
    d->registered.clear();
}

QString UserDefaults::file() const
{
    std::lock_guard lock(d->mutex);
    return d->file;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(d->mutex);
    // Merges by key only: a dictionary registered under the same key is replaced whole.
    d->registered.insert(defaults);
}

// Registers only after both checks, so a file that cannot be read or holds something else leaves
// the registered values as they were.
bool UserDefaults::registerDefaultsFromPropertyList(const QString& path, Error* error)
{
    const QVariant value = PropertyList::readFromFile(path, error);
    if (!value.isValid())
        return false;
    if (value.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 3840,
                           L("The file “%1” couldn’t be opened because it isn’t in the correct format.")
                               .arg(QFileInfo(path).fileName()),
                           L("The defaults are not a dictionary."));
        return false;
    }
    registerDefaults(value.toMap());
    return true;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(d->mutex);
    const auto settings = d->settings();
    // A key present in the file hides the registered value even when its element is unreadable;
    // the answer is then invalid, and the typed getters give their zero or empty value.
    if (settings->contains(key))
        return decode(settings->value(key), key);
    return d->registered.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString().trimmed();
    if (text.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0 ||
        text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Other text counts as true only if it is a number other than 0: "2" is true, "0" and "on" are
    // false.
    const auto number = numberInText(text);
    return number && *number != 0;
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    // Taken directly, because the way through double below would round whole numbers beyond 2^53.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    std::optional<double> number;
    if (isNumber(value))
        number = value.toDouble();
    else if (value.typeId() == QMetaType::QString)
        number = numberInText(value.toString());
    // Out of range or not a number: 0, as for a value of no number type.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 9.2e18)
        return 0;
    // The cast cuts towards zero: 3.9 gives 3 and -3.9 gives -3. The limit above lies just under
    // 2^63, about 9.22e18, from where the cast would be undefined.
    return qint64(*number);
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool || isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString)
        return numberInText(value.toString()).value_or(0.0);
    return 0.0;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Gives "1" or "0", where QVariant's own conversion would give "true" or "false".
    if (value.typeId() == QMetaType::Bool)
        return QString::number(value.toBool() ? 1 : 0);
    // The shortest text that reads back as the same double: 0.1 gives "0.1" and 2.0 gives "2".
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(value))
        return value.toString();
    return {};
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QByteArray UserDefaults::dataForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Encoded before the file is opened, so a value that throws leaves the old setting in place.
    const QVariant stored = encode(value, key);
    {
        std::lock_guard lock(d->mutex);
        const auto settings = d->settings();
        settings->setValue(key, stored);
        d->save(*settings);
    }
    // Posted outside the locked block: an observer that reads these defaults on this thread would
    // otherwise wait forever for the mutex, which is not recursive.
    postChange(key);
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant::fromValue(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(value, key);
}

// Takes the key out of the file only, so later reads answer with the registered default if there
// is one. The notification is posted even if the key was not set.
void UserDefaults::removeObjectForKey(const QString& key)
{
    {
        std::lock_guard lock(d->mutex);
        const auto settings = d->settings();
        settings->remove(key);
        d->save(*settings);
    }
    postChange(key);
}

void UserDefaults::postChange(const QString& key)
{
    NotificationCenter::defaultCenter().post(NSUserDefaultsDidChangeNotification, this,
                                             {{UserDefaultsChangedKey, key}});
}

} // namespace rr
