// Test support: runs a query plan as the engine's rowsets run it, without the rowsets. Each node's
// driver query definition goes through the driver-call wrappers on the node's connection; a node
// that does not push its selection keeps only the records that pass the local range test; each
// parent record takes the child records that its link to the child admits (a null child record
// when none does and the child is outer-joined), the children of a node in all combinations; the
// client's fields are projected from the joined records.
#ifndef ZX_TESTS_PLANRUNNER_H
#define ZX_TESTS_PLANRUNNER_H

#include "handsql.h"
#include "qequerynode.h"

#include "iqefields.h"

#include <string>

namespace zxtest {

struct PlanRunOptions {
    // Each node's selection goes to its driver as the rowsets' filter does; otherwise only the
    // selection of a node that pushes it does.
    bool sendSelection = true;
};

struct PlanRun {
    HRESULT hr = S_OK;
    // What failed, when something did.
    std::string failure;
    sqlitetest::Rows rows;
    // The nodes that tested their records locally.
    int localTests = 0;
};

// The rows of the plan under the root, the client's fields in order.
PlanRun RunPlan(CQEQueryNode& root, IQEFields* clientFields, const PlanRunOptions& options = {});

} // namespace zxtest

#endif
