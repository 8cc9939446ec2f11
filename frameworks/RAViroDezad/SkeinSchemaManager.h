#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace rr {

class VeilDBManager;

// One step of the vault schema: the statements that take a vault from one version to the next.
struct SchemaMigrationStep {
    int fromVersion;
    int toVersion;
    QString sql;
};

// Brings a vault's schema to the version this program reads, and fills a new vault.
class SkeinSchemaManager {
public:
    static constexpr int kCurrentSchemaVersion = 31;

    explicit SkeinSchemaManager(VeilDBManager& manager);
    // With another table of steps (tests).
    SkeinSchemaManager(VeilDBManager& manager, std::vector<SchemaMigrationStep> steps);

    // Runs the steps from the vault's version up to version, all in one transaction. A vault
    // newer than this program, or one no step leads from, raises DatabaseException and
    // nothing is written.
    void migrate(int version = kCurrentSchemaVersion);

    // The label modes and the built-in labels every vault has.
    void installInitialData();

    // The sample records of a new vault: the statements given with setInitialDataSQL, or else
    // the bundled "RurureruInitialData" with its markers translated.
    void setInitialDataSQL(const QString& sql);
    void installSampleData();

    // The bundled sample data, markers untranslated.
    static QString bundledInitialDataSQL();
    // Replaces every ###key### by the localized text of key (the key itself when it has no
    // translation). The text always lands inside an SQL string literal with its quotes
    // doubled, so no translation can change what the statements do.
    static QString translateInitialData(const QString& sql,
                                        const std::function<QString(const QString&)>& lookup = {});

    static const std::vector<SchemaMigrationStep>& migrationSteps();

private:
    VeilDBManager& m_manager;
    std::vector<SchemaMigrationStep> m_steps;
    QString m_initialDataSQL;
};

} // namespace rr
