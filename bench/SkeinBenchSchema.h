#pragma once

#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

namespace rr::bench {

// The schema and initial data a new vault gets, for benchmark vaults opened without the
// application: migrated on every open, the sample data installed on creation.
class SkeinBenchSchema : public VeilDBManagerDelegate {
  public:
    void didOpenDatabase(VeilDBManager& manager) override { SkeinSchemaManager(manager).migrate(); }
    void didCreateDatabase(VeilDBManager& manager) override
    {
        SkeinSchemaManager schema(manager);
        schema.migrate();
        schema.installInitialData();
    }
};

} // namespace rr::bench
