/*
 * Supplies the zero-filled memory and the string copies that the record functions build on,
 * turning a null result from the allocator into std::bad_alloc so that callers can unwind partial
 * copies.
 */
#include "heap.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

namespace zxdb::heap {

void* allocate(size_t bytes) {
    void* memory = std::calloc(1, bytes != 0 ? bytes : 1);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

DbChar* duplicate(const DbChar* text) {
    if (text == nullptr)
        return nullptr;
    DbChar* copy = DuplicateWideString(text);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

void releaseStringArray(DbChar**& array, uint32_t count) {
    if (array != nullptr) {
        for (uint32_t i = 0; i < count; ++i)
            release(array[i]);
    }
    release(array);
}

DbChar** duplicateStringArray(DbChar* const* source, uint32_t count) {
    DbChar** array = allocateArray<DbChar>(count);
    if (source == nullptr)
        return array;
    try {
        for (uint32_t i = 0; i < count; ++i)
            array[i] = duplicate(source[i]);
    } catch (...) {
        // The array starts out zero-filled, so entries the loop has not reached are null and
        // releasing all of them is harmless.
        releaseStringArray(array, count);
        throw;
    }
    return array;
}

} // namespace zxdb::heap
