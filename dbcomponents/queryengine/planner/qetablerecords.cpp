/*
 * Enters tables and their driver records in a vector and two maps, and answers lookups either way
 * between them. A table leads to its record through one map, the record to its index through the
 * other, and the index to the entry that owns both. The three containers must change together.
 */
#include "qetablerecords.h"

#include <new>

HRESULT QETableRecords::add(IQETable* table, DbRecordPtr<DbTableInfo> record,
                            QETableRecordRef* made) noexcept {
    if (!table || !record)
        return E_INVALIDARG;
    if (const auto held = find(table)) {
        if (made)
            *made = *held;
        return S_OK;
    }
    const auto index = uint32_t(entries_.size());
    DbTableInfo* raw = record.get();
    try {
        // Making room first leaves the later push_back nothing to allocate, so it cannot fail once
        // both maps are filled.
        entries_.reserve(entries_.size() + 1);
        const auto mapped = tableMap_.emplace(table, raw).first;
        try {
            indexOf_.emplace(raw, index);
        } catch (const std::bad_alloc&) {
            // Without this the table would stay mapped to a record that is freed on return.
            tableMap_.erase(mapped);
            throw;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    entries_.push_back(Entry{CComPtr<IQETable>(table), std::move(record)});
    if (made)
        *made = QETableRecordRef{index, raw};
    return S_OK;
}

std::optional<QETableRecordRef> QETableRecords::find(IQETable* table) const noexcept {
    const auto found = tableMap_.find(table);
    if (found == tableMap_.end())
        return std::nullopt;
    return find(found->second);
}

std::optional<QETableRecordRef> QETableRecords::find(const DbTableInfo* record) const noexcept {
    const auto found = indexOf_.find(record);
    if (found == indexOf_.end())
        return std::nullopt;
    return QETableRecordRef{found->second, entries_[found->second].record.get()};
}

IQETable* QETableRecords::tableOf(const QETableRecordRef& ref) const noexcept {
    // Both index and pointer must agree, which rejects a reference made by another instance.
    if (ref.index >= entries_.size() || entries_[ref.index].record.get() != ref.record)
        return nullptr;
    return entries_[ref.index].table;
}

IQETable* QETableRecords::tableOf(const DbTableInfo* record) const noexcept {
    const auto ref = find(record);
    return ref ? tableOf(*ref) : nullptr;
}
