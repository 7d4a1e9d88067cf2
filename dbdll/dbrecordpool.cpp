#include "dbrecordpool.h"

#include "dbbackgroundthread.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbinrequestmark.h"
#include "dblockguard.h"
#include "qeassert.h"
#include "qeerrorraise.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <new>

namespace {

// Directions of DbReadRecord.
constexpr uint32_t kReadFirst = 1;
constexpr uint32_t kReadNext = 2;

} // namespace

DbRecordPool::DbRecordPool(CQESession* session, DbDll& instance, DbRowsetHandle rowsetHandle,
                           const DbRecordPoolColumns& bindings, uint32_t poolCapacity,
                           DbBackgroundThread& fillingWorker)
    : QEBase(session, true), dbDll(&instance), rowset(rowsetHandle), columnBindings(bindings),
      capacity(poolCapacity == 0 ? 1 : poolCapacity), worker(&fillingWorker),
      pendingFlag(&fillingWorker.getPendingFlag()) {
    InitializeCriticalSection(&validLock);
    InitializeCriticalSection(&freeLock);
}

DbRecordPool::~DbRecordPool() {
    while (DbRecordPoolRecord* record = validRecords.pop())
        delete record;
    while (DbRecordPoolRecord* record = freeRecords.pop())
        delete record;
    delete readRecord;
    delete writeRecord;
    DeleteCriticalSection(&freeLock);
    DeleteCriticalSection(&validLock);
}

void DbRecordPool::freeRecord(DbRecordPoolRecord* record) noexcept {
    DbLockGuard lock(freeLock);
    freeRecords.push(record);
}

HRESULT DbRecordPool::takeWriteRecord() noexcept {
    QE_ASSERT(writeRecord == NULL);
    {
        DbLockGuard lock(freeLock);
        if (!freeRecords.empty()) {
            writeRecord = freeRecords.pop();
            QE_ASSERT(writeRecord != NULL);
            return S_OK;
        }
    }
    if (allocated.load(std::memory_order_relaxed) >= capacity)
        return kPoolFull;
    try {
        writeRecord = new DbRecordPoolRecord(this, columnBindings.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    allocated.fetch_add(1, std::memory_order_relaxed);
    return S_OK;
}

HRESULT DbRecordPool::readOne(bool& endsReading) noexcept {
    endsReading = false;
    const HRESULT taken = takeWriteRecord();
    if (taken != S_OK)
        return taken;
    DbReadOptions options;
    InitDbReadOptions(&options);
    options.readFlag = !started && !restarted ? 1 : 0;
    DbErrorInfo* chain = nullptr;
    const DbResult code =
        dbDll->readRecord(rowset, started ? kReadNext : kReadFirst, nullptr, &options, &chain);
    if (code == DbErr_EndOfData) {
        ReleaseDbErrorInfo(chain);
        // The record holds nothing; it waits in the free list for the next reading.
        freeRecord(writeRecord);
        writeRecord = nullptr;
        endsReading = true;
        return S_OK;
    }
    started = true;
    if (code != DbErr_NoError) {
        writeRecord->setError(code, chain);
        endsReading = true;
        return S_OK;
    }
    const HRESULT hr = writeRecord->readColumns(columnBindings);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT DbRecordPool::fill() noexcept {
    // The reads are the driver calls of the worker itself.
    DbInRequestMark mark(dbDll.get());
    for (uint32_t count = 0; !isFinished() && count < kRecordsPerFill; ++count) {
        bool endsReading = false;
        const HRESULT hr = readOne(endsReading);
        if (hr == kPoolFull)
            return kPoolFull;
        if (writeRecord || endsReading) {
            // The record that carries a failure is queued before the end becomes visible, so
            // the consumer cannot take the end for all there is.
            {
                DbLockGuard lock(validLock);
                if (writeRecord)
                    validRecords.push(writeRecord);
                if (endsReading)
                    finished.store(true, std::memory_order_release);
            }
            writeRecord = nullptr;
            signalRecord();
        }
        if (isFinished())
            return S_OK;
        if (FAILED(hr))
            return hr;
        if (pendingFlag && pendingFlag->load(std::memory_order_relaxed) != 0)
            return S_OK;
    }
    return S_OK;
}

HRESULT DbRecordPool::nextRecord() noexcept {
    if (readRecord) {
        readRecord->clear();
        size_t freeCount = 0;
        {
            DbLockGuard lock(freeLock);
            freeRecords.push(readRecord);
            freeCount = freeRecords.size();
        }
        readRecord = nullptr;
        if (freeCount >= capacity / 3)
            worker->wake();
    }
    DbRecordPoolRecord* record = nullptr;
    {
        DbLockGuard lock(validLock);
        while (validRecords.empty() && !isFinished()) {
            recordEvent.reset();
            LeaveCriticalSection(&validLock);
            waitForRecord(kRecordWaitMilliseconds);
            EnterCriticalSection(&validLock);
        }
        record = validRecords.pop();
    }
    if (!record)
        return kEndOfData;
    readRecord = record;
    if (record->getErrorCode() != DbErr_NoError) {
        // The chain stays with the record.
        return SetQEDbError("recordpool", __LINE__, getQESession(), record->getErrorCode(),
                            record->getErrorInfo(), false);
    }
    return S_OK;
}

DbRecordPoolRecord* DbRecordPool::getReadRecord() const noexcept {
    QE_ASSERT(readRecord != NULL);
    return readRecord;
}

DbResult DbRecordPool::stop() noexcept {
    if (readRecord) {
        freeRecord(readRecord);
        readRecord = nullptr;
    }
    if (writeRecord) {
        freeRecord(writeRecord);
        writeRecord = nullptr;
    }
    DbIntrusiveQueue<DbRecordPoolRecord> taken;
    {
        DbLockGuard lock(validLock);
        taken.append(validRecords);
        finished.store(true, std::memory_order_release);
    }
    DbLockGuard lock(freeLock);
    freeRecords.append(taken);
    freeRecords.forEach([](DbRecordPoolRecord* record) {
        QE_ASSERT(record != NULL);
        record->clear();
    });
    return DbErr_NoError;
}

DbResult DbRecordPool::restart() noexcept {
    stop();
    started = false;
    restarted = true;
    finished.store(false, std::memory_order_release);
    return DbErr_NoError;
}

void DbRecordPool::abandon() noexcept {
    {
        DbLockGuard lock(validLock);
        finished.store(true, std::memory_order_release);
    }
    signalRecord();
}
