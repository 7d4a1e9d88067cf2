// Resynchronisation: the table brought back in step with what its driver reports now. Fields,
// parameters and indexes whose name is still there stay the same objects, updated in place;
// new ones are added, vanished ones dropped, and the kinds of change are reported as
// QEChangeTypeEnum flags. A collection the table no longer uses is retired: a caller still
// holding it keeps what it held.
#include "qetable.h"

#include "bstrtext.h"
#include "collectioniter.h"
#include "iqedatabasefield.h"
#include "iqerowsetcolumns.h"
#include "iqetables.h"
#include "mergeparameters.h"
#include "parametervaluestovariant.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qedatabasefield.h"
#include "qeerrorraise.h"
#include "qefields.h"
#include "qeindex.h"
#include "qeindexes.h"
#include "qeparameters.h"
#include "qeparametervalues.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

using NQLib500::SWCharString;

namespace {

// QEChanged_MinimallyModified never stands beside QEChange_Modified.
uint32_t withoutMinorBesideModified(uint32_t changes) noexcept {
    // An update can raise both flags in separate steps: a new description with a new file name
    // gives Modified plus MinimallyModified, and Modified alone is left. MinimallyModified on its
    // own passes through.
    if ((changes & QEChange_Modified) && (changes & QEChanged_MinimallyModified))
        changes &= ~uint32_t(QEChanged_MinimallyModified);
    return changes;
}

// The item of the collection named as the other object is; null for none.
template <class Item, class Collection, class Named>
CComPtr<Item> itemNamedAs(Collection* collection, Named* named) {
    CComPtr<Item> found;
    CComBSTR name;
    if (!collection || FAILED(named->get_Name(&name)))
        return found;
    // The variant holds text, so the collection is asked by name and not by position. A failed
    // lookup means no such item; the pointer is released so that the caller can rely on a plain
    // null test.
    if (FAILED(collection->get_Item(CComVariant(name.m_str ? name.m_str : u""), &found)))
        found.Release();
    return found;
}

// An engine database field behind the interface; null for any other field.
CQEDatabaseField* databaseFieldOf(IQEField* field) noexcept {
    // The cast of a null pointer gives null too, so callers may hand in the result of a lookup
    // without testing it first.
    return dynamic_cast<CQEDatabaseField*>(field);
}

// The bytes of the record's binary data, or none.
std::string_view bytesOf(const void* data, uint32_t length) noexcept {
    // The view borrows the memory and must not outlive it. Null data and zero length both give the
    // same empty view, so two records without data compare equal.
    return data && length ? std::string_view(static_cast<const char*>(data), length)
                          : std::string_view();
}

} // namespace

// ---- The COM methods ------------------------------------------------------------------------

HRESULT CQETable::Resync(IQEParameterValues* parameterValues, QEChangeTypeEnum* pTableChanges,
                         QEChangeTypeEnum* pFieldChanges, QEChangeTypeEnum* pParameterChanges,
                         QEChangeTypeEnum* pIndexChanges) {
    return ResyncEx(parameterValues, pTableChanges, pFieldChanges, pParameterChanges,
                    pIndexChanges, QEResyncOptions_Default);
}

