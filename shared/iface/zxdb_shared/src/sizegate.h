// The rule for reading records that the other side made: a field is read only when the
// record's `size` covers all of its bytes.
#ifndef ZXDB_SHARED_SRC_SIZEGATE_H
#define ZXDB_SHARED_SRC_SIZEGATE_H

#include <cstddef>
#include <cstdint>

// The offset just past a field: the smallest size that covers it.
#define ZXDB_FIELD_END(Record, field) (offsetof(Record, field) + sizeof(Record::field))

namespace zxdb {

template <class Record>
bool sizeCovers(const Record* source, size_t end) {
    return source->size >= end;
}

} // namespace zxdb

#endif
