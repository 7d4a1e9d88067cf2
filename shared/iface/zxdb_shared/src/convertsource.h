// What the value converters share: reading a source buffer of any layout, the whole numbers that
// most value types hold, and the checks that keep a number within the destination's range.
#ifndef ZXDB_SHARED_SRC_CONVERTSOURCE_H
#define ZXDB_SHARED_SRC_CONVERTSOURCE_H

#include "zxdb_shared/zxdb_dates.h"
#include "zxdb_shared/zxdb_qeenums.h"
#include "zxdb_shared/zxdb_types.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace zxdb::convert {

// Holds every value of int64_t and of uint64_t, and their products by 10000.
__extension__ typedef __int128 Wide;

// The source name of the converters' reports.
inline constexpr const char* kSource = "dbconvert";

// A value of type T from a buffer that need not be aligned.
template <class T>
T read(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
}

template <class T>
void write(void* buffer, const T& value) {
    std::memcpy(buffer, &value, sizeof(T));
}

// Memo text is string text everywhere in the converters.
constexpr uint32_t textAsString(uint32_t valueType) {
    return valueType == QEMemoValue ? uint32_t{QEStringValue} : valueType;
}

inline std::u16string_view textOf(const void* source) {
    return std::u16string_view(static_cast<const DbChar*>(source));
}

// Whether text can be read in place at the address: value buffers need not be aligned, but the
// readers of text read whole units.
inline bool isTextAligned(const void* text) {
    return reinterpret_cast<uintptr_t>(text) % alignof(DbChar) == 0;
}

// The length in units of terminated text at any address.
inline size_t textLengthAt(const void* text) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    for (size_t length = 0;; ++length) {
        DbChar unit;
        std::memcpy(&unit, bytes + length * sizeof(DbChar), sizeof unit);
        if (unit == 0)
            return length;
    }
}

// The whole number a source holds, for the types that hold one: the integers (Int64u as the
// unsigned number it is), a Boolean's 16-bit word, the day of a date or date-time, the seconds
// of a time, and a pointer's 64 bits as a signed number. False for every other type.
bool wholeNumberOf(const void* source, uint32_t sourceType, Wide& value);

// Whether the double lies strictly between -2^64 and 2^64 (NaN does not), so that its whole
// part converts to Wide.
inline bool fitsWide(double value) {
    return value > -18446744073709551616.0 && value < 18446744073709551616.0;
}

// Whether the number lies within a 64-bit signed integer.
inline bool fitsInt64(Wide value) {
    return value >= INT64_MIN && value <= INT64_MAX;
}

// A text destination needs room for the terminator at least.
inline DbResult textDestinationUsable(const void* destination, uint32_t destinationSize) {
    if (destination == nullptr)
        return DbErr_InvalidArgument;
    return destinationSize < sizeof(DbChar) ? DbResult{DbErr_BufferTooSmall}
                                            : DbResult{DbErr_NoError};
}

} // namespace zxdb::convert

#endif
