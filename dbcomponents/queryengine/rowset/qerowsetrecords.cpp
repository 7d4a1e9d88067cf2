// CQERowset: reading records (from the record cache or the driver), the values of the current
// record, and bookmarks.
#include "qerowset.h"

#include "convertcolumnvalue.h"
#include "dbdll.h"
#include "dberrorinfo.h"
#include "dbrecordpool.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qelogging.h"
#include "qequeryinfo.h"
#include "qerowsetcolumn.h"
#include "qerowsets.h"
#include "vtconvert.h"

#include "win/oleauto.h"
#include "win/vardate.h"
#include "zxdb_shared/zxdb_datehelpers.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <cmath>
#include <cstring>

namespace {

// Moves a driver rowset from record to record and hands out the current record's values and
// bookmarks. readFirstRecord and readLastRecord restart and bind the columns where needed, then
// read through readNextRecord, which serves cached records when it can and otherwise falls to
// _readNextRecord, the step that asks the driver or the record pool and fills the cache. The
// shared state is position with startCachingPosition, numRecordsCached and recordSetFullyCached,
// which must change in step. invalidateRecord has to run before another record's values are taken,
// and columns must be bound before values are read.
constexpr uint32_t kValueBufferSize = 1024;
// Half a second in days: taken off before the conversion, so that it truncates the seconds.
constexpr double kHalfSecond = 5.787037037e-6;

// Runs readColumnValues on the driver's thread.
uint32_t readColumnValuesOnDriverThread(uint64_t rowset) {
    // The callback carries one integer, so the rowset's address travels in it and a failed HRESULT
    // is reduced to a nonzero answer.
    return SUCCEEDED(reinterpret_cast<CQERowset*>(rowset)->readColumnValues()) ? 0 : 11;
}

} // namespace

// Call this once after each successful driver read. From a numbered record the step is added, so 4
// with step -1 becomes 3. From past the end the step is ignored: with 10 records counted, position
// becomes 10 and not 9.
void CQERowset::advancePosition(int32_t step) {
    if (position != ROW_POS_PAST_END) {
        position += step;
        return;
    }
    // The last record read from past the end: its number is the driver's count of records.
    // A driver that cannot count leaves a number past any real one, so that the reads before
    // it keep moving backward until the driver reports the start.
    int32_t count = 0;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->getNRecords(dllRowsetHandle, 0, &count, &chain);
    ReleaseDbErrorInfo(chain);
    position = (result == 0 && count > 0) ? count : kUnknownLastPosition;
}

// ---- Record reads ---------------------------------------------------------------------------

HRESULT CQERowset::readFirstRecord() {
    // S_FALSE means there is no first record to stand on. A rowset already on record 1 is left
    // alone, and one standing anywhere but before the first is restarted first. That restart can
    // itself find that a lookup has no rows, so lookupFoundNoRows is tested again after it.
    trace("Beginning CQERowset::readFirstRecord");
    if (lookupFoundNoRows) {
        firstReadPending = false;
        return S_FALSE;
    }
    if (position == 1) {
        firstReadPending = false;
        return S_OK;
    }
    if (position != ROW_POS_BEFORE_FIRST) {
        const HRESULT hr = restart(true);
        if (FAILED(hr))
            return hr;
        if (lookupFoundNoRows) {
            firstReadPending = false;
            return S_FALSE;
        }
    }
    // A rowset that is not open reports success without reading, and firstReadPending keeps its
    // value, unlike on the other successful ways out.
    if (!isOpen())
        return S_OK;
    if (!validColumnBindings) {
        const HRESULT hr = bindColumns();
        if (FAILED(hr))
            return hr;
    }
    firstReadPending = false;
    // The restart may already have left the rowset on record 1, and a schema-only rowset needs its
    // columns bound but no record read.
    if (position != 1 && !forSchemaOnly) {
        CQERowsetBase* parent = parentRowset ? dynamic_cast<CQERowsetBase*>(parentRowset) : nullptr;
        if (usesBatchLookup() && parent && parent->hasMoreLookupBatches(nBatchesCompleted)) {
            // The whole batch goes into the cache; MoveFirst's batch step reads from there.
            trace("CQERowset::readFirstRecord - read all records for current batch",
                  kTraceDetailLevel);
            traceState();
            HRESULT hr = S_OK;
            // The loop stops only at S_FALSE or a failure, so this branch never returns S_OK, even
            // when it has cached records.
            while (hr == S_OK)
                hr = _readNextRecord(true);
            return hr;
        }
        const HRESULT hr = readNextRecord(true);
        if (hr != S_OK)
            return hr;
    }
    trace("Finishing CQERowset::readFirstRecord");
    return S_OK;
}

