/*
 * Holds one suggestion as a type number and its text, built through resultForType, which stores
 * the number unchecked, and compared by both fields.
 */
#pragma once

#include <QString>

namespace rr {

// One row of the auto-complete suggestion list.
class QVCompletionResult {
  public:
    enum Type {
        Plain = 1,
        Status = 2,
        BreachNotFound = 3,
        BreachFound = 4,
        BreachWarning = 5,
        ActionPreset = 6,
        Header = 7,
    };

    static QVCompletionResult resultForType(int type, const QString& value)
    {
        QVCompletionResult result;
        result.m_type = type;
        result.m_value = value;
        return result;
    }

    int type() const { return m_type; }
    const QString& value() const { return m_value; }
    // Tests a range, so the breach values must stay contiguous: 3, 4 and 5 pass, 2 and 6 do not.
    // BreachNotFound counts too.
    bool isPwnedWarning() const { return m_type >= BreachNotFound && m_type <= BreachWarning; }
    // Breach results are drawn with a status image.
    bool hasImage() const { return isPwnedWarning(); }

    bool operator==(const QVCompletionResult& other) const = default;

  private:
    int m_type = Plain;
    QString m_value;
};

} // namespace rr
