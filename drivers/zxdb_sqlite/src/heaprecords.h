// Memory for what the driver hands out: records, arrays and texts on the C heap, so that the
// support library's free helpers release them. Allocation failure throws std::bad_alloc.
// OwnedList keeps the records of a list being built and releases them unless the list is
// handed out.
#ifndef ZXDB_SQLITE_HEAPRECORDS_H
#define ZXDB_SQLITE_HEAPRECORDS_H

#include "text16.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace zxsqlite {

void* heapAllocate(size_t bytes);
DbChar* heapText(TextView text);

// A zero-filled record.
template <class Record>
Record* heapRecord() {
    return static_cast<Record*>(heapAllocate(sizeof(Record)));
}

// A record made by one of the support library's initialisers; freed again when that throws.
template <class Record>
Record* heapInitialized(Record* (*initialise)(Record*)) {
    Record* memory = heapRecord<Record>();
    try {
        return initialise(memory);
    } catch (...) {
        std::free(memory);
        throw;
    }
}

// An array of `count` null pointers; null for a count of 0.
template <class Element>
Element** heapArray(size_t count) {
    if (count == 0)
        return nullptr;
    return static_cast<Element**>(heapAllocate(count * sizeof(Element*)));
}

// An array of copies of the texts; null when there are none.
DbChar** heapTextArray(const std::vector<Text>& texts);

// Records of type Record, each released with Release (contents and record) unless handed out.
template <class Record, void (*Release)(Record*)>
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() {
        for (Record* record : records_)
            Release(record);
    }

    // Takes `record` over; released at once when it cannot be kept.
    void add(Record* record) {
        try {
            records_.push_back(record);
        } catch (...) {
            Release(record);
            throw;
        }
    }
    size_t size() const { return records_.size(); }
    Record* back() const { return records_.back(); }

    // The records as a heap array of pointers (null when empty); the list lets go of them.
    Record** release(uint32_t* outCount) {
        Record** array = heapArray<Record>(records_.size());
        for (size_t i = 0; i < records_.size(); ++i)
            array[i] = records_[i];
        *outCount = uint32_t(records_.size());
        records_.clear();
        return array;
    }

private:
    std::vector<Record*> records_;
};

// Releases an array of records handed out by the driver, then the array.
template <class Record, void (*Release)(Record*)>
void releaseRecordArray(uint32_t count, Record** array) noexcept {
    if (!array)
        return;
    for (uint32_t i = 0; i < count; ++i)
        Release(array[i]);
    std::free(array);
}

} // namespace zxsqlite

#endif
