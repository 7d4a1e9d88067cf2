// A fixed text buffer in which a converter builds a text form before copying it out: 79 units
// and the terminator; what does not fit is dropped. Allocates nothing.
#ifndef ZXDB_SHARED_SRC_TEXTSCRATCH_H
#define ZXDB_SHARED_SRC_TEXTSCRATCH_H

#include "zxdb_shared/zxdb_types.h"

#include <cstddef>
#include <string_view>

namespace zxdb::convert {

class TextScratch {
public:
    void append(std::u16string_view text) {
        const size_t room = kCapacity - 1 - length_;
        const size_t n = text.size() < room ? text.size() : room;
        text.copy(units_ + length_, n);
        length_ += n;
        units_[length_] = 0;
    }
    // ASCII characters, widened.
    void appendAscii(const char* begin, const char* end) {
        for (; begin != end && length_ + 1 < kCapacity; ++begin)
            units_[length_++] = char16_t(*begin);
        units_[length_] = 0;
    }
    const DbChar* text() const { return units_; }
    size_t length() const { return length_; }

private:
    static constexpr size_t kCapacity = 80;
    DbChar units_[kCapacity] = {};
    size_t length_ = 0;
};

} // namespace zxdb::convert

#endif