HRESULT CQERowset::readLastRecord() {
    if (lookupFoundNoRows)
        return S_FALSE;
    // Reading backward from past the end is what makes _readNextRecord ask the driver for its last
    // record, so any other position needs a restart first.
    if (position != ROW_POS_PAST_END) {
        const HRESULT hr = restart(false);
        if (FAILED(hr))
            return hr;
        if (lookupFoundNoRows)
            return S_FALSE;
    }
    if (!validColumnBindings) {
        const HRESULT hr = bindColumns();
        if (FAILED(hr))
            return hr;
    }
    const HRESULT hr = readNextRecord(false);
    // Only failures are passed on; S_FALSE from the read becomes S_OK here. If the read found no
    // record at all, lookupFoundNoRows is now set and the next call returns S_FALSE at once.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CQERowset::readNextRecord(bool moveForward) {
    trace("Beginning CQERowset::readNextRecord");
    // The cache can serve a read in two cases: the whole record set is in it, or this is a batch
    // lookup child that has cached at least one record. The second kind may still have to go on to
    // the driver when the cached part runs out.
    if (!recordSetFullyCached && (!usesBatchLookup() || numRecordsCached <= 0))
        return _readNextRecord(moveForward);
    trace("CQERowset::readNextRecord from cache if possible", kTraceDetailLevel);
    traceState();
    // A batch child looks for the parent's current value through its index of the cache.
    const bool linked = moveForward && usesBatchLookup() && !preparingBatchLookupValues &&
                        parentRowset && batchLinkRangeInfo;
    for (;;) {
        int64_t linkedIndex = 0;
        // Whole-number link values found by number are the records the test would match.
        bool matchedByIndex = false;
        if (linked && nextLinkedRecord(currentRecordIndex(), linkedIndex)) {
            // linkedIndex counts from 1 within the cache, and position is set one short of it so
            // that the common step below lands on it. With startCachingPosition 11 and linkedIndex
            // 5, position becomes 14 and next is 15. When no linked record is given, the step is
            // the ordinary one and the link test further down decides.
            position = int32_t(linkedIndex - 1 + startCachingPosition - 1);
            matchedByIndex = linkIndex.integral;
        }
        const int32_t next = moveForward ? position + 1 : position - 1;
        // From here nextIndex is the place in the cache and next is the record number; both are
        // needed, as a batch child's cache need not start at record 1. An index outside 1 to
        // numRecordsCached ends the cached read.
        const int64_t nextIndex = recordIndexOf(next);
        if (numRecordsCached == 0 || nextIndex < 1 || nextIndex > numRecordsCached ||
            (usesBatchLookup() && !batchLinkRangeInfo && parentRowset))
            break;
        invalidateRecord();
        position = next;
        for (CQERowsetColumn* column : rowsetColumns) {
            ValueByPosition* entry = column->valueAtPosition(uint32_t(nextIndex));
            if (!entry)
                return raise(E_UNEXPECTED, 0, __LINE__);
            // Null flags are set for every column, while the value is copied only for columns that
            // deliver through a client buffer; the others get theirs later in fetchColumnValue.
            column->setNullFlag(entry->isNull);
            if (column->usesClientBufferValue())
                column->copyToClientBuffer(entry);
        }
        bool keep = true;
        if (localRangeInfo && queryInfo && queryInfo->getEvaluateSelectionLocally()) {
            const HRESULT hr = recordMatchesLocalSelection(localRangeInfo, keep);
            if (FAILED(hr))
                return hr;
        }
        // A batch child must pass two tests: its local selection and the link to the parent's
        // current record. The link test is left out while batch lookup values are prepared,
        // without a parent, and when the index has already matched the record by whole number. A
        // rejected record sends the loop on to the next one.
        if (usesBatchLookup()) {
            if (!keep)
                continue;
            if (!preparingBatchLookupValues && parentRowset && !matchedByIndex) {
                if (!batchLinkRangeInfo)
                    continue;
                const HRESULT hr = recordMatchesRangeInfo(batchLinkRangeInfo, keep);
                if (FAILED(hr))
                    return hr;
                if (!keep)
                    continue;
            }
        }
        if (keep) {
            if (IsLoggingLevelEnabled(kTraceDetailLevel))
                trace("Finishing CQERowset::readNextRecord <keepRecord=1>", kTraceDetailLevel);
            return S_OK;
        }
    }
    // Only a batch child with link information and an incomplete cache goes on to the driver. For
    // the rest the cache is the whole answer, so the columns turn null and S_FALSE is returned.
    if (!usesBatchLookup() || recordSetFullyCached || (!batchLinkRangeInfo && parentRowset)) {
        position = ROW_POS_PAST_END;
        for (CQERowsetColumn* column : rowsetColumns)
            column->setNullFlag(true);
        trace("CQERowset::readNextRecord reachs end of the cache, return null record",
              kTraceDetailLevel);
        return S_FALSE;
    }
    trace("CQERowset::readNextRecord reachs end of the cache and will try reading from database",
          kTraceDetailLevel);
    return _readNextRecord(moveForward);
}

