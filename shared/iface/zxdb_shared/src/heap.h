// Allocation for the records of the driver interface: everything comes from the C heap, so that
// a record made here can be released with free() by any module. Allocation failure throws
// std::bad_alloc.
#ifndef ZXDB_SHARED_SRC_HEAP_H
#define ZXDB_SHARED_SRC_HEAP_H

#include "zxdb_shared/zxdb_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zxdb::heap {

// Zero-filled bytes; at least one byte is allocated so that 0 is not a failure.
void* allocate(size_t bytes);

template <class Record>
Record* allocateRecord() {
    return static_cast<Record*>(allocate(sizeof(Record)));
}

// An array of `count` null pointers.
template <class Element>
Element** allocateArray(uint32_t count) {
    return static_cast<Element**>(allocate(size_t{count} * sizeof(Element*)));
}

// A copy of the text, null for null.
DbChar* duplicate(const DbChar* text);

template <class T>
void release(T*& pointer) {
    std::free(const_cast<void*>(static_cast<const void*>(pointer)));
    pointer = nullptr;
}

// Runs fill(); when it throws, releases what `record` holds and rethrows, so that a failed copy
// leaves nothing allocated behind.
template <class Record, class Fill, class Release>
Record* fillOrRelease(Record* record, Fill&& fill, Release&& releaseContents) {
    try {
        fill();
    } catch (...) {
        releaseContents(record);
        throw;
    }
    return record;
}

// A new heap record that make(record) fills; the record is freed again when make throws (make
// releases what it attached itself).
template <class Record, class Make>
Record* newRecord(Make&& make) {
    Record* record = allocateRecord<Record>();
    try {
        make(record);
    } catch (...) {
        std::free(record);
        throw;
    }
    return record;
}

// A new heap record holding copy(record, source): the copy helpers' way to make owned
// sub-records.
template <class Record, class Copy>
Record* newCopy(const Record* source, Copy&& copy) {
    return newRecord<Record>([&](Record* record) { copy(record, source); });
}

// Releases each record of an array of `count` entries with releaseContents and frees it, then
// frees the array. Null entries and a null array are skipped.
template <class Record, class Release>
void releaseRecordArray(Record**& array, uint32_t count, Release&& releaseContents) {
    if (array != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            if (array[i] != nullptr) {
                releaseContents(array[i]);
                release(array[i]);
            }
        }
    }
    release(array);
}

// Frees each string of an array of `count` entries, then the array.
void releaseStringArray(DbChar**& array, uint32_t count);

// A new array of `count` entries, each a copy of the source's entry (a null source array gives
// null entries).
DbChar** duplicateStringArray(DbChar* const* source, uint32_t count);

// A new array of `count` records, each copy(new record, source entry); a null source array or
// entry gives copy(new record, nullptr). The array is released with its records when a copy
// throws.
template <class Record, class Copy, class Release>
Record** copyRecordArray(Record* const* source, uint32_t count, Copy&& copy,
                         Release&& releaseContents) {
    Record** array = allocateArray<Record>(count);
    try {
        for (uint32_t i = 0; i < count; ++i)
            array[i] = newCopy<Record>(source != nullptr ? source[i] : nullptr, copy);
    } catch (...) {
        releaseRecordArray(array, count, releaseContents);
        throw;
    }
    return array;
}

} // namespace zxdb::heap

#endif
