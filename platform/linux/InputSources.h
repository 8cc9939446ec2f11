#pragma once

#include <QString>
#include <QStringList>

typedef struct _XDisplay Display;

namespace rr {

// The keyboard layouts the user has enabled, as the X server's XKB groups: identified by their
// layout names ("us", "de", "fr(azerty)" as "fr"). Selecting one locks its group.
class InputSources {
  public:
    virtual ~InputSources() = default;
    virtual QStringList enabledSourceIDs() const = 0;
    virtual QString currentSourceID() const = 0;
    virtual bool selectSource(const QString& identifier) = 0;

    // The layout typed text is looked up in while Fetchling types.
    static inline const QString USSourceID = QStringLiteral("us");
};

class XkbInputSources : public InputSources {
  public:
    explicit XkbInputSources(const QByteArray& display = {});
    ~XkbInputSources() override;
    QStringList enabledSourceIDs() const override;
    QString currentSourceID() const override;
    bool selectSource(const QString& identifier) override;

    // The layouts of an XKB symbols name such as "pc+us+de:2+inet(evdev)", one per group.
    static QStringList layoutsOfSymbols(const QString& symbols);

  private:
    Display* m_display = nullptr;
};

} // namespace rr
