// Source buffers to currency destinations (ten-thousandths). Values whose ten-thousandths leave
// 64 bits do not convert.
#include "convertsource.h"
#include "dbassert.h"

#include "zxdb_shared/zxdb_dbconvert.h"

#include "win/vardecimal.h"

#include <cmath>

namespace {

// The platform's answer for currency: its value, zero for text or a decimal it cannot read, a
// failure for a value beyond the currency range.
DbResult fromPlatform(HRESULT hr, const CY& value, CY* destination) {
    if (hr == DISP_E_OVERFLOW)
        return DbErr_ConversionFailed;
    destination->int64 = SUCCEEDED(hr) ? value.int64 : 0;
    return DbErr_NoError;
}

} // namespace

extern "C" DbResult ConvertToCurrency(const void* source, uint32_t sourceType, CY* destination) {
    using namespace zxdb::convert;
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    if (Wide whole = 0; wholeNumberOf(source, sourceType, whole)) {
        const Wide tenThousandths = whole * 10000;
        if (!fitsInt64(tenThousandths))
            return DbErr_ConversionFailed;
        destination->int64 = int64_t(tenThousandths);
        return DbErr_NoError;
    }
    switch (textAsString(sourceType)) {
    case QENumberValue: {
        const double tenThousandths = std::floor(read<double>(source) * 10000 + 0.5);
        // -2^63 is the least currency value; 2^63 is the first beyond it. NaN fails too.
        if (!(tenThousandths >= -9223372036854775808.0 && tenThousandths < 9223372036854775808.0))
            return DbErr_ConversionFailed;
        destination->int64 = int64_t(tenThousandths);
        return DbErr_NoError;
    }
    case QECurrencyValue:
        *destination = read<CY>(source);
        return DbErr_NoError;
    case QEStringValue: {
        CY value{};
        const HRESULT hr = VarCyFromStr(static_cast<const DbChar*>(source), 0, 0, &value);
        return fromPlatform(hr, value, destination);
    }
    case QEDecimalValue: {
        const DECIMAL decimal = read<DECIMAL>(source);
        CY value{};
        return fromPlatform(VarCyFromDec(&decimal, &value), value, destination);
    }
    case QEBlobValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}
