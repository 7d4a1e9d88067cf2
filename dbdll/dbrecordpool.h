// DbRecordPool: reads the records of one open driver rowset ahead of the rowset that consumes
// them. The driver's worker fills it in its idle work, reading each record from the driver and
// asking the rowset's bound columns for their values; the rowset's thread takes the records one
// by one, in driver order. At most `capacity` records exist; they are reused through a free list.
// The pool belongs to its rowset, which deletes it after detaching it from the worker.
//
// Threads: fill, stop and restart run on the worker (stop and restart as requests, while the
// consumer waits for them); nextRecord runs on the consumer's thread. The list of ready records
// and the free list each have a lock of their own, never held together. The worker queues each
// record as soon as it is read, before its next driver read, and reads at most 100 records per
// fill, so that a request for the worker waits little and the consumer gets its first record
// after one read. The consumer takes every ready record in one locked step and hands each used
// record straight back; its values are left for the worker, which clears them as it reads the
// next record into them (what the worker allocated is freed on the worker). Each side wakes the
// other only when that one waits: the consumer, which first spins briefly on the ready records,
// is signalled when it waits for a record; the worker is woken when it found the pool full and
// a third of the capacity is free again (so that it refills in batches).
#ifndef ZXQE_DBDLL_DBRECORDPOOL_H
#define ZXQE_DBDLL_DBRECORDPOOL_H

#include "dbevent.h"
#include "dbintrusivequeue.h"
#include "dbrecordpoolcolumns.h"
#include "dbrecordpoolrecord.h"
#include "dbrefptr.h"
#include "qebase.h"

#include "win/criticalsection.h"
#include "zxdb_shared/zxdb_types.h"

#include <atomic>
#include <cstdint>

class DbBackgroundThread;
class DbDll;

class DbRecordPool final : public QEBase {
public:
    // The pool holds no free record and owns `capacity` records already.
    static constexpr HRESULT kPoolFull = S_FALSE;
    // nextRecord: the data has ended.
    static constexpr HRESULT kEndOfData = S_FALSE;
    // How long the consumer waits for a record before it looks at the pool again.
    static constexpr DWORD kRecordWaitMilliseconds = 1000;

    // Holds a reference on the session (which owns the errors the pool raises), on the driver
    // instance and on the worker that fills it; a capacity of 0 counts as 1.
    DbRecordPool(CQESession* session, DbDll& dbDll, DbRowsetHandle rowset,
                 const DbRecordPoolColumns& columnBindings, uint32_t capacity,
                 DbBackgroundThread& worker);
    // Deletes every record.
    ~DbRecordPool();

    // ---- Worker -----------------------------------------------------------------------------

    // The most records one fill reads.
    static constexpr uint32_t kMostRecordsPerFill = 100;

    // Reads up to kMostRecordsPerFill records, queueing each as it is read, fewer when a
    // request waits for the worker: S_OK; kPoolFull; a failure of a record's creation or of its
    // columns' reading.
    HRESULT fill() noexcept;
    // Ends the reading: every record goes back to the free list, emptied. 0.
    DbResult stop() noexcept;
    // stop, then the next fill reads again from the first record. 0.
    DbResult restart() noexcept;
    // Ends the reading for good: the worker will not fill the pool again.
    void abandon() noexcept;
    bool isFinished() const noexcept { return finished.load(std::memory_order_acquire); }

    // ---- Consumer ---------------------------------------------------------------------------

    // Hands the previous record back and takes the next one: S_OK with the record as the current
    // read record; kEndOfData; or the failure raised for the record that carries the driver's
    // failure (after it, the data ends).
    HRESULT nextRecord() noexcept;
    // The record of the last successful nextRecord.
    DbRecordPoolRecord* getReadRecord() const noexcept;

    DbBackgroundThread* getWorker() const noexcept { return worker.get(); }
    uint32_t getCapacity() const noexcept { return capacity; }
    // The records created so far (by the worker; any thread may look).
    uint32_t getAllocatedCount() const noexcept {
        return allocated.load(std::memory_order_relaxed);
    }

private:
    HRESULT takeWriteRecord() noexcept;
    // Reads the next record into the write record; endsReading tells that the reading has
    // ended with it (end of data, or the driver's failure, which the record then carries).
    HRESULT readOne(bool& endsReading) noexcept;
    // Without a spin of its own: nextRecord has spun on the ready records before.
    void waitForRecord(DWORD milliseconds) noexcept {
        recordEvent.wait(milliseconds, true, false);
    }
    void signalRecord() noexcept { recordEvent.set(); }
    // Queues the write record (if one is held) as ready and, with endsReading, ends the reading
    // in the same step; signals the consumer when it waits.
    void publish(bool endsReading) noexcept;
    // Consumer: hands the read record back to the free list, waking the worker when it found
    // the pool full and a third of the capacity is free.
    void returnReadRecord() noexcept;

    // The worker's own fields and those both only read; then the consumer's own, the ready
    // records and the free records, each group on cache lines of its own, so that neither
    // thread slows the other by writing next to what the other reads.
    alignas(64) DbRefPtr<DbDll> dbDll;
    DbRowsetHandle rowset;
    const DbRecordPoolColumns& columnBindings;
    uint32_t capacity;
    // The free records that wake a worker which found the pool full: a third of the capacity
    // (at least one).
    uint32_t wakeFreeCount;
    DbRefPtr<DbBackgroundThread> worker;
    const std::atomic<uint32_t>* pendingFlag;
    bool started = false;
    bool restarted = false;
    std::atomic<uint32_t> allocated{0};
    DbRecordPoolRecord* writeRecord = nullptr;
    // Free records taken from freeRecords.
    DbIntrusiveQueue<DbRecordPoolRecord> spareRecords;

    alignas(64) DbRecordPoolRecord* readRecord = nullptr;
    // The records taken from validRecords and not yet read.
    DbIntrusiveQueue<DbRecordPoolRecord> takenRecords;

    alignas(64) CRITICAL_SECTION validLock;
    DbIntrusiveQueue<DbRecordPoolRecord> validRecords;
    // The number of records in validRecords, written under validLock; the consumer looks at it
    // without the lock while it waits for a record.
    std::atomic<uint32_t> readyCount{0};
    std::atomic<bool> finished{false};
    // Under validLock: the consumer waits for the record event.
    bool consumerWaiting = false;
    DbEvent recordEvent;

    alignas(64) CRITICAL_SECTION freeLock;
    DbIntrusiveQueue<DbRecordPoolRecord> freeRecords;
    // Under freeLock: the worker found no free record with the pool full, and waits to be woken.
    bool fillerStarved = false;
};

#endif
