// The configured year shift of OLE date conversions.
#include "zxdb_shared/datetimeshift.h"
#include "zxdb_shared/zxdb_datehelpers.h"

#include "configkeys.h"
#include "configregistry.h"

#include <limits>

namespace {

constexpr char16_t kDatabaseSubkey[] = u"Database";
constexpr char16_t kYearShiftValue[] = u"NumberOfYearToShift";
// Room for any 32-bit number with blanks around it.
constexpr uint32_t kYearShiftBufferSize = 64;

int32_t readNumberOfYearToShift() {
    char16_t text[kYearShiftBufferSize];
    if (!ReadConfigString(kReportsKey, kDatabaseSubkey, kYearShiftValue, text,
                          kYearShiftBufferSize)) {
        return 0;
    }
    return zxdb::parseYearShift(text);
}

bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

namespace zxdb {

int32_t parseYearShift(const char16_t* text) noexcept {
    while (isBlank(*text)) {
        ++text;
    }
    const bool negative = *text == u'-';
    if (*text == u'-' || *text == u'+') {
        ++text;
    }
    // Accumulated as a magnitude, limited to what the sign allows.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return int32_t(negative ? -magnitude : magnitude);
}

} // namespace zxdb

extern "C" int32_t GetNumberOfYearToShift(void) {
    // Read by the first call only; the initialisation of a local static is thread-safe, so
    // threads racing on the first call all wait for the one read.
    static const int32_t shift = readNumberOfYearToShift();
    return shift;
}
