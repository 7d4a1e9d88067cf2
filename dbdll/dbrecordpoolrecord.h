// DbRecordPoolRecord: one record read ahead by a record pool: a value per bound column, in
// binding order, and the driver's failure when the read failed. A record is in exactly one place
// at a time: the pool's free list, its list of records ready for the consumer, or held as the
// pool's current read or write record.
#ifndef ZXQE_DBDLL_DBRECORDPOOLRECORD_H
#define ZXQE_DBDLL_DBRECORDPOOLRECORD_H

#include "dbrecordpoolcolumns.h"

#include "win/oaidl.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstddef>
#include <vector>

class DbRecordPool;

class DbRecordPoolRecord {
public:
    // Result of readColumns when a column could not give its value.
    static constexpr HRESULT kColumnMissing = S_FALSE;

    // One empty value per column.
    DbRecordPoolRecord(DbRecordPool* pool, size_t nColumns);
    ~DbRecordPoolRecord();
    DbRecordPoolRecord(const DbRecordPoolRecord&) = delete;
    DbRecordPoolRecord& operator=(const DbRecordPoolRecord&) = delete;

    // Empties every value and forgets the failure.
    void clear() noexcept;
    // Fetches each column's current value in place of the value there: S_OK; kColumnMissing
    // when a fetch failed (that value and the later ones are left empty); E_UNEXPECTED when the
    // bindings do not match the values.
    HRESULT readColumns(const DbRecordPoolColumns& columnBindings) noexcept;
    // Keeps the driver's failure and its error chain (taken over).
    void setError(DbResult code, DbErrorInfo* chain) noexcept;

    DbRecordPool* getPool() const noexcept { return pool; }
    const std::vector<VARIANT>& getColumnValues() const noexcept { return columnValues; }
    // The consumer may exchange the values for others of its own, which the worker clears
    // when it reads the next record into the record.
    std::vector<VARIANT>& getColumnValues() noexcept { return columnValues; }
    DbResult getErrorCode() const noexcept { return errorCode; }
    DbErrorInfo* getErrorInfo() const noexcept { return errorInfo; }

private:
    void clearValuesFrom(size_t first) noexcept;

    template <class T>
    friend class DbIntrusiveQueue;

    DbRecordPool* pool;
    std::vector<VARIANT> columnValues;
    DbResult errorCode = DbErr_NoError;
    DbErrorInfo* errorInfo = nullptr;
    DbRecordPoolRecord* next = nullptr;
};

#endif
