// Source text for the value converters in a heap block that the object owns: multibyte text
// widened to UTF-16, or UTF-16 text moved off an address that is not aligned for its units.
#ifndef ZXDB_SHARED_SRC_WIDENEDTEXT_H
#define ZXDB_SHARED_SRC_WIDENEDTEXT_H

#include "convertsource.h"

#include "zxdb_shared/zxdb_dbconvert.h"

#include <cstdlib>
#include <cstring>

namespace zxdb::convert {

class WidenedText {
public:
    WidenedText() = default;
    ~WidenedText() { std::free(units_); }
    WidenedText(const WidenedText&) = delete;
    WidenedText& operator=(const WidenedText&) = delete;

    // Widens the text into a block of its length + 1 units (UTF-8 never needs more):
    // DbErr_OutOfMemory when the block cannot be had.
    DbResult widen(const char* text) {
        const size_t length = std::strlen(text);
        units_ = static_cast<DbChar*>(std::malloc((length + 1) * sizeof(DbChar)));
        if (units_ == nullptr)
            return DbErr_OutOfMemory;
        if (MbcsToWideString(text, units_, uint32_t(length + 1)) == 0)
            units_[0] = 0;
        return DbErr_NoError;
    }
    // Copies terminated UTF-16 text from any address: DbErr_OutOfMemory when the block cannot
    // be had.
    DbResult align(const void* text) {
        const size_t bytes = (textLengthAt(text) + 1) * sizeof(DbChar);
        units_ = static_cast<DbChar*>(std::malloc(bytes));
        if (units_ == nullptr)
            return DbErr_OutOfMemory;
        std::memcpy(units_, text, bytes);
        return DbErr_NoError;
    }
    const DbChar* text() const { return units_; }

private:
    DbChar* units_ = nullptr;
};

} // namespace zxdb::convert

#endif
