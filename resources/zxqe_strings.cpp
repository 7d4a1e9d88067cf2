/*
 * Finds a text by binary search, which relies on the comparison below matching the table's sort
 * order.
 */
#include "zxqe_strings.h"

#include <algorithm>

const char16_t* zxqeFindString(uint32_t lcid, uint32_t id) {
    size_t count = 0;
    const ZxqeString* begin = zxqeStringTable(&count);
    const ZxqeString* end = begin + count;
    const ZxqeString* it = std::lower_bound(
        begin, end, ZxqeString{lcid, id, nullptr}, [](const ZxqeString& a, const ZxqeString& b) {
            return a.lcid != b.lcid ? a.lcid < b.lcid : a.id < b.id;
        });
    // The search may stop at a neighbour of a missing pair, so both fields are checked.
    return it != end && it->lcid == lcid && it->id == id ? it->text : nullptr;
}
