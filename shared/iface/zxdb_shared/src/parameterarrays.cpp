// The parallel parameter and value arrays built for a driver call.
#include "heap.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_dbvalue.h"

extern "C" void FreeDbParameterAndValueArrays(uint32_t count, DbParameter*** parameters,
                                              DbValue*** values) {
    DbParameter** noParameters = nullptr;
    DbValue** noValues = nullptr;
    DbParameter**& parameterArray = parameters != nullptr ? *parameters : noParameters;
    DbValue**& valueArray = values != nullptr ? *values : noValues;
    // Each array on its own: either may be missing.
    zxdb::heap::releaseRecordArray(parameterArray, count, FreeDbParameter);
    zxdb::heap::releaseRecordArray(valueArray, count, FreeDbValue);
}
