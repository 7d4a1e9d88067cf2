// Entry points of reading a rowset: its fields, bindings, records, bookmarks, counts and
// values.
#include "catalogrecords.h"
#include "entrypointguard.h"
#include "entrypoints.h"
#include "heaprecords.h"
#include "rowset.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <limits>

using namespace zxsqlite;

namespace {

// Undoes the shift of DbBindToField: column 0 is handed out as 1 and column 4 as 5, so a null
// binding stands for no column and is refused.
size_t columnOf(DbFieldBinding binding) {
    auto number = reinterpret_cast<uintptr_t>(binding);
    if (number == 0)
        fail(DbErr_InvalidArgument, u"The field binding is not valid.");
    return size_t(number - 1);
}

} // namespace

// Describes the result columns by name and type. The other parts of the CatalogColumn keep their
// defaults, and no table is given, as a column of a result need not come from one.
DbResult DbFetchRowsetFields(DbRowsetHandle handle, uint32_t* outCount, DbFieldInfo*** outArray,
                             DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outCount || !outArray)
            fail(DbErr_InvalidArgument, u"No place for the fields was given.");
        *outCount = 0;
        *outArray = nullptr;
        Rowset& rowset = Rowset::fromHandle(handle);
        OwnedList<DbFieldInfo, releaseFieldRecord> list;
        for (size_t i = 0; i < rowset.columnCount(); ++i) {
            CatalogColumn column;
            column.name = rowset.columnName(i);
            column.type = rowset.columnType(i);
            list.add(makeFieldRecord(column, nullptr));
        }
        *outArray = list.release(outCount);
        return DbErr_NoError;
    });
}

// The binding is a number carried in a pointer type and points to nothing, so it must not be
// dereferenced. It is one more than the column's index, which keeps the first column apart from
// null.
DbResult DbBindToField(DbRowsetHandle handle, const DbClientBinding* field,
                       DbFieldBinding* outBinding, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!field || !outBinding)
            fail(DbErr_InvalidArgument, u"No field or no place for its binding was given.");
        *outBinding = nullptr;
        size_t column = Rowset::fromHandle(handle).bindColumn(*field);
        *outBinding = reinterpret_cast<DbFieldBinding>(uintptr_t(column + 1));
        return DbErr_NoError;
    });
}

DbResult DbFreeFieldBinding(DbFieldBinding) {
    return DbErr_NoError; // a binding is the column's number
}

// The result of read is passed on as it is, so a code returned without a throw reaches the caller
// with no error chain.
DbResult DbReadRecord(DbRowsetHandle handle, uint32_t direction, DbBookmark bookmark,
                      const DbReadOptions*, DbErrorInfo** err) {
    return guardedCall(err, [&] { return Rowset::fromHandle(handle).read(direction, bookmark); });
}

// outBookmark is written after bookmark() has returned, so a failure leaves it as it was.
DbResult DbGetBookmark(DbRowsetHandle handle, DbBookmark* outBookmark, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outBookmark)
            fail(DbErr_InvalidArgument, u"No place for the bookmark was given.");
        *outBookmark = Rowset::fromHandle(handle).bookmark();
        return DbErr_NoError;
    });
}

DbResult DbFreeBookmark(DbBookmark) {
    return DbErr_NoError; // a bookmark is the record's number
}

DbResult DbGetNRecords(DbRowsetHandle handle, uint32_t, int32_t* outCount, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!outCount)
            fail(DbErr_InvalidArgument, u"No place for the count was given.");
        *outCount = 0;
        // The count is 64 bits wide and the output 32, so it is capped instead of wrapping:
        // 3000000000 is reported as 2147483647.
        int64_t count = Rowset::fromHandle(handle).count();
        *outCount = int32_t(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
        return DbErr_NoError;
    });
}

// The four outputs are checked before the rowset is touched. columnOf throws for a null binding
// before readValue starts, so the outputs are unchanged in that case.
DbResult DbReadFieldValue(DbRowsetHandle handle, DbFieldBinding column, uint32_t valueType,
                          uint32_t, void** ioBuffer, uint32_t bufferSize, uint16_t* outIsNull,
                          uint32_t* outValueType, uint32_t* outFlags, DbErrorInfo** err) {
    return guardedCall(err, [&] {
        if (!ioBuffer || !outIsNull || !outValueType || !outFlags)
            fail(DbErr_InvalidArgument, u"No place for the value was given.");
        Rowset::fromHandle(handle).readValue(
            columnOf(column), valueType,
            FieldValueOut{ioBuffer, bufferSize, outIsNull, outValueType, outFlags});
        return DbErr_NoError;
    });
}
