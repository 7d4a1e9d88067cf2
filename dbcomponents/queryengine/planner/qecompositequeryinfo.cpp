// The planner object: its table records and the lookups from tables, connections, fields and
// selection trees to the nodes of its plan.
#include "qecompositequeryinfo.h"

#include "fieldtable.h"
#include "makedbtableinfo.h"
#include "qecollectionwalk.h"
#include "qeenumnumber.h"
#include "qequerycollectors.h"
#include "qequerynode.h"

#include "iqeexpressionfield.h"
#include "iqelink.h"
#include "iqesummaryfield.h"
#include "iqetables.h"

namespace {

// Summary fields of the engine refuse longer chains; one of another kind could loop.
constexpr int kMaxSummaryChain = 256;

// The kind is preset to unknown, so it has a defined value whatever the read does;
// findNodeForField answers an unknown kind with no node.
int32_t fieldKindOf(IQEField& field) noexcept {
    int32_t kind = QEFieldKind_Unknown;
    GetEnumNumber(field, &IQEField::get_FieldKind, kind);
    return kind;
}

} // namespace

CQECompositeQueryInfo::CQECompositeQueryInfo(bool scrollableOption, bool bookmarksOption,
                                             bool caseSensitiveOption,
                                             bool asynchronousOption) noexcept
    : scrollable(scrollableOption), bookmarks(bookmarksOption), caseSensitive(caseSensitiveOption),
      asynchronous(asynchronousOption) {}

// The records go with their maps; the node tree goes children first.
CQECompositeQueryInfo::~CQECompositeQueryInfo() = default;

// Tests the root first, so it may be called before a plan or after a query without tables, and
// then answers false.
bool CQECompositeQueryInfo::hasMultipleRowsets() const noexcept {
    return planRoot && !planRoot->getChildren().empty();
}

CQEQueryNode* CQECompositeQueryInfo::findNodeForTable(IQETable* table) const noexcept {
    return planRoot ? planRoot->findNodeForTable(table) : nullptr;
}

CQEQueryNode* CQECompositeQueryInfo::findNodeForConnection(IQEConnection* connection,
                                                           CQEQueryNode* start) const noexcept {
    CQEQueryNode* node = start ? start : planRoot.get();
    if (!node)
        return nullptr;
    // Connections are compared as pointers: another connection object for the same server does not
    // match.
    if (node->getConnection() == connection)
        return node;
    // The search recurses with each child as the new start and stops at the first hit, so later
    // siblings are not visited once an earlier subtree has the connection.
    for (const auto& child : node->getChildren())
        if (CQEQueryNode* found = findNodeForConnection(connection, child.get()))
            return found;
    return nullptr;
}

CQEQueryNode* CQECompositeQueryInfo::findNodeForField(IQEField* field) const noexcept {
    // A summary's summarized field stands for it; the pointer holds each one while it is asked.
    CComPtr<IQEField> current(field);
    // Each pass looks at one field of the chain, and the limit counts the last field too: a
    // database field under 255 nested summaries is reached at depth 255 and resolved, while under
    // 256 it is not looked at and the answer is null.
    for (int depth = 0; current && depth < kMaxSummaryChain; ++depth) {
        switch (fieldKindOf(*current)) {
        case QEFieldKind_Database: {
            CComPtr<IQETable> table;
            GetFieldTable(current, &table);
            return table ? findNodeForTable(table) : nullptr;
        }
        case QEFieldKind_Expression: {
            CComQIPtr<IQEExpressionField> expression(current.p);
            if (!expression)
                return nullptr;
            CComPtr<IQETables> tables;
            LONG count = 0;
            // A table list that cannot be read or counted is treated like an empty one, and the
            // expression's connection decides instead.
            if (SUCCEEDED(expression->get_Tables(&tables)) && tables &&
                SUCCEEDED(tables->get_Count(&count)) && count > 0) {
                CComPtr<IQETable> first;
                // The result is not tested because first stays null when no table is delivered.
                // That ends the lookup with null; the connection is not tried once the count was
                // above zero.
                tables->get_Item(CComVariant(int32_t(0)), &first);
                return first ? findNodeForTable(first) : nullptr;
            }
            CComPtr<IQEConnection> connection;
            expression->get_Connection(&connection);
            return connection ? findNodeForConnection(connection) : nullptr;
        }
        case QEFieldKind_SummaryField: {
            CComQIPtr<IQESummaryField> summary(current.p);
            CComPtr<IQEField> summarized;
            if (!summary || FAILED(summary->get_SummarizedField(&summarized)) || !summarized)
                return nullptr;
            // The assignment takes a reference on the summarized field before the summary's is
            // dropped, and the continue belongs to the for loop, so it also counts the step
            // against the limit.
            current = summarized;
            continue;
        }
        default:
            return nullptr;
        }
    }
    return nullptr;
}

