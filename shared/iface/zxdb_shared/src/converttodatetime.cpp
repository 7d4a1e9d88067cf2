// Source buffers to date-time and time destinations. Numbers give the day (or the seconds of
// the day); Booleans, text, blobs and pointers do not convert.
#include "convertsource.h"
#include "dbassert.h"

#include "zxdb_shared/zxdb_dbconvert.h"

#include <cmath>

namespace {

using namespace zxdb::convert;

constexpr DbDateTime kFresh{DbDateTime_NoDate, DbDateTime_NoTime, 0};

// The low 32 bits of a whole number, as a signed number.
int32_t low32(Wide value) {
    return int32_t(uint32_t(value));
}

// The day or the seconds that a number source gives.
DbResult numberPart(const void* source, uint32_t sourceType, int32_t& part) {
    switch (textAsString(sourceType)) {
    case QEInt8sValue:
    case QEInt8uValue:
    case QEInt16sValue:
    case QEInt16uValue:
    case QEInt32sValue:
    case QEInt32uValue:
    case QEInt64sValue:
    case QEInt64uValue: {
        Wide whole = 0;
        wholeNumberOf(source, sourceType, whole);
        part = low32(whole);
        return DbErr_NoError;
    }
    case QENumberValue: {
        // Truncated; a number beyond the 32-bit day or second count does not convert.
        const double number = std::trunc(read<double>(source));
        if (!(number >= INT32_MIN && number <= INT32_MAX))
            return DbErr_ConversionFailed;
        part = int32_t(number);
        return DbErr_NoError;
    }
    case QECurrencyValue:
        part = low32(read<CY>(source).int64 / 10000);
        return DbErr_NoError;
    case QEDecimalValue: {
        const DECIMAL decimal = read<DECIMAL>(source);
        part = low32(DecimalToInt64(&decimal));
        return DbErr_NoError;
    }
    case QEBooleanValue:
    case QEStringValue:
    case QEBlobValue:
    case QEPointerValue:
    case QEInterfacePtrValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}

} // namespace

extern "C" DbResult ConvertToDateTime(const void* source, uint32_t sourceType,
                                      DbDateTime* destination) {
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    switch (sourceType) {
    case QEDateValue:
    case QETimeValue:
    case QEDatetimeValue:
        *destination = read<DbDateTime>(source);
        return DbErr_NoError;
    default: {
        DbDateTime value = kFresh;
        const DbResult result = numberPart(source, sourceType, value.julianDay);
        if (result == DbErr_NoError)
            *destination = value;
        return result;
    }
    }
}

extern "C" DbResult ConvertToTime(const void* source, uint32_t sourceType,
                                  DbDateTime* destination) {
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    DbDateTime value = kFresh;
    switch (sourceType) {
    case QEDateValue:
        value.seconds = 0; // midnight
        break;
    case QETimeValue:
    case QEDatetimeValue:
        value = read<DbDateTime>(source);
        value.julianDay = DbDateTime_NoDate;
        break;
    default:
        if (const DbResult result = numberPart(source, sourceType, value.seconds);
            result != DbErr_NoError)
            return result;
        break;
    }
    *destination = value;
    return DbErr_NoError;
}
