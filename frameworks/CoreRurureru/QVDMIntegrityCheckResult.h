#pragma once

#include <QString>
#include <QVariantMap>

namespace rr {

// Names of the checks.
inline const QString kQVDMIntegrityCheckIntegrityCheck = QStringLiteral("kQVDMIntegrityCheckIntegrityCheck");
inline const QString kQVDMIntegrityCheckForeignKeyCheck =
    QStringLiteral("kQVDMIntegrityCheckForeignKeyCheck");
inline const QString kQVDMIntegrityCheckPageAuthentication =
    QStringLiteral("kQVDMIntegrityCheckPageAuthentication");
inline const QString kQVDMIntegrityCheckFieldPositions = QStringLiteral("kQVDMIntegrityCheckFieldPositions");

// The outcome of one check of the integrity checker.
class QVDMIntegrityCheckResult {
  public:
    QVDMIntegrityCheckResult(QString name, bool passed, QString message = {}, int problemCount = 0)
        : m_name(std::move(name)), m_passed(passed), m_message(std::move(message)),
          m_problemCount(problemCount)
    {
    }

    const QString& name() const { return m_name; }
    bool passed() const { return m_passed; }
    // What the user reads; empty when the check passed.
    const QString& message() const { return m_message; }
    int problemCount() const { return m_problemCount; }
    // Name, outcome and count only, never vault content: this form goes to usage statistics.
    QVariantMap dictionary() const
    {
        return {{QStringLiteral("name"), m_name},
                {QStringLiteral("passed"), m_passed},
                {QStringLiteral("problems"), m_problemCount}};
    }

  private:
    QString m_name;
    bool m_passed;
    QString m_message;
    int m_problemCount;
};

} // namespace rr
