// The release entry points: each hands back what one entry point gave, releasing everything it
// holds. Safe from any thread.
#include "catalogrecords.h"
#include "entrypoints.h"
#include "errorchain.h"
#include "heaprecords.h"
#include "logonuiinfo.h"
#include "serverfunctions.h"

#include "win/globalmem.h"

using namespace zxsqlite;

// The text has to come from malloc or its kin, since it goes to free. Null is allowed, as free
// ignores it.
DbResult DbFreeString(DbChar* text) {
    std::free(text);
    return DbErr_NoError;
}

DbResult DbFreeErrorInfo(DbErrorInfo* error) {
    freeErrorChain(error);
    return DbErr_NoError;
}

DbResult DbFreeLogonInfo(DbLogonInfo* logon) {
    releaseLogonInfo(logon);
    return DbErr_NoError;
}

DbResult DbFreeTableQualifiers(uint32_t count, DbTableQualifier** array) {
    releaseRecordArray<DbTableQualifier, releaseQualifierRecord>(count, array);
    return DbErr_NoError;
}

// Takes the count by pointer, unlike the other lists, and sets it to 0 afterwards so that it no
// longer counts released records. A null count is taken as 0.
DbResult DbFreeTableList(uint32_t* count, DbTableInfo** array) {
    releaseRecordArray<DbTableInfo, releaseTableRecord>(count ? *count : 0, array);
    if (count)
        *count = 0;
    return DbErr_NoError;
}

// For the single table of DbFetchTableInfoEx; the tables of a list go through DbFreeTableList
// together with their array.
DbResult DbFreeTableInfo(DbTableInfo* table) {
    releaseTableRecord(table);
    return DbErr_NoError;
}

DbResult DbFreeFieldList(uint32_t count, DbFieldInfo** array) {
    releaseRecordArray<DbFieldInfo, releaseFieldRecord>(count, array);
    return DbErr_NoError;
}

DbResult DbFreeIndexList(uint32_t count, DbIndexInfo** array) {
    releaseRecordArray<DbIndexInfo, releaseIndexRecord>(count, array);
    return DbErr_NoError;
}

DbResult DbFreeForeignKeyInfoList(uint32_t count, DbForeignKeyInfo** array) {
    releaseRecordArray<DbForeignKeyInfo, releaseForeignKeyRecord>(count, array);
    return DbErr_NoError;
}

DbResult DbFreeServerFunctionInfo(DbServerFunctionList* list) {
    releaseServerFunctionList(list);
    return DbErr_NoError;
}

DbResult DbFreeFieldValue(void* buffer) {
    std::free(buffer);
    return DbErr_NoError;
}

// GlobalFree returns null on success and the handle on failure, so a handle it cannot free gives
// DbErr_InvalidArgument.
DbResult DbFreeBlob(HGLOBAL blob) {
    return GlobalFree(blob) == nullptr ? DbErr_NoError : DbErr_InvalidArgument;
}
