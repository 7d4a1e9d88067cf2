// Source buffers to decimal destinations.
#include "convertsource.h"
#include "dbassert.h"
#include "decimalforms.h"

#include "zxdb_shared/zxdb_dbconvert.h"

namespace {

using zxdb::convert::Wide;

// Stores sign and magnitude apart, since Lo64 is unsigned: a whole of -125000 with scale 4 becomes
// 125000 with DECIMAL_NEG, which reads as -12.5. Wide reaches past 64 bits, so negating the lowest
// int64_t does not overflow.
DECIMAL decimalOf(Wide whole, BYTE scale) {
    DECIMAL decimal = zxdb::convert::zeroDecimal();
    const bool negative = whole < 0;
    decimal.Lo64 = uint64_t(negative ? -whole : whole);
    decimal.sign = negative ? DECIMAL_NEG : 0;
    decimal.scale = scale;
    return decimal;
}

// A value beyond the decimal range does not convert; text that does not read gives zero.
DbResult fromPlatform(HRESULT hr) {
    return hr == DISP_E_OVERFLOW ? DbResult{DbErr_ConversionFailed} : DbResult{DbErr_NoError};
}

} // namespace

extern "C" DbResult ConvertToDecimal(const void* source, uint32_t sourceType,
                                     DECIMAL* destination) {
    using namespace zxdb::convert;
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    // Sources that wholeNumberOf reads finish here with scale 0; the switch below sees only the
    // rest.
    if (Wide whole = 0; wholeNumberOf(source, sourceType, whole)) {
        *destination = decimalOf(whole, 0);
        return DbErr_NoError;
    }
    switch (textAsString(sourceType)) {
    case QENumberValue:
        return fromPlatform(decimalFromDouble(read<double>(source), *destination));
    // A CY counts ten-thousandths, so its integer is kept exact and merely gets scale 4.
    case QECurrencyValue:
        *destination = decimalOf(read<CY>(source).int64, 4);
        return DbErr_NoError;
    case QEStringValue:
        return fromPlatform(decimalFromText(static_cast<const DbChar*>(source), *destination));
    case QEDecimalValue:
        *destination = read<DECIMAL>(source);
        // wReserved overlays the type tag of a VARIANT, so the copy is tagged VT_DECIMAL whatever
        // the source held there.
        destination->wReserved = VT_DECIMAL;
        return DbErr_NoError;
    case QEBlobValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}