CQEQueryNode* CQECompositeQueryInfo::findNodeForRangeInfo(IQERangeInfoNode* tree) const noexcept {
    QEFieldList fields;
    try {
        // Collecting the fields allocates, and this method is noexcept, so the exception must be
        // caught here; a caller cannot tell that case from fields spread over several nodes.
        if (FAILED(CollectRangeInfoFields(tree, fields, false)))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CQEQueryNode* chosen = nullptr;
    for (const auto& field : fields) {
        if (!field)
            return nullptr;
        CQEQueryNode* node = findNodeForField(field);
        // While no node is chosen, a null result just leaves chosen null. With nodes A, A, B the
        // third field ends the search with null; with none, A, A the answer is A. A tree without
        // fields also gives null.
        if (!chosen)
            chosen = node;
        else if (node != chosen)
            return nullptr;
    }
    return chosen;
}

HRESULT CQECompositeQueryInfo::addTableRecord(IQETable* table) noexcept {
    if (!table)
        return E_UNEXPECTED;
    // Repeats are normal, since a linked table usually stands in the query's table list as well;
    // the first record is kept, so pointers to it held elsewhere stay valid.
    if (tableRecords.find(table))
        return S_OK;
    DbRecordPtr<DbTableInfo> record = NewDbRecord<DbTableInfo>(InitDbTableInfo);
    if (!record)
        return E_OUTOFMEMORY;
    const HRESULT hr = MakeDbTableInfo(table, record.get());
    if (FAILED(hr))
        return hr;
    // Ownership moves into the maps only after the conversion succeeded; on the earlier returns
    // the record pointer frees the record itself.
    return tableRecords.add(table, std::move(record));
}

HRESULT CQECompositeQueryInfo::fillTableMaps(const QETableList& tables, IQELinks* links) noexcept {
    // Records made before a failure are not taken out again, so a second call on the same planner
    // is refused here. This is what limits a planner to one plan.
    if (tableRecords.size() != 0 || tables.empty())
        return E_UNEXPECTED;
    for (const auto& table : tables)
        if (const HRESULT hr = addTableRecord(table); FAILED(hr))
            return hr;
    LONG count = 0;
    // A link collection that cannot be counted is handled as if it had no links.
    if (links && FAILED(links->get_Count(&count)))
        count = 0;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQELink> link;
        CComPtr<IQEField> ends[2];
        if (FAILED(links->get_Item(i, &link)) || !link || FAILED(link->get_FromField(&ends[0])) ||
            !ends[0] || FAILED(link->get_ToField(&ends[1])) || !ends[1])
            return E_UNEXPECTED;
        // Both ends are entered even when the table is not in the query's list, so the records can
        // cover more tables than the caller passed.
        for (const auto& end : ends) {
            // A field of another kind has no table, and so no record to make.
            CComPtr<IQETable> table;
            GetFieldTable(end, &table);
            if (!table)
                continue;
            if (const HRESULT hr = addTableRecord(table); FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}
