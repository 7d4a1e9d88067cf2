// Multibyte (UTF-8) text widened to UTF-16.
#include "zxdb_shared/zxdb_dbconvert.h"

#include "nqlib/swcharstringconv.h"

#include <limits>

extern "C" uint32_t MbcsToWideString(const char* text, DbChar* destination,
                                     uint32_t destinationLength) {
    if (text == nullptr)
        return 0;
    const size_t written =
        NQLib500::SWCharStringConv::mbcsToWide(text, destination, destinationLength);
    // A length that does not fit 32 bits is reported as 0, because the cast would wrap: 4294967297
    // would come out as 1.
    return written <= std::numeric_limits<uint32_t>::max() ? uint32_t(written) : 0;
}
