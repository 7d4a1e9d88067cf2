#include "dbrecordpool.h"

#include "dbbackgroundthread.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbinrequestmark.h"
#include "dblockguard.h"
#include "dbspinwait.h"
#include "qeassert.h"
#include "qeerrorraise.h"

#include "zxdb_shared/zxdb_dbapi.h"

#include <new>
#include <utility>

namespace {

// Directions of DbReadRecord.
constexpr uint32_t kReadFirst = 1;
constexpr uint32_t kReadNext = 2;

} // namespace

DbRecordPool::DbRecordPool(CQESession* session, DbDll& instance, DbRowsetHandle rowsetHandle,
                           const DbRecordPoolColumns& bindings, uint32_t poolCapacity,
                           DbBackgroundThread& fillingWorker)
    : QEBase(session, true), dbDll(&instance), rowset(rowsetHandle), columnBindings(bindings),
      capacity(poolCapacity == 0 ? 1 : poolCapacity),
      wakeFreeCount(capacity / 3 == 0 ? 1 : capacity / 3), worker(&fillingWorker),
      pendingFlag(&fillingWorker.getPendingFlag()) {
    InitializeCriticalSection(&validLock);
    InitializeCriticalSection(&freeLock);
}

DbRecordPool::~DbRecordPool() {
    for (DbIntrusiveQueue<DbRecordPoolRecord>* queue :
         {&validRecords, &freeRecords, &takenRecords, &spareRecords}) {
        while (DbRecordPoolRecord* record = queue->pop())
            delete record;
    }
    delete readRecord;
    delete writeRecord;
    DeleteCriticalSection(&freeLock);
    DeleteCriticalSection(&validLock);
}

HRESULT DbRecordPool::takeWriteRecord() noexcept {
    QE_ASSERT(writeRecord == NULL);
    if (spareRecords.empty()) {
        DbLockGuard lock(freeLock);
        spareRecords.append(freeRecords);
        if (spareRecords.empty() && allocated.load(std::memory_order_relaxed) >= capacity) {
            // Noted under the lock the consumer hands records back under: its next hand-back
            // wakes the worker.
            fillerStarved = true;
            return kPoolFull;
        }
    }
    if (!spareRecords.empty()) {
        writeRecord = spareRecords.pop();
        return S_OK;
    }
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
        // The record carries nothing; it waits with the spare ones for the next reading.
        spareRecords.push(writeRecord);
        writeRecord = nullptr;
        endsReading = true;
        return S_OK;
    }
    if (!started)
        started = true;
    if (code != DbErr_NoError) {
        writeRecord->clear();
        writeRecord->setError(code, chain);
        endsReading = true;
        return S_OK;
    }
    if (writeRecord->getErrorCode() != DbErr_NoError)
        writeRecord->setError(DbErr_NoError, nullptr);
    const HRESULT hr = writeRecord->readColumns(columnBindings);
    return FAILED(hr) ? hr : S_OK;
}

void DbRecordPool::publish(bool endsReading) noexcept {
    DbRecordPoolRecord* record = std::exchange(writeRecord, nullptr);
    bool wakeConsumer = false;
    {
        // The record that carries a failure is queued in the same step as the end becomes
        // visible, so the consumer cannot take the end for all there is.
        DbLockGuard lock(validLock);
        if (record) {
            validRecords.push(record);
            readyCount.store(uint32_t(validRecords.size()), std::memory_order_release);
        }
        if (endsReading)
            finished.store(true, std::memory_order_release);
        wakeConsumer = consumerWaiting;
        consumerWaiting = false;
    }
    if (wakeConsumer)
        signalRecord();
}

HRESULT DbRecordPool::fill() noexcept {
    // The reads are the driver calls of the worker itself.
    DbInRequestMark mark(dbDll.get());
    for (uint32_t count = 0; !isFinished() && count < kMostRecordsPerFill; ++count) {
        bool endsReading = false;
        const HRESULT hr = readOne(endsReading);
        if (hr == kPoolFull)
            return kPoolFull;
        // Queued before the next read: the consumer may take it while the driver reads on.
        publish(endsReading);
        if (endsReading)
            return S_OK;
        if (FAILED(hr))
            return hr;
        if (pendingFlag && pendingFlag->load(std::memory_order_relaxed) != 0)
            break;
    }
    return S_OK;
}

void DbRecordPool::returnReadRecord() noexcept {
    // Its values are left for the worker, which clears them as it reads the next record into
    // them: what the worker allocated is freed on the worker.
    DbRecordPoolRecord* record = std::exchange(readRecord, nullptr);
    bool wakeFiller = false;
    {
        DbLockGuard lock(freeLock);
        freeRecords.push(record);
        if (fillerStarved && freeRecords.size() >= wakeFreeCount) {
            wakeFiller = true;
            fillerStarved = false;
        }
    }
    if (wakeFiller)
        worker->wake();
}

HRESULT DbRecordPool::nextRecord() noexcept {
    if (readRecord)
        returnReadRecord();
    if (takenRecords.empty()) {
        // The worker queues its records one by one, each soon after the last: a short look
        // usually sees the next one come without either side going through the record event.
        if (readyCount.load(std::memory_order_acquire) == 0 && !isFinished())
            DbSpinUntil([this] {
                return readyCount.load(std::memory_order_acquire) != 0 || isFinished();
            });
        DbLockGuard lock(validLock);
        while (validRecords.empty() && !isFinished()) {
            // The event is reset and the wait noted under the lock the worker queues records
            // under: a record queued from now on signals it.
            consumerWaiting = true;
            recordEvent.reset();
            LeaveCriticalSection(&validLock);
            waitForRecord(kRecordWaitMilliseconds);
            EnterCriticalSection(&validLock);
        }
        consumerWaiting = false;
        takenRecords.append(validRecords);
        readyCount.store(0, std::memory_order_relaxed);
    }
    DbRecordPoolRecord* record = takenRecords.pop();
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
    // The consumer waits for this request: its own lists are safe to take here.
    DbIntrusiveQueue<DbRecordPoolRecord> taken;
    for (DbRecordPoolRecord** record : {&readRecord, &writeRecord}) {
        if (*record)
            taken.push(*record);
        *record = nullptr;
    }
    taken.append(takenRecords);
    taken.append(spareRecords);
    {
        DbLockGuard lock(validLock);
        taken.append(validRecords);
        readyCount.store(0, std::memory_order_relaxed);
        finished.store(true, std::memory_order_release);
    }
    DbLockGuard lock(freeLock);
    freeRecords.append(taken);
    freeRecords.forEach([](DbRecordPoolRecord* record) {
        QE_ASSERT(record != NULL);
        record->clear();
    });
    fillerStarved = false;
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
