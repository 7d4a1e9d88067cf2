/*
 * Allocates zero-filled C-heap memory and copies texts into it, throwing on failure so that
 * callers need no null checks.
 */
#include "heaprecords.h"

#include <cstring>

namespace zxsqlite {

void* heapAllocate(size_t bytes) {
    // calloc may return null for 0 bytes, which would look like a failure.
    void* memory = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

DbChar* heapText(TextView text) {
    // The extra zeroed character is the terminator.
    auto* copy = static_cast<DbChar*>(heapAllocate((text.size() + 1) * sizeof(DbChar)));
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(DbChar));
    return copy;
}

DbChar** heapTextArray(const std::vector<Text>& texts) {
    DbChar** array = heapArray<DbChar>(texts.size());
    try {
        for (size_t i = 0; i < texts.size(); ++i)
            array[i] = heapText(texts[i]);
    } catch (...) {
        // Slots not yet filled are null, which free accepts.
        for (size_t i = 0; i < texts.size(); ++i)
            std::free(array[i]);
        std::free(array);
        throw;
    }
    return array;
}

} // namespace zxsqlite