// Each step gathers its flags in a local, and report copies all four out on the way back. A step
// that fails ends the work, but the caller still learns what had changed up to then.
HRESULT CQETable::ResyncEx(IQEParameterValues* parameterValues, QEChangeTypeEnum* pTableChanges,
                           QEChangeTypeEnum* pFieldChanges, QEChangeTypeEnum* pParameterChanges,
                           QEChangeTypeEnum* pIndexChanges, QEResyncOptionEnum resyncOptions) {
    // All four pointers are tested before the first is written, so a bad call leaves the caller's
    // variables alone.
    if (!pTableChanges || !pFieldChanges || !pParameterChanges || !pIndexChanges)
        return raise(E_POINTER);
    if (!connection)
        return raise(E_UNEXPECTED);
    *pTableChanges = *pFieldChanges = *pParameterChanges = *pIndexChanges = QEChange_None;
    // An open connection is demanded only when no rowset is attached. The flags are already
    // QEChange_None by now, so this failure reports no changes.
    if (!attachedRowset && !isConnectionOpen(true))
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    // The table outlives the collections it lets go meanwhile.
    const CComPtr<IQETable> keep(this);
    uint32_t tableChanges = 0;
    uint32_t fieldChanges = 0;
    uint32_t parameterChanges = 0;
    uint32_t indexChanges = 0;
    const auto report = [&](HRESULT hr) {
        *pTableChanges = QEChangeTypeEnum(tableChanges);
        *pFieldChanges = QEChangeTypeEnum(fieldChanges);
        *pParameterChanges = QEChangeTypeEnum(parameterChanges);
        *pIndexChanges = QEChangeTypeEnum(indexChanges);
        return hr;
    };
    const uint32_t options = uint32_t(resyncOptions);
    // A rowset table takes the other branch, where only its fields are brought up to date. Its
    // table, parameter and index flags therefore stay QEChange_None, and the skip options are not
    // looked at.
    if (tableType != QETableType_RowsetTable) {
        HRESULT hr = resyncTableInfo(tableChanges);
        // The exact comparison works because resyncTableInfo returns straight after setting
        // QEChange_Removed, before any other flag can join it. A removed table ends here with
        // S_OK, without asking for its fields and without reaching setIsOffline.
        if (FAILED(hr) || tableChanges == QEChange_Removed)
            return report(hr);
        // A skipped step leaves its flags at QEChange_None, so a caller that passes skip options
        // cannot read None as proof that nothing changed.
        if (!(options & QEResyncOptions_SkipFields)) {
            hr = resyncFields(parameterValues, fieldChanges);
            if (FAILED(hr))
                return report(hr);
        }
        if (!(options & QEResyncOptions_SkipParameters)) {
            hr = resyncParameters(parameterChanges);
            if (FAILED(hr))
                return report(hr);
        }
        if (!(options & QEResyncOptions_SkipIndexes)) {
            hr = resyncIndexes(indexChanges);
            if (FAILED(hr))
                return report(hr);
        }
    } else {
        const HRESULT hr = resyncRowsetTable(parameterValues, fieldChanges);
        if (FAILED(hr))
            return report(hr);
    }
    // Reached only when every step that was asked for succeeded; after a failure or a removal the
    // offline state stays as it was.
    setIsOffline(false);
    return report(S_OK);
}

// Only the parameters are fetched here, so the table flags stay QEChange_None whatever the driver
// reports.
HRESULT CQETable::ResyncParameters(QEChangeTypeEnum* pTableChanges,
                                   QEChangeTypeEnum* pParameterChanges) {
    if (!pTableChanges || !pParameterChanges)
        return raise(E_POINTER);
    if (!connection)
        return raise(E_UNEXPECTED);
    *pTableChanges = *pParameterChanges = QEChange_None;
    const CComPtr<IQETable> keep(this);
    uint32_t changes = 0;
    const HRESULT hr = resyncParameters(changes);
    *pParameterChanges = QEChangeTypeEnum(changes);
    // The parameter flags were written just before this test, so changes made ahead of a failure
    // are still reported.
    if (FAILED(hr))
        return hr;
    setIsOffline(false);
    return S_OK;
}

