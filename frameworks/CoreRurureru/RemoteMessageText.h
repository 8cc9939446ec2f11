#pragma once

#include <QMap>
#include <QString>

namespace rr {

// A text of a remote notice in several languages, by two-letter language code.
class RemoteMessageText {
  public:
    RemoteMessageText() = default;
    explicit RemoteMessageText(QMap<QString, QString> translations) : m_translations(std::move(translations))
    {
    }

    bool isEmpty() const { return m_translations.isEmpty(); }
    // The text in that language, else in English, else empty.
    QString translationForLanguageCode(const QString& code) const
    {
        const QString text = m_translations.value(code.left(2).toLower());
        return text.isEmpty() ? m_translations.value(QStringLiteral("en")) : text;
    }

  private:
    QMap<QString, QString> m_translations;
};

} // namespace rr
