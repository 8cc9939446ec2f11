#pragma once

#include <QList>
#include <QString>

namespace rr {

// A dotted version number ("5.0.0", "4.3"). Missing components count as zero, so "4.3" equals
// "4.3.0"; a component that is not a number ends the version there ("5.1b2" reads as 5.1).
class QVAppVersion {
  public:
    QVAppVersion() = default;
    static QVAppVersion versionWithString(const QString& text);

    bool isValid() const { return !m_components.isEmpty(); }
    QString string() const;

    int compare(const QVAppVersion& other) const;
    bool isSmallerThan(const QVAppVersion& other) const { return compare(other) < 0; }
    bool isGreaterThan(const QVAppVersion& other) const { return compare(other) > 0; }
    bool operator==(const QVAppVersion& other) const { return compare(other) == 0; }

  private:
    QList<quint64> m_components;
};

} // namespace rr