// This works in two passes. mergeFields, told not to build, updates the fields with matching names
// and works out the flags; only if there are any does the table get a new collection holding
// copies of the given fields.
HRESULT CQETable::UpdateFields(IQEFields* pNewFields, QEChangeTypeEnum* pFieldChanges) {
    if (!pNewFields || !pFieldChanges)
        return raise(E_POINTER);
    *pFieldChanges = QEChange_None;
    const CComPtr<IQETable> keep(this);
    HRESULT hr = ensureFields();
    if (FAILED(hr))
        return hr;
    uint32_t changes = 0;
    hr = mergeFields(pNewFields, changes, false);
    *pFieldChanges = QEChangeTypeEnum(changes);
    // With no change at all the table keeps its collection and the very same field objects.
    if (FAILED(hr) || changes == 0)
        return hr;
    // The table's fields become copies of the given ones.
    CQEFields* made = nullptr;
    hr = CQEFields::Create(&made, getQESession(), true, false);
    if (FAILED(hr))
        return hr;
    made->setOwnsRefs(false);
    // The new collection is put in place before it is filled, because adoptField is handed only
    // the copy and no collection to put it in. The old one is held in a local until every copy has
    // been adopted, so that it can be put back.
    CQEFields* old = std::exchange(fields, made);
    for (CollectionIter<IQEField> it(pNewFields); it.current(); it.next()) {
        // Given fields that do not offer IQEDatabaseField get no copy; they are passed over and do
        // not fail the call.
        if (!CComQIPtr<IQEDatabaseField>(it.current()))
            continue;
        CQEDatabaseField* copy = nullptr;
        hr = CQEDatabaseField::CreateCopy(&copy, getQESession(), this, it.current());
        if (SUCCEEDED(hr))
            hr = adoptField(copy);
        if (FAILED(hr)) {
            // The old fields stay the table's.
            RetireCollection<IQEFields>(fields);
            fields = old;
            return hr;
        }
    }
    // Retired only now, since any failure in the loop above needs the old collection whole.
    RetireCollection<IQEFields>(old);
    return S_OK;
}

// ---- Table information ----------------------------------------------------------------------

