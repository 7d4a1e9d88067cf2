// A record of the driver interface in its empty state: every field zero and `size` stamped with
// the record's full size, as the Init and Copy functions start each record they fill.
#ifndef ZXDB_SHARED_SRC_FRESHRECORD_H
#define ZXDB_SHARED_SRC_FRESHRECORD_H

namespace zxdb {

template <class Record>
Record* freshRecord(Record* memory) {
    *memory = Record{};
    memory->size = sizeof(Record);
    return memory;
}

} // namespace zxdb

#endif