// Reads until a record passes the local selection or the source runs out. S_OK leaves that record
// current; S_FALSE leaves none.
HRESULT CQERowset::_readNextRecord(bool moveForward) {
    trace("Beginning CQERowset::_readNextRecord");
    if (moveForward ? isEOF() : isBOF())
        return S_FALSE;
    // Without a parent, a batch lookup rowset keeps no values from earlier calls. After the
    // clearing, the next record stored sets startCachingPosition to its own position, so record 7
    // is again the first in the cache.
    if (usesBatchLookup() && !preparingBatchLookupValues && !parentRowset)
        clearCachedValues();
    // Read options, and the client-buffer arrays built once per call.
    DbReadOptions options;
    InitDbReadOptions(&options);
    std::vector<DbFieldBinding> bindings;
    std::vector<uint32_t> valueTypes;
    std::vector<uint32_t> fieldSizes;
    std::vector<uint16_t> nullFlags;
    std::vector<uint32_t> returnedTypes;
    std::vector<uint32_t> valueFlags;
    if (useClientBuffers) {
        const size_t n = rowsetColumns.size();
        bindings.reserve(n);
        for (CQERowsetColumn* column : rowsetColumns) {
            bindings.push_back(reinterpret_cast<DbFieldBinding>(column->getBindingHandle()));
            valueTypes.push_back(uint32_t(column->getValueType()));
            fieldSizes.push_back(uint32_t(column->getFieldSize()));
        }
    }
    bool firstRead = true;
    DbResult result = 0;
    for (;;) {
        invalidateRecord();
        // Anything but S_OK from the pool leaves at once, because takePooledRecord has already set
        // position for the end of data; the end handling below the loop is for driver reads.
        if (recordPool) {
            const HRESULT hr = takePooledRecord();
            if (hr != S_OK)
                return hr;
        } else {
            // The direction must be chosen before position is moved for appending below. A new
            // batch starts with DbRead_First although its records are numbered on from those
            // already cached.
            uint32_t direction = 0;
            if (moveForward)
                direction = position <= 0 ? DbRead_First : DbRead_Next;
            else
                direction = position == ROW_POS_PAST_END ? DbRead_Last : DbRead_Previous;
            options.readFlag = (!moveForward && position == ROW_POS_PAST_END) ? 0 : 1;
            // New records must go behind the cached ones and not over them. With
            // startCachingPosition 1, 20 records cached and position 8, position becomes 20, so
            // the record read next is stored as number 21.
            if (usesBatchLookup() && currentRecordIndex() < numRecordsCached) {
                position = int32_t(startCachingPosition + numRecordsCached - 1);
                trace("CQERowset::_readNextRecord - Appends next batch of values to cache",
                      kTraceDetailLevel);
                traceState();
            }
            const int32_t step = moveForward ? 1 : -1;
            DbErrorInfo* chain = nullptr;
            if (useClientBuffers) {
                // From the second pass on, the buffers still hold the record just rejected by the
                // selection, and a shorter value would leave the tail of the old one behind it.
                if (!firstRead)
                    for (CQERowsetColumn* column : rowsetColumns)
                        if (column->usesClientBufferValue() && column->getClientBuffer())
                            std::memset(column->getClientBuffer(), 0,
                                        column->getClientBufferSize());
                // The result arrays are reset for each read, so that no null flag or type of a
                // rejected record carries over to the next.
                nullFlags.assign(rowsetColumns.size(), 0);
                returnedTypes.assign(rowsetColumns.size(), QEUnknownValue);
                valueFlags.assign(rowsetColumns.size(), DbValue_DoNotFreeBuffer);
                result = dbDll->readRecordEx(dllRowsetHandle, direction, nullptr, &options,
                                             uint32_t(rowsetColumns.size()), bindings.data(),
                                             valueTypes.data(), fieldSizes.data(), nullFlags.data(),
                                             returnedTypes.data(), valueFlags.data(), &chain);
                if (result == 0) {
                    advancePosition(step);
                    for (size_t i = 0; i < rowsetColumns.size(); ++i) {
                        CQERowsetColumn* column = rowsetColumns[i];
                        if (!column->usesClientBufferValue())
                            continue;
                        column->setNullFlag(nullFlags[i] != 0);
                        column->setClientBufferType(QEValueTypeEnum(returnedTypes[i]));
                    }
                }
            } else {
                result = dbDll->readRecord(dllRowsetHandle, direction, nullptr, &options, &chain);
                if (result == 0)
                    advancePosition(step);
            }
            firstRead = false;
            // Running out of records is not an error: the loop ends and the code after it sets
            // position and the cache state.
            if (result == DbErr_EndOfData) {
                ReleaseDbErrorInfo(chain);
                break;
            }
            if (result != 0)
                return raiseDriver(result, chain, __LINE__);
        }
        // A lookup child keeps the values of the records it reads, up to its limit (a pooled
        // record's values are kept as they are taken).
        if (maxRecordsToCache > 0 && !recordPool) {
            if (usesBatchLookup() && numRecordsCached == 0 && position > 0)
                startCachingPosition = position;
            const int64_t index = currentRecordIndex();
            // One record over the limit turns caching off. With a limit of 100, record 101 sets
            // maxRecordsToCache to 0, and the test at the end of data then fails, so a partial
            // cache is not taken for the full set.
            if (index > int64_t(maxRecordsToCache)) {
                maxRecordsToCache = 0;
            } else if (index > 0) {
                for (CQERowsetColumn* column : rowsetColumns) {
                    const HRESULT hr = column->storeValueAtPosition(uint32_t(index));
                    if (FAILED(hr))
                        return hr;
                }
                // Only batch rowsets count records as they are stored, since they read from an
                // unfinished cache. The others get numRecordsCached when the end of data is
                // reached.
                if (usesBatchLookup() && position >= startCachingPosition)
                    ++numRecordsCached;
                trace("CQERowset::_readNextRecord - read next record from dbdll and save to cache",
                      kTraceDetailLevel);
                traceState();
            }
        }
        if (!recordPool && (dbDll->needsMarshalling() || fetchValuesSequentially)) {
            const HRESULT hr = readColumnValues();
            if (FAILED(hr))
                return hr;
        }
        // The selection is tested after the record is stored, so a rejected record still takes its
        // place and cache indexes stay in line with record numbers. readNextRecord applies the
        // same test when it reads from the cache.
        bool keep = true;
        if (localRangeInfo && queryInfo && queryInfo->getEvaluateSelectionLocally()) {
            const HRESULT hr = recordMatchesLocalSelection(localRangeInfo, keep);
            if (FAILED(hr))
                return hr;
        }
        if (keep) {
            trace("Finishing CQERowset::_readNextRecord");
            return S_OK;
        }
    }
    // No more records.
    for (CQERowsetColumn* column : rowsetColumns)
        column->setNullFlag(true);
    // If a backward read finds nothing while position is still past the end, not one record was
    // read, so the set is empty.
    if (!moveForward) {
        if (position == ROW_POS_PAST_END)
            lookupFoundNoRows = true;
        position = ROW_POS_BEFORE_FIRST;
    } else if (position != ROW_POS_BEFORE_FIRST) {
        // The last record read gives the size of the set: 12 records under a limit of 100 give
        // index 12, and the cache is marked complete with 12. An empty later batch also comes
        // here, because position was moved to the last cached record before the read.
        const int64_t index = currentRecordIndex();
        if (index >= 0 && index <= int64_t(maxRecordsToCache)) {
            recordSetFullyCached = true;
            numRecordsCached = int32_t(index);
        }
        position = ROW_POS_PAST_END;
    } else {
        // The very first forward read found nothing. For batch lookups and command text, the empty
        // result is kept as a complete cache of zero records, which restartFromCache can reuse.
        lookupFoundNoRows = true;
        if (usesBatchLookup() ||
            (queryInfo && queryInfo->getQueryType() == QueryType_CommandText)) {
            recordSetFullyCached = true;
            numRecordsCached = 0;
        }
        position = ROW_POS_PAST_END;
    }
    trace("Finishing CQERowset::_readNextRecord <no more records>");
    return S_FALSE;
}

