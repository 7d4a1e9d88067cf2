// Source buffers to double destinations.
#include "convertsource.h"
#include "dbassert.h"

#include "zxdb_shared/zxdb_dbconvert.h"

#include "nqlib/swcharstringconv.h"
#include "win/vardecimal.h"

extern "C" DbResult ConvertToDouble(const void* source, uint32_t sourceType, double* destination) {
    using namespace zxdb::convert;
    if (source == nullptr || destination == nullptr)
        return DbErr_InvalidArgument;
    // Whole numbers beyond 2^53 in magnitude may be rounded here, as a double has 53 bits of
    // precision.
    if (Wide whole = 0; wholeNumberOf(source, sourceType, whole)) {
        *destination = double(whole);
        return DbErr_NoError;
    }
    switch (textAsString(sourceType)) {
    case QENumberValue:
        *destination = read<double>(source);
        return DbErr_NoError;
    // A CY counts ten-thousandths: a stored 125000 gives 12.5.
    case QECurrencyValue:
        *destination = double(read<CY>(source).int64) / 10000.0;
        return DbErr_NoError;
    case QEStringValue: {
        // Parsing into a local leaves the destination untouched when the text does not read as a
        // number.
        double number = 0;
        if (!NQLib500::SWCharStringConv::toDouble(textOf(source), number))
            return DbErr_ConversionFailed;
        *destination = number;
        return DbErr_NoError;
    }
    case QEDecimalValue: {
        const DECIMAL decimal = read<DECIMAL>(source);
        // A decimal the platform cannot convert is stored as 0.0 and still counts as a success.
        double number = 0;
        *destination = SUCCEEDED(VarR8FromDec(&decimal, &number)) ? number : 0.0;
        return DbErr_NoError;
    }
    // A blob is an expected refusal and raises no report, unlike an unknown type.
    case QEBlobValue:
        return DbErr_ConversionFailed;
    default:
        ZXDB_REPORT("false", kSource);
        return DbErr_ConversionFailed;
    }
}
