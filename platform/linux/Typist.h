#pragma once

#include "platform/foundation/Error.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace rr {

// Types text into another program's window through the X server's XTest extension, as key presses
// of the keyboard layout in use: each character is looked up in the current XKB group (with the
// Shift or AltGr level it needs), then in the other groups of the layout; a character no group
// has is typed through a spare key code mapped to it for the time being. Caps Lock is switched
// off while typing and back on afterwards, and modifiers the user still holds are let go first,
// so that neither changes what arrives. GUI thread only.
class Typist : public QObject {
    Q_OBJECT
  public:
    static inline const QString ErrorDomain = QStringLiteral("org.rurureru.Typist");
    enum ErrorCode { NoDisplay = 1, NoXTest, FocusMoved, NoSpareKey };

    explicit Typist(const QByteArray& display = {}, QObject* parent = nullptr);
    ~Typist() override;
    static Typist& shared();

    bool isAvailable() const { return m_display != nullptr && m_hasXTest; }
    // The window that has the keyboard now (0 when none or no display).
    unsigned long focusedWindow() const;

    // Types text into target, which must still have the keyboard (checked before the first key);
    // target 0 types into whichever window has it. Stops at the first failure.
    bool typeText(const QString& text, unsigned long target, Error* error = nullptr);

  private:
    struct Stroke {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        int group = -1;
    };
    Stroke strokeFor(const _XkbDesc* xkb, unsigned keysym, int currentGroup);
    unsigned spareKeycodeFor(unsigned keysym);
    void restoreSpareKeys();

    Display* m_display = nullptr;
    bool m_hasXTest = false;
    QHash<unsigned, unsigned> m_spareKeys; // keysym -> key code mapped to it for now
    QTimer m_restoreTimer;
};

} // namespace rr
