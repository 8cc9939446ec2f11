#pragma once

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

namespace rr::test {

// A new encrypted vault in a private home, with the schema and the built-in labels, made the
// data model's vault for as long as it lives.
class TestVault : private VeilDBManagerDelegate {
  public:
    enum class Labels { BuiltIn, None };
    explicit TestVault(Labels labels = Labels::BuiltIn);
    ~TestVault() override;

    VeilDBManager& manager() { return m_manager; }
    QString path(const QString& name) const { return m_home.path() + u'/' + name; }

    // The vault's content, one line per record ordered by category and name, with its fields
    // (label, mode, masking, value) in order; then one line per category and label.
    QStringList entries() const;
    QStringList categories() const;
    QStringList labels() const;
    QStringList everything() const { return entries() + categories() + labels(); }

  private:
    void didCreateDatabase(VeilDBManager& manager) override;

    TemporaryHome m_home;
    VeilDBManager m_manager;
    Labels m_labels;
};

} // namespace rr::test
