#pragma once

#include "platform/ui/ViewController.h"

#include <QFont>

namespace rr {

// The base of the entry and note editors: the font their values are shown and measured in,
// the system's or the fixed-width one as the General preference asks, switched at once when
// the user changes it.
class QKEditingViewController : public ViewController {
    Q_OBJECT
  public:
    static inline const QString QKPreferenceFixedWidthFontNameKey =
        QStringLiteral("QKPreferenceFixedWidthFontNameKey");

    explicit QKEditingViewController(const QString& nibName, QObject* parent = nullptr);

    QFont preferredFont() const { return m_preferredFont; }
    virtual void setPreferredFont(const QFont& font) { m_preferredFont = font; }
    // The preference's notification: the font follows the check box's new state.
    virtual void fixedWidthFontPreferenceChanged(bool fixedWidth);
    void _setupPreferredFontWithFixedWidthEnabled(bool fixedWidth);

    // The system's font, or the one named under QKPreferenceFixedWidthFontNameKey (the system's
    // fixed-width font when none is named or the name is not installed), at the system's size.
    static QFont fontWithFixedWidthEnabled(bool fixedWidth);

  private:
    QFont m_preferredFont;
};

} // namespace rr
