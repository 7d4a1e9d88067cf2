// QETableRecords: the planner's driver table records, one per table of the query, and the maps
// between tables and records. Each record gets the next index when it is entered: sets of
// records are ordered by it (QETableRecordSet), so the order of a plan's tables follows the
// order in which the planner met them, never their addresses. The records belong to this
// object and are freed with it; the tables are held with a reference.
#ifndef ZXQE_PLANNER_QETABLERECORDS_H
#define ZXQE_PLANNER_QETABLERECORDS_H

#include "dbrecord.h"
#include "iqetable.h"
#include "qetablerecordset.h"
#include "qetabletodbtablemap.h"

#include "atl/comptr.h"

#include <optional>
#include <unordered_map>
#include <vector>

class QETableRecords {
public:
    QETableRecords() = default;
    QETableRecords(const QETableRecords&) = delete;
    QETableRecords& operator=(const QETableRecords&) = delete;

    // Enters the table with its record, which this object takes, under the next index, and
    // gives the reference in *made. A table entered before keeps its record (the one given is
    // freed) and gives that one. A null table or record: E_INVALIDARG; no memory: E_OUTOFMEMORY,
    // and nothing is entered.
    HRESULT add(IQETable* table, DbRecordPtr<DbTableInfo> record,
                QETableRecordRef* made = nullptr) noexcept;

    // The table map (table to record) that the driver tree conversions take.
    const QETableToDbTableMap& tableMap() const noexcept { return tableMap_; }
    std::optional<QETableRecordRef> find(IQETable* table) const noexcept;
    std::optional<QETableRecordRef> find(const DbTableInfo* record) const noexcept;
    // The table of the record (the reverse map); null for a record this object does not hold.
    IQETable* tableOf(const QETableRecordRef& ref) const noexcept;
    IQETable* tableOf(const DbTableInfo* record) const noexcept;
    size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        CComPtr<IQETable> table;
        DbRecordPtr<DbTableInfo> record;
    };
    std::vector<Entry> entries_;
    QETableToDbTableMap tableMap_;
    std::unordered_map<const DbTableInfo*, uint32_t> indexOf_;
};

#endif
