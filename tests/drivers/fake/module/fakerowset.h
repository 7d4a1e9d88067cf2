// What a rowset handle of the module points at: a cursor over a scripted table. Like
// connections, rowset objects live as long as the process.
#ifndef ZXDB_FAKE_FAKEROWSET_H
#define ZXDB_FAKE_FAKEROWSET_H

#include "fakeconnection.h"
#include "faketable.h"

#include <memory>

namespace zxfake {

struct FakeRowset {
    HandleState state = HandleState::Pending;
    uint32_t generation = 0;
    FakeConnection* connection = nullptr;   // null for attached rowsets
    std::shared_ptr<const FakeTable> table; // null: no rows, no fields
    int64_t position = -1;                  // -1 before the first row, rowCount() after the last

    int64_t rowCount() const { return table ? int64_t(table->rows.size()) : 0; }
    bool onRow() const { return position >= 0 && position < rowCount(); }
};

} // namespace zxfake

#endif