HRESULT CQETable::resyncTableInfo(uint32_t& changes) {
    if (!connection)
        return raise(E_UNEXPECTED);
    DbRecordPtr<DbTableInfo> record;
    // Only the fetch by name fills this in. For a table with an id it stays DbErr_NoError, so such
    // a table counts as removed only when the fetch succeeds and brings no record.
    DbResult driverResult = DbErr_NoError;
    HRESULT hr;
    // The id is preferred where there is one. Otherwise the table is looked up by name, and an
    // overriding qualified name goes before the table's own.
    if (!tableId.isEmpty()) {
        hr = connection->fetchTableInfoById(tableId, tableType, record);
    } else {
        DbTableInfoOptions options;
        options.optionWord = uint32_t(tableType);
        options.optionFlag = maintainPre9Behaviour ? 1 : 0;
        hr = connection->fetchTableInfo(
            overriddenQualifiedTableName.isEmpty() ? qualifiedName : overriddenQualifiedTableName,
            options, record, &driverResult);
    }
    // Only the driver's answer that there is no such table counts as the table removed; any
    // other failure is returned, and the table stays.
    const bool removed =
        (SUCCEEDED(hr) && !record) || (FAILED(hr) && driverResult == DbErr_InvalidArgument);
    // Nothing has been written to the table yet, so a failed fetch leaves it just as it was.
    if (!removed && FAILED(hr))
        return hr;
    if (removed) {
        // Removal is reported through the flag with S_OK, and the table keeps its name, fields and
        // other contents. It is taken out of the connection's tables only if a lookup by the
        // object itself finds it there.
        changes |= QEChange_Removed;
        CComPtr<IQETables> tables;
        CComPtr<IQETable> listed;
        IQETable* face = this;
        if (SUCCEEDED(static_cast<IQEConnection*>(connection)->get_Tables(&tables)) &&
            SUCCEEDED(tables->get_Item(CComVariant(static_cast<IUnknown*>(face)), &listed)))
            connection->removeFromTables(face);
        return S_OK;
    }
    // Copying strings and growing the vector can throw, and the exception must not leave a COM
    // method. Members taken over before that point keep their new values.
    try {
        // A member is written, and its flag raised, only when the text differs, so a resync
        // against an unchanged table yields no flags.
        const auto takeText = [&](SWCharString& member, const DbChar* text, uint32_t flag) {
            const SWCharString value(text);
            if (value != member) {
                member = value;
                changes |= flag;
            }
        };
        takeText(name, record->tableName, QEChange_Modified);
        takeText(description, record->description, QEChange_Modified);
        takeText(qualifiedName, record->qualifiedName, QEChange_Modified);
        // The sizes are compared first, which also keeps the loop within bounds: with two
        // qualifiers held and three reported the result is already false, and the loop never runs.
        bool sameQualifiers = qualifiers.size() == record->nQualifiers;
        for (uint32_t i = 0; sameQualifiers && i < record->nQualifiers; ++i)
            sameQualifiers = qualifiers[i] ==
                             SWCharString(record->qualifiers ? record->qualifiers[i] : nullptr);
        if (!sameQualifiers) {
            // The new list is built aside and then swapped in, so running out of memory halfway
            // leaves the old qualifiers complete.
            std::vector<SWCharString> copied;
            copied.reserve(record->nQualifiers);
            for (uint32_t i = 0; i < record->nQualifiers; ++i)
                copied.emplace_back(record->qualifiers ? record->qualifiers[i] : nullptr);
            qualifiers.swap(copied);
            changes |= QEChanged_MinimallyModified;
        }
        if (uint32_t(tableType) != record->tableType) {
            // ResyncEx chose its branch before calling this method, so a type that changes here
            // does not alter the steps of the resync under way.
            tableType = QETableTypeEnum(record->tableType);
            changes |= QEChanged_MinimallyModified;
        }
        if (isFlat != (record->isFlat != 0) || isLinkable != (record->isLinkable != 0)) {
            isFlat = record->isFlat != 0;
            isLinkable = record->isLinkable != 0;
            changes |= QEChange_Modified;
        }
        // External indexes the user set are kept.
        if (externalIndexes.isEmpty())
            takeText(externalIndexes, record->externalIndexes, QEChange_Modified);
        // A different file name or different binary data counts as a minor change, unlike the
        // name, description and qualified name above.
        takeText(fileName, record->fileName, QEChanged_MinimallyModified);
        if (bytesOf(binaryData, binaryDataLength) !=
            bytesOf(record->binaryData, record->binaryDataLength)) {
            // The bytes held stay until the copy is made.
            BYTE* copy = nullptr;
            // When the record has no data, copy stays null: the old bytes are freed below and the
            // length becomes 0.
            if (record->binaryData && record->binaryDataLength) {
                // The buffer comes from malloc because binaryData is given back with free; the two
                // must stay paired wherever the member is set.
                copy = static_cast<BYTE*>(std::malloc(record->binaryDataLength));
                if (!copy)
                    return raise(E_OUTOFMEMORY);
                std::memcpy(copy, record->binaryData, record->binaryDataLength);
            }
            std::free(binaryData);
            binaryData = copy;
            binaryDataLength = copy ? record->binaryDataLength : 0;
            changes |= QEChanged_MinimallyModified;
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Done once at the end, since major and minor changes are found in mixed order above.
    changes = withoutMinorBesideModified(changes);
    return S_OK;
}

// ---- Fields ---------------------------------------------------------------------------------

HRESULT CQETable::resyncFields(IQEParameterValues* parameterValues, uint32_t& changes) {
    if (!connection)
        return raise(E_UNEXPECTED);
    // With no collection there is nothing to merge into, so this is a plain first fetch, reported
    // as fields added.
    if (!fields) {
        changes |= QEChange_Added;
        return fetchFields(parameterValues);
    }
    // A scratch collection for the driver's fields. mergeFields builds its own collection for the
    // table, so this one is emptied again below.
    CQEFields* made = nullptr;
    HRESULT hr = CQEFields::Create(&made, getQESession(), false, false);
    if (FAILED(hr))
        return hr;
    made->setOwnsRefs(false);
    CComPtr<IQEFields> fetched;
    fetched.Attach(made);
    hr = connection->fetchTableFields(this, parameterValues, made);
    if (SUCCEEDED(hr))
        hr = mergeFields(made, changes, true);
    // The fetched fields that were not taken over go (nothing else holds them).
    std::vector<CQEDatabaseField*> unused;
    // The leftovers are listed first, then the scratch collection is cleared, and only then are
    // they released, so that it never points at a released field.
    for (size_t i = 0; i < made->size(); ++i) {
        CQEDatabaseField* field = databaseFieldOf(made->at(i));
        // Take A and B held and A, B and C fetched: the fetched A and B only served to update the
        // held ones and are leftovers, while C is now in the table's fields and stays. If the
        // fetch or merge failed, every fetched field that is a child of this table goes.
        if (field && field->getParentObject() == this && !(SUCCEEDED(hr) && inFields(field)))
            unused.push_back(field);
    }
    made->clear();
    for (CQEDatabaseField* field : unused) {
        bool deleted = false;
        releaseChild(field, deleted);
    }
    return hr;
}

// This compares objects and not names. A fetched field shares its name with the one it updated,
// and only identity tells which of the two the table kept.
bool CQETable::inFields(IQEField* field) const noexcept {
    if (!fields)
        return false;
    for (size_t i = 0; i < fields->size(); ++i) {
        if (fields->at(i) == field)
            return true;
    }
    return false;
}

// With build set, a new collection is made in the order of newFields, holding the old object for
// each name found and the fresh object for each new name, and it replaces the table's. Without
// build, old fields are updated in place and the flags worked out, but the collection itself is
// left alone.
HRESULT CQETable::mergeFields(IQEFields* newFields, uint32_t& changes, bool build) {
    if (!newFields)
        return raise(E_POINTER);
    HRESULT hr = ensureFields();
    if (FAILED(hr))
        return hr;
    // What is compared, found first, so that a field of another kind on either side ends the
    // merge before anything changed.
    struct Pair {
        // Both sides are held by reference, so the plain pointers gathered in matched stay valid
        // until the merge is over.
        CComPtr<IQEField> fresh;
        CComPtr<IQEField> old;
    };
    std::vector<Pair> pairs;
    try {
        LONG count = 0;
        if (FAILED(newFields->get_Count(&count)))
            count = 0;
        for (LONG i = 0; i < count; ++i) {
            Pair pair;
            // The index is passed as a number, so items are asked for by position. The first one
            // that cannot be had ends the listing, and the pairs found so far are merged.
            if (FAILED(newFields->get_Item(CComVariant(int32_t(i)), &pair.fresh)) || !pair.fresh)
                break;
            pair.old = itemNamedAs<IQEField>(fields, pair.fresh.p);
            // A fresh field with no old partner may be of any kind when not building, because it
            // is only counted and never put into the table.
            if ((build || pair.old) && !databaseFieldOf(pair.fresh))
                return raise(E_UNEXPECTED);
            if (pair.old && !databaseFieldOf(pair.old))
                return raise(E_UNEXPECTED);
            pairs.push_back(std::move(pair));
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }

    CQEFields* made = nullptr;
    if (build) {
        hr = CQEFields::Create(&made, getQESession(), true, false);
        if (FAILED(hr))
            return hr;
        made->setOwnsRefs(false);
    }
    CComPtr<IQEFields> result;
    // Any early return below now releases the half-built collection. When not building, the
    // pointer is simply null.
    result.Attach(made);
    size_t added = 0;
    std::vector<IQEField*> matched;
    try {
        for (Pair& pair : pairs) {
            if (!pair.old) {
                ++added;
                if (build) {
                    CQEDatabaseField* field = databaseFieldOf(pair.fresh);
                    // Fetched fields may already be children of this table, as resyncFields also
                    // allows for; adding them again is avoided.
                    if (field->getParentObject() != this)
                        addChild(field);
                    hr = made->append(field);
                    if (FAILED(hr))
                        return hr;
                }
                continue;
            }
            // The old fields are listed in their new order. With A, B held and B, A reported,
            // matched holds B, A, which lets a pure change of order be noticed.
            matched.push_back(pair.old);
            QEChangeTypeEnum fieldChange = QEChange_None;
            CComQIPtr<IQEDatabaseField> oldField(pair.old);
            CComQIPtr<IQEDatabaseField> freshField(pair.fresh);
            // A failed update is not fatal: it adds no flags, and the old field still keeps its
            // place in the result.
            if (SUCCEEDED(oldField->Update(freshField, &fieldChange)))
                changes |= uint32_t(fieldChange);
            if (build) {
                hr = made->append(pair.old);
                if (FAILED(hr))
                    return hr;
            }
        }
        // With A, B, C held and A, C, D reported, added is 1, the new count is 3 and matched holds
        // A and C. Two of the three new fields were there before, so one of the three held has
        // vanished.
        changes |= MergeCountFlags(*fields, added, build ? made->size() : pairs.size(), matched);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Until here the table still has its old collection, so an early return changes neither which
    // fields it has nor their order, though fields already updated keep their new values.
    if (build) {
        RetireCollection<IQEFields>(fields);
        fields = made;
        // The table's member now has the reference that result held; without the detach the
        // collection would be released on return.
        result.Detach();
    }
    changes = withoutMinorBesideModified(changes);
    return S_OK;
}

// ---- Parameters and indexes -----------------------------------------------------------------

HRESULT CQETable::resyncParameters(uint32_t& changes) {
    // A table with no parameter list yet gets a plain first fetch, and changes is left as it was.
    if (!parameters)
        return fetchParameters();
    // The driver's whole answer is read before the held parameters are touched, so a failed fetch
    // leaves them unchanged.
    DbRecordList<DbParameter> records;
    const HRESULT hr = fetchDriverParameters(records);
    if (FAILED(hr))
        return hr;
    return MergeParameterList(records, getQESession(), this, parameters, changes);
}

HRESULT CQETable::resyncIndexes(uint32_t& changes) {
    // As with parameters, a first fetch does not touch changes.
    if (!indexes)
        return fetchIndexes();
    DbRecordList<DbIndexInfo> records;
    HRESULT hr = fetchDriverIndexes(records);
    if (FAILED(hr))
        return hr;
    // The new collection follows the order of the driver's records and takes the table's place
    // only after the last record has gone in.
    CQEIndexes* made = nullptr;
    hr = CQEIndexes::Create(&made, getQESession());
    if (FAILED(hr))
        return hr;
    made->setOwnsRefs(false);
    CComPtr<IQEIndexes> result;
    result.Attach(made);
    size_t added = 0;
    for (DbRecordPtr<DbIndexInfo>& record : records) {
        if (!record)
            continue;
        CComPtr<IQEIndex> old;
        if (FAILED(indexes->get_Item(CComVariant(record->indexName ? record->indexName : u""),
                                     &old)))
            old.Release();
        // An index object is made even when the name is already held, because Update compares with
        // another index and not with a driver record.
        CQEIndex* fresh = nullptr;
        hr = CQEIndex::CreateFromDriverInfo(&fresh, getQESession(), this, record.get());
        if (FAILED(hr))
            return hr;
        if (!old) {
            // The collection is set not to own references, so the table takes the index as its
            // child before the collection lists it.
            addChild(fresh);
            hr = made->append(fresh);
            if (FAILED(hr))
                return hr;
            ++added;
        } else {
            // The temporary goes with its last reference.
            const CComPtr<IQEIndex> temporary(fresh);
            VARIANT_BOOL changed = VARIANT_FALSE;
            // Update tells only whether something changed, so there is no minor kind of change for
            // indexes. A failed update is passed over and the old index stays.
            if (SUCCEEDED(old->Update(temporary, &changed)) && changed != VARIANT_FALSE)
                changes |= QEChange_Modified;
            hr = made->append(old);
            if (FAILED(hr))
                return hr;
        }
        // The record is done with, so its memory goes now and not with the whole list at the end.
        record.reset();
    }
    // Indexes are not checked for their order.
    changes |= MergeCountFlags(*indexes, added, made->size(), std::vector<IQEIndex*>());
    RetireCollection<IQEIndexes>(indexes);
    indexes = made;
    result.Detach();
    return S_OK;
}

// ---- Rowset tables --------------------------------------------------------------------------

HRESULT CQETable::resyncRowsetTable(IQEParameterValues* parameterValues, uint32_t& changes) {
    CComVariant parameterInfo;
    if (parameterValues) {
        // The conversion consumes the reference it is handed.
        parameterValues->AddRef();
        ParameterValuesToVariant(parameterValues, &parameterInfo);
    } else if (!attachedRowset && !canHandleParameterizedCommand()) {
        // Defaults are made only when no values were given, no rowset is attached and
        // canHandleParameterizedCommand() is false. In the remaining cases without given values,
        // parameterInfo stays empty.
        const HRESULT hr = MakeDefaultParameterValues(this, &parameterInfo, getQESession());
        if (FAILED(hr))
            return hr;
    }
    CComPtr<IQERowset> rowset;
    const CComVariant noBindings;
    HRESULT hr = getRowset(parameterInfo, noBindings, &rowset, false, false);
    if (FAILED(hr))
        return hr;
    // A first fill takes the fields straight from the rowset and has nothing to compare.
    if (!fields) {
        changes |= QEChange_Added;
        return fieldsFromRowset(rowset);
    }
    CComPtr<IQERowsetColumns> columns;
    hr = rowset->get_Columns(&columns);
    if (FAILED(hr))
        return hr;
    CQEFields* made = nullptr;
    hr = CQEFields::Create(&made, getQESession(), true, false);
    if (FAILED(hr))
        return hr;
    made->setOwnsRefs(false);
    CComPtr<IQEFields> result;
    result.Attach(made);
    size_t added = 0;
    try {
        std::vector<IQEField*> matched;
        for (CollectionIter<IQERowsetColumn> it(columns.p); it.current(); it.next()) {
            CComPtr<IQEField> source;
            // A column that yields no field is passed over: it is neither added nor counted, so a
            // held field of that name would count as gone.
            if (FAILED(it.current()->get_Field(&source)) || !source)
                continue;
            CComPtr<IQEField> old = itemNamedAs<IQEField>(fields, source.p);
            if (!old) {
                // The source field comes from the rowset's column, so the table gets a copy of its
                // own. mergeFields, in contrast, takes over the fetched object itself.
                CQEDatabaseField* copy = nullptr;
                hr = CQEDatabaseField::CreateCopy(&copy, getQESession(), this, source);
                if (FAILED(hr))
                    return hr;
                addChild(copy);
                hr = made->append(copy);
                if (FAILED(hr))
                    return hr;
                ++added;
                continue;
            }
            CComQIPtr<IQEDatabaseField> oldField(old);
            CComQIPtr<IQEDatabaseField> sourceField(source);
            // The kinds are tested pair by pair here, so on this error earlier fields may already
            // be updated, while the table's collection is still the old one.
            if (!databaseFieldOf(old) || !sourceField)
                return raise(E_UNEXPECTED);
            matched.push_back(old);
            QEChangeTypeEnum fieldChange = QEChange_None;
            if (SUCCEEDED(oldField->Update(sourceField, &fieldChange)))
                changes |= uint32_t(fieldChange);
            hr = made->append(old);
            if (FAILED(hr))
                return hr;
        }
        changes |= MergeCountFlags(*fields, added, made->size(), matched);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // All columns went in, so the collections change places. Matched fields are the same objects
    // in both, and callers that hold one see the updated values.
    RetireCollection<IQEFields>(fields);
    fields = made;
    result.Detach();
    changes = withoutMinorBesideModified(changes);
    return S_OK;
}