// Makes the pool's next record current, moving forward only. The record's values must match
// rowsetColumns in number and order, as they are paired by index.
HRESULT CQERowset::takePooledRecord() {
    HRESULT hr = recordPool->nextRecord();
    if (FAILED(hr))
        return hr;
    if (hr == DbRecordPool::kEndOfData) {
        if (position == ROW_POS_BEFORE_FIRST)
            lookupFoundNoRows = true;
        position = ROW_POS_PAST_END;
        return S_FALSE;
    }
    std::vector<VARIANT>& values = recordPool->getReadRecord()->getColumnValues();
    if (values.size() != rowsetColumns.size())
        return raise(E_UNEXPECTED, 0, __LINE__);
    ++position;
    // Past the limit the values are no longer kept by position, and this record and those after it
    // are exchanged into the columns instead.
    if (maxRecordsToCache > 0 && uint32_t(position) > maxRecordsToCache)
        maxRecordsToCache = 0;
    const bool keep = maxRecordsToCache > 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!keep) {
            // The previous value goes back with the record: the worker, which made it, frees
            // it as it reads the next record into the record.
            rowsetColumns[i]->exchangeCurrentValue(values[i]);
            continue;
        }
        hr = rowsetColumns[i]->setValueAtPosition(uint32_t(position), &values[i]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CQERowset::readColumnValues() {
    // The rowset must stand on a real record with its columns bound.
    QE_ASSERT(position > 0 && validColumnBindings && !useNullRecord);
    if (!dbDll->needsMarshalling()) {
        for (CQERowsetColumn* column : rowsetColumns) {
            if (column->usesClientBufferValue() || column->isValueRead())
                continue;
            // Columns nobody has asked for are skipped to save driver calls, except in sequential
            // fetching, where each column not yet read is taken in turn.
            if (!column->isValueRequested() && !fetchValuesSequentially)
                continue;
            const HRESULT hr = column->readValue();
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    // One trip to the driver's thread reads every wanted value of the record.
    uint32_t answer = 0;
    DbErrorInfo* chain = nullptr;
    // The callback runs this same method again on the driver's thread. needsMarshalling must be
    // false there, so that the second run takes the direct path above instead of marshalling once
    // more.
    dbDll->marshalCallback(readColumnValuesOnDriverThread, reinterpret_cast<uint64_t>(this),
                           &answer, &chain);
    ReleaseDbErrorInfo(chain);
    return S_OK;
}

void CQERowset::clearCachedValues() {
    trace("Beginning CQERowset::clearCachedValues");
    traceState();
    // The stored values and the counters describing them must go together. If numRecordsCached
    // stayed above zero, readNextRecord would look for entries that are gone and raise
    // E_UNEXPECTED.
    for (CQERowsetColumn* column : rowsetColumns)
        column->clearValuesByPosition();
    recordSetFullyCached = false;
    numRecordsCached = 0;
    startCachingPosition = 1;
    nBatchesCompleted = 0;
    lookupValuesSeen.clear();
    cachingLookupBatches = true;
    clearLinkIndex();
    // The children of a driver rowset are driver rowsets.
    for (size_t i = 0; childRowsets && i < childRowsets->size(); ++i)
        if (auto* child = dynamic_cast<CQERowset*>(childRowsets->at(i)))
            child->clearCachedValues();
    trace("Finishing CQERowset::clearCachedValues");
}

// Rewinds without a driver call, which works only if every record is cached. Otherwise nothing
// changes and reused tells the caller to restart in another way.
HRESULT CQERowset::restartFromCache(bool& reused) {
    reused = recordSetFullyCached;
    if (reused) {
        position = ROW_POS_BEFORE_FIRST;
        invalidateRecord();
    }
    return S_OK;
}

void CQERowset::markColumnsRead(bool read) {
    for (CQERowsetColumn* column : rowsetColumns)
        column->setValueRead(read);
}

void CQERowset::clearColumnValues() {
    for (CQERowsetColumn* column : rowsetColumns) {
        if (column->usesClientBufferValue() && column->getClientBuffer())
            std::memset(column->getClientBuffer(), 0, column->getClientBufferSize());
        column->setNullFlag(true);
    }
}

// Drops what belongs to the record being left. With a record pool the column values stay, because
// takePooledRecord still has to hand them back in exchange for the new ones. Resetting the
// bookmark number makes the next getBookmark ask the driver again.
void CQERowset::invalidateRecord() {
    if (!preparingBatchLookupValues)
        invalidateChildRowsets();
    if (!recordPool)
        clearColumnCaches();
    currentBookmarkInUse = -1;
}

// ---- Values ---------------------------------------------------------------------------------

HRESULT CQERowset::dateToSystemTime(double date, SYSTEMTIME& systemTime) {
    // VariantTimeToSystemTime rounds to whole seconds, so the milliseconds are worked out
    // separately. For 10:00:00.750 the shifted time is 10:00:00.250, which gives second 0, and the
    // fraction then supplies 750.
    if (!VariantTimeToSystemTime(date - kHalfSecond, &systemTime))
        return E_INVALIDARG;
    double whole = 0;
    double fraction = std::modf(date, &whole);
    // In a negative date the fraction still counts forward from midnight: -1.25 means 6:00 and not
    // 18:00, so only its size matters.
    if (fraction < 0)
        fraction = -fraction;
    double part = std::modf(fraction * 24, &whole);
    part = std::modf(part * 60, &whole);
    part = std::modf(part * 60, &whole);
    const double milliseconds = part * 1000 + 0.5;
    if (milliseconds >= 1 && milliseconds <= 999) {
        systemTime.wMilliseconds = WORD(milliseconds);
        return S_OK;
    }
    // The fraction lies next to a whole second, often through floating-point error. At 59.9998
    // seconds the sum is 1000.3, so the unshifted date is rounded up to the next minute with no
    // milliseconds.
    if (!VariantTimeToSystemTime(date, &systemTime))
        return E_INVALIDARG;
    systemTime.wMilliseconds = 0;
    return S_OK;
}

// Looks for the value in the cache first and goes to the driver only when the record is not there.
// The caller gets its own copy, and any former content of value is released.
HRESULT CQERowset::fetchColumnValue(CQERowsetColumn* column, VARIANT* value) {
    trace("Beginning CQERowset::fetchColumnValue");
    if (value->vt != VT_EMPTY)
        VariantClear(value);
    // On the record pool's worker: the driver's value alone, converted there.
    if (recordPool) {
        const HRESULT hr = readDriverValue(column, value);
        return FAILED(hr) ? hr : ConvertColumnValue(value, column->getValueType());
    }
    const int64_t index = currentRecordIndex();
    if (recordSetFullyCached ||
        (usesBatchLookup() && numRecordsCached > 0 && index <= numRecordsCached)) {
        // Once the set is fully cached the driver is not asked again, so a position outside the
        // cache, such as before the first record, is an error.
        if (index < 1 || index > numRecordsCached)
            return raise(E_UNEXPECTED, 0, __LINE__);
        ValueByPosition* entry = column->valueAtPosition(uint32_t(index));
        if (!entry)
            return raise(E_UNEXPECTED, 0, __LINE__);
        return VariantCopy(value, &entry->value);
    }
    HRESULT hr = readDriverValue(column, value);
    if (FAILED(hr))
        return hr;
    if (index > 0 && index < int64_t(maxRecordsToCache)) {
        hr = column->setValueAtPosition(uint32_t(index), value);
        if (FAILED(hr))
            return hr;
    }
    trace("Finishing CQERowset::fetchColumnValue");
    return S_OK;
}

// Uses the driver's variant call when the module has it, else reads raw data and converts it. On
// the raw path a null leaves value untouched, so the caller must pass it in empty, as
// fetchColumnValue does.
HRESULT CQERowset::readDriverValue(CQERowsetColumn* column, VARIANT* value) {
    const DbFieldBinding binding = reinterpret_cast<DbFieldBinding>(column->getBindingHandle());
    const uint32_t valueType = uint32_t(column->getValueType());
    const uint32_t fieldSize = uint32_t(column->getFieldSize());
    DbErrorInfo* chain = nullptr;
    DbDllModule* module = dbDll->getModule();
    if (module && module->pfnDbReadVariantColumnValue) {
        const DbResult result = dbDll->readVariantColumnValue(dllRowsetHandle, binding, valueType,
                                                              fieldSize, value, &chain);
        if (result != 0)
            return raiseDriver(result, chain, __LINE__);
        if (value->vt == VT_DATE) {
            // Through the driver's date-time, which applies the configured year shift.
            SYSTEMTIME systemTime{};
            if (SUCCEEDED(dateToSystemTime(value->date, systemTime))) {
                DbDateTime dateTime;
                DbDateTimeFromSystemTime(&dateTime, &systemTime);
                value->date = DbDateTimeToOleDate(&dateTime);
            }
        }
    } else {
        QE_ASSERT(!column->usesClientBufferValue());
        // The driver writes the value it returns; nothing of the buffer is read otherwise.
        alignas(8) unsigned char buffer[kValueBufferSize];
        // data starts at the local buffer, but the driver may point it at memory of its own, which
        // is why the releases below compare it with buffer.
        void* data = buffer;
        bool isNull = false;
        uint32_t returnedType = QEUnknownValue;
        uint32_t flags = 0;
        const DbResult result =
            dbDll->readFieldValue(dllRowsetHandle, binding, valueType, fieldSize, &data,
                                  kValueBufferSize, &isNull, &returnedType, &flags, &chain);
        if (result != 0)
            return raiseDriver(result, chain, __LINE__);
        if (!isNull && data) {
            DbResult converted = 0;
            // An allocation failure is turned into a result code so that the driver's memory is
            // still released before the error is raised.
            try {
                converted = ConvertValueToVariant(data, returnedType, *value);
            } catch (const std::bad_alloc&) {
                converted = DbErr_OutOfMemory;
            }
            // A blob comes back as a global memory handle and has its own release call. Other
            // values are freed only if they lie outside the local buffer and the driver has not
            // flagged them as its own to keep.
            if (returnedType == QEBlobValue) {
                HGLOBAL blob = static_cast<HGLOBAL>(data);
                dbDll->freeBlob(&blob);
            } else if (data != buffer && !(flags & DbValue_DoNotFreeBuffer)) {
                dbDll->freeFieldValue(data);
            }
            if (converted != 0)
                return raiseDriver(converted, nullptr, __LINE__);
        } else if (data && data != buffer && !(flags & DbValue_DoNotFreeBuffer)) {
            dbDll->freeFieldValue(data);
        }
    }
    return S_OK;
}

// ---- Bookmarks ------------------------------------------------------------------------------

HRESULT CQERowset::getBookmark(VARIANT* bookmark) {
    // A bookmark handed out is an index into bookmarksInUse, starting at 0, where the driver's
    // bookmark stays. Asking twice on the same record returns the same number.
    if (currentBookmarkInUse == -1) {
        DbBookmark made = nullptr;
        DbErrorInfo* chain = nullptr;
        const DbResult result = dbDll->getBookmark(dllRowsetHandle, &made, &chain);
        if (result != 0)
            return raiseDriver(result, chain, __LINE__);
        try {
            bookmarksInUse.push_back(made);
        } catch (const std::bad_alloc&) {
            // The driver's bookmark is not in the list yet, so nothing else would free it.
            dbDll->freeBookmark(made);
            return raise(E_OUTOFMEMORY, 0, __LINE__);
        }
        currentBookmarkInUse = int32_t(bookmarksInUse.size() - 1);
    }
    VariantClear(bookmark);
    bookmark->vt = VT_I4;
    bookmark->lVal = currentBookmarkInUse;
    return S_OK;
}

HRESULT CQERowset::moveToBookmark(const VARIANT& bookmark) {
    QE_ASSERT(!recordPool);
    CComVariant index;
    // The type is checked before the conversion because VariantChangeType would also accept a
    // string such as "3". Converting to 64 bits keeps large unsigned values positive for the range
    // test.
    if (bookmark.vt != VT_I4 && bookmark.vt != VT_I2 && bookmark.vt != VT_UI4 &&
        bookmark.vt != VT_I8 && bookmark.vt != VT_UI2 && bookmark.vt != VT_INT &&
        bookmark.vt != VT_UINT)
        return raise(E_INVALIDARG, 0, __LINE__);
    if (FAILED(VariantChangeType(&index, &bookmark, 0, VT_I8)))
        return raise(E_INVALIDARG, 0, __LINE__);
    const int64_t wanted = index.llVal;
    if (wanted < 0 || uint64_t(wanted) >= bookmarksInUse.size())
        return raise(E_INVALIDARG, 0, __LINE__);
    if (wanted == currentBookmarkInUse)
        return S_OK;
    // This also resets the current bookmark, so after a failed read a retry with the same number
    // reaches the driver instead of returning early.
    invalidateRecord();
    DbReadOptions options;
    InitDbReadOptions(&options);
    options.readFlag = 1;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->readRecord(dllRowsetHandle, DbRead_Bookmark,
                                              bookmarksInUse[size_t(wanted)], &options, &chain);
    if (result != 0)
        return raiseDriver(result, chain, __LINE__);
    currentBookmarkInUse = int32_t(wanted);
    return S_OK;
}
