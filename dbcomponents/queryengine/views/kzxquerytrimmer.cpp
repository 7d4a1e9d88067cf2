/*
 * Replaces a report's table joins with those the engine's join planner puts in its tree for the
 * required fields. Trim rebuilds the report's tables and fields as engine objects in a session of
 * its own, and describes the required fields and links to the planner as a query info. The
 * planner's tree of query nodes is then walked and its join nodes are written back as report
 * joins. Fields find their way back by name through convertedFields, which must therefore be
 * filled before the tree is written. The steps hand their results on in members, so their order is
 * fixed.
 */
#include "kzxquerytrimmer.h"

#include "bstrtext.h"
#include "qeassert.h"
#include "qecompositequeryinfo.h"
#include "qeerrorraise.h"
#include "qequerynode.h"
#include "qesession.h"
#include "qeutil.h"

#include "atl/combstr.h"
#include "atl/comcritseclock.h"
#include "atl/comvariant.h"
#include "iqedatabasefield.h"
#include "iqeexpressionfield.h"
#include "iqefields.h"
#include "iqelink.h"
#include "iqelinks.h"
#include "iqetable.h"
#include "iqetables.h"
#include "win/comactivation.h"

#include <new>

namespace {

constexpr char kSourceFile[] = "KZXQueryTrimmer";
// The report model's memo type; every other value type is the engine's number.
constexpr LONG kDataDefMemoType = 12;

using Guard = CComCritSecLock<CComAutoCriticalSection>;

template <class I>
HRESULT createByClassId(REFCLSID clsid, CComPtr<I>& made) {
    // Drops what the pointer held, so that the creation does not write over a live reference.
    made.Release();
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ZX_IID_OF(I),
                            reinterpret_cast<void**>(&made));
}

// What the trimmer reads of a required field, of either kind.
struct DataDefField {
    CComPtr<IDataDefDatabaseField> database;
    CComPtr<IDataDefMultiTableField> multiTable;

    // The multi-table interface is asked for only when the field is no database field, so at most
    // one pointer is set. A null item leaves both empty.
    explicit DataDefField(IUnknown* field) {
        if (!field)
            return;
        field->QueryInterface(IID_IDataDefDatabaseField, reinterpret_cast<void**>(&database));
        if (!database)
            field->QueryInterface(IID_IDataDefMultiTableField,
                                  reinterpret_cast<void**>(&multiTable));
    }
    // Has to be checked before the methods below, which go to multiTable whenever database is
    // empty.
    bool known() const { return database || multiTable; }
    HRESULT name(CComBSTR& out) const {
        return database ? database->GetName(0, &out) : multiTable->GetName(0, &out);
    }
    HRESULT valueType(LONG& out) const {
        return database ? database->get_ValueType(&out) : multiTable->get_ValueType(&out);
    }
    HRESULT size(LONG& out) const {
        return database ? database->get_Size(&out) : multiTable->get_Size(&out);
    }
    // The table names: one for a database field, the table list of a multi-table field.
    HRESULT tableNames(std::vector<CComBSTR>& names) const {
        if (database) {
            CComBSTR table;
            const HRESULT hr = database->get_TableName(&table);
            if (SUCCEEDED(hr))
                names.push_back(table);
            return hr;
        }
        CComPtr<IDataDefTableList> tables;
        HRESULT hr = multiTable->get_Tables(&tables);
        if (FAILED(hr) || !tables)
            return FAILED(hr) ? hr : E_FAIL;
        LONG count = 0;
        if (FAILED(hr = tables->get_Count(&count)))
            return hr;
        for (LONG i = 0; i < count; ++i) {
            CComBSTR table;
            if (FAILED(hr = tables->Item(i, &table)))
                return hr;
            // The list's order is kept, as findEngineField takes the first name. A failure midway
            // leaves the earlier names in the vector, so callers drop it on error.
            names.push_back(table);
        }
        return S_OK;
    }
};

// A part of a join or link tree that may be absent: its getter answers a failure and null then,
// which only means there is none.
template <class Node, class Part>
CComPtr<Part> partOf(Node* node, HRESULT (STDMETHODCALLTYPE Node::*get)(Part**)) {
    CComPtr<Part> part;
    if (FAILED((node->*get)(&part)))
        part.Release();
    return part;
}

HRESULT addNameOnce(IDataDefStringList* names, BSTR name) {
    // An index still at -1 after Find means the name is new. Joins Orders to Customer and Orders
    // to Items thus give three names, not four.
    LONG index = -1;
    HRESULT hr = names->Find(name, &index);
    if (SUCCEEDED(hr) && index == -1)
        hr = names->Add(name);
    return hr;
}

} // namespace

// A 12 becomes QEMemoValue, while an 11, for instance, is cast unchanged; the number is not
// checked against a range.
QEValueTypeEnum CKZXQueryTrimmer::engineValueType(LONG dataDefType) noexcept {
    return dataDefType == kDataDefMemoType ? QEMemoValue : QEValueTypeEnum(dataDefType);
}

HRESULT CKZXQueryTrimmer::raise(HRESULT hr, int line) const {
    return SetQEError(kSourceFile, line, hr, 0, EngineSessionOf(session));
}

// A macro so that __LINE__ is the line of the failing place; inside raise it would be the same for
// every error.
#define TRIMMER_RAISE(hr) raise((hr), __LINE__)

// ---- Properties -------------------------------------------------------------------------------

template <class I>
HRESULT CKZXQueryTrimmer::getHeld(const CComPtr<I>& held, I** out) {
    if (!out)
        return TRIMMER_RAISE(E_POINTER);
    const Guard guard(lock);
    *out = held;
    // An unset property is a success with a null result; otherwise the caller receives a reference
    // of its own.
    if (held)
        held->AddRef();
    return S_OK;
}

template <class I>
HRESULT CKZXQueryTrimmer::putHeld(CComPtr<I>& held, I* given) {
    const Guard guard(lock);
    if (held.p != given)
        held = given;
    return S_OK;
}

HRESULT CKZXQueryTrimmer::get_RequiredFields(IDataDefFields** ppFields) {
    return getHeld(requiredFields, ppFields);
}

HRESULT CKZXQueryTrimmer::put_RequiredFields(IDataDefFields* pFields) {
    return putHeld(requiredFields, pFields);
}

HRESULT CKZXQueryTrimmer::get_TableJoins(IDataDefTableJoins** ppJoins) {
    return getHeld(tableJoins, ppJoins);
}

HRESULT CKZXQueryTrimmer::put_TableJoins(IDataDefTableJoins* pJoins) {
    return putHeld(tableJoins, pJoins);
}

HRESULT CKZXQueryTrimmer::get_RecordFilters(IDataDefFilter** ppFilter) {
    return getHeld(recordFilters, ppFilter);
}

HRESULT CKZXQueryTrimmer::put_RecordFilters(IDataDefFilter* pFilter) {
    return putHeld(recordFilters, pFilter);
}

// ---- Trim -------------------------------------------------------------------------------------

HRESULT CKZXQueryTrimmer::Trim() {
    // Held for the whole run, so a property set from another thread waits until the joins have
    // been replaced and cannot change the input between two steps.
    const Guard guard(lock);
    // Without both inputs there is nothing to trim: the joins stay as they are and the call
    // succeeds.
    if (!requiredFields || !tableJoins)
        return S_OK;
    // Each Trim works with tables and fields of its own: a map or list of an earlier Trim would
    // hand out the tables of its session.
    tableMap.Release();
    convertedFields.Release();
    HRESULT hr = createSession();
    if (SUCCEEDED(hr))
        hr = createConnection();
    // S_FALSE comes up from collectTableNames when the report has no joins. It must be caught
    // before the SUCCEEDED tests, which it would pass, sending convertRequiredFields on without a
    // connection and so into E_FAIL.
    if (hr == S_FALSE)
        return S_OK;
    if (SUCCEEDED(hr))
        hr = convertRequiredFields();
    if (SUCCEEDED(hr))
        hr = buildQueryInfo();
    if (FAILED(hr)) {
        QE_ASSERT(SUCCEEDED(hr));
        return hr;
    }
    return planJoins();
}

HRESULT CKZXQueryTrimmer::createSession() {
    // Objects made from the previous session are let go before the session itself.
    connection.Release();
    queryInfo.Release();
    session.Release();
    CComPtr<IQESession2> made;
    if (FAILED(CQESession::CreateInstance(&made)) || !made)
        return TRIMMER_RAISE(E_FAIL);
    session = made;
    return S_OK;
}

// Gathers each table name once, from the required fields first and then from both sides of the
// joins. Answers S_FALSE when there are no joins, but a failure when there are no required fields,
// since the planner would have nothing to plan for.
HRESULT CKZXQueryTrimmer::collectTableNames(CComPtr<IDataDefStringList>& names) {
    LONG count = 0;
    HRESULT hr = requiredFields->get_Count(&count);
    if (FAILED(hr))
        return hr;
    if (count == 0)
        return TRIMMER_RAISE(E_FAIL);
    if (FAILED(hr = createByClassId(CLSID_DataDefStringList, names)))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IUnknown> item;
        if (FAILED(hr = requiredFields->Item(i, &item)))
            return hr;
        const DataDefField field(item);
        // Passing over an unknown kind here only puts the failure off: convertField refuses the
        // same item later.
        if (!field.known()) {
            QE_ASSERT(field.known());
            continue;
        }
        std::vector<CComBSTR> tables;
        if (FAILED(hr = field.tableNames(tables)))
            return hr;
        for (const CComBSTR& table : tables) {
            if (FAILED(hr = addNameOnce(names, table)))
                return hr;
        }
    }
    LONG joins = 0;
    if (FAILED(hr = tableJoins->get_Count(&joins)))
        return hr;
    if (joins == 0)
        return S_FALSE;
    // A join may run through a table that no required field is in. With fields in A and C and
    // joins A to B and B to C, only this loop brings in B.
    for (LONG i = 0; i < joins; ++i) {
        CComPtr<IDataDefTableJoin> join;
        if (FAILED(hr = tableJoins->Item(i, &join)))
            return hr;
        if (!join)
            return TRIMMER_RAISE(E_INVALIDARG);
        CComBSTR from, to;
        if (FAILED(hr = join->get_FromTableName(&from)) || FAILED(hr = addNameOnce(names, from)) ||
            FAILED(hr = join->get_ToTableName(&to)) || FAILED(hr = addNameOnce(names, to)))
            return hr;
    }
    return S_OK;
}

HRESULT CKZXQueryTrimmer::createConnection() {
    CComPtr<IDataDefStringList> names;
    HRESULT hr = collectTableNames(names);
    // Passes S_FALSE up as well as failures, before a connection is made.
    if (hr != S_OK)
        return hr;
    if (connection) {
        QE_ASSERT(!connection);
        connection.Release();
    }
    if (FAILED(hr = session->CreateConnection(&connection)))
        return hr;
    LONG count = 0;
    if (FAILED(hr = names->get_Count(&count)))
        return hr;
    // Trim has released the map of the run before, so a new one is made here, sized for one entry
    // per name.
    if (!tableMap) {
        if (FAILED(hr = createByClassId(CLSID_DataDefTableMap, tableMap)) ||
            FAILED(hr = tableMap->SetCapacity(count)))
            return hr;
    }
    for (LONG i = 0; i < count; ++i) {
        CComBSTR name;
        if (FAILED(hr = names->Item(i, &name)))
            return hr;
        CComPtr<IQETable> table;
        // The report's table name is given for all four text arguments. writeJoinNode depends on
        // this when it reads a table's alias back as the report's table name.
        if (FAILED(connection->MakeTable(name, name, name, name, QETableType_BaseTable, VARIANT_TRUE,
                                         &table)) ||
            !table) {
            // The table is then missing from the map: convertField passes over its fields, and a
            // link that needs it makes buildQueryInfo fail.
            QE_ASSERT(false);
            continue;
        }
        if (FAILED(hr = tableMap->Add(name, table)))
            return hr;
    }
    return S_OK;
}

// Makes the engine field for a report field in the named table. An empty tableName stands for the
// field's own table or tables; link fields come with the table name of their join.
HRESULT CKZXQueryTrimmer::convertField(IUnknown* item, std::u16string_view tableName) {
    const DataDefField field(item);
    if (!field.known()) {
        QE_ASSERT(field.known());
        return TRIMMER_RAISE(E_FAIL);
    }
    // The view need not end in a null, so its text goes through a string that does.
    CComBSTR table(NQLib500::SWCharString(tableName).c_str());
    HRESULT hr = S_OK;
    if (tableName.empty()) {
        std::vector<CComBSTR> tables;
        if (FAILED(hr = field.tableNames(tables)))
            return hr;
        if (field.multiTable) {
            // Calls itself once per table, now with a name. A field of Orders and Items runs for
            // "Orders" and then for "Items", and each run makes a field in that one table.
            for (const CComBSTR& each : tables) {
                if (FAILED(hr = convertField(item, each.view())))
                    return hr;
            }
            return S_OK;
        }
        if (!tables.empty())
            table = tables.front();
    }
    CComBSTR name;
    LONG valueType = 0;
    LONG size = 0;
    if (FAILED(hr = field.name(name)) || FAILED(hr = field.valueType(valueType)) ||
        FAILED(hr = field.size(size)))
        return hr;
    CComPtr<IUnknown> found;
    // A table that could not be made is no error at this point; its field is simply left
    // unconverted.
    if (FAILED(tableMap->Lookup(table, &found)) || !found) {
        QE_ASSERT(false);
        return S_OK;
    }
    CComPtr<IQETable> engineTable;
    if (FAILED(found->QueryInterface(IID_IQETable, reinterpret_cast<void**>(&engineTable))) ||
        !engineTable)
        return TRIMMER_RAISE(E_UNEXPECTED);
    CComPtr<IQEFields> fields;
    if (FAILED(hr = engineTable->get_Fields(&fields)))
        return hr;
    CComPtr<IQEField> existing;
    // A field may be wanted several times, for example Customer.ID as a required field and as a
    // link's end. The second request stops here, so neither the engine table nor convertedFields
    // gets it twice.
    if (SUCCEEDED(fields->get_Item(CComVariant(name), &existing)) && existing)
        return S_OK;
    CComPtr<IQEField> made;
    // The result is not kept: later steps fetch the field by name from the table's own collection.
    if (FAILED(hr = engineTable->MakeField(name, name, engineValueType(valueType),
                                           QEFieldKind_Database, size, 0, &made)))
        return hr;
    if (!convertedFields && FAILED(hr = createByClassId(CLSID_DataDefFields, convertedFields))) {
        QE_ASSERT(SUCCEEDED(hr));
        return hr;
    }
    // The report's item is stored, not the engine's field, because findDataDefField has to give
    // report fields back for the new joins.
    return convertedFields->Add(item);
}

HRESULT CKZXQueryTrimmer::convertRequiredFields() {
    if (!connection || !requiredFields || !tableJoins)
        return TRIMMER_RAISE(E_FAIL);
    LONG count = 0;
    HRESULT hr = requiredFields->get_Count(&count);
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IUnknown> item;
        if (FAILED(hr = requiredFields->Item(i, &item)) || FAILED(hr = convertField(item, {})))
            return hr;
    }
    LONG joins = 0;
    if (FAILED(hr = tableJoins->get_Count(&joins)))
        return hr;
    // Link fields are converted too, since a join may compare keys that the report does not
    // require, and buildQueryInfo looks up both ends of each link.
    for (LONG i = 0; i < joins; ++i) {
        CComPtr<IDataDefTableJoin> join;
        CComBSTR from, to;
        CComPtr<IDataDefJoinLinks> links;
        LONG linkCount = 0;
        if (FAILED(hr = tableJoins->Item(i, &join)) || !join ||
            FAILED(hr = join->get_FromTableName(&from)) ||
            FAILED(hr = join->get_ToTableName(&to)) || FAILED(hr = join->get_JoinLinks(&links)) ||
            !links || FAILED(hr = links->get_Count(&linkCount))) {
            QE_ASSERT(false);
            // The chain above also stops at a null join or null links while hr is still a success;
            // returning hr alone would then report that all went well.
            return FAILED(hr) ? hr : TRIMMER_RAISE(E_INVALIDARG);
        }
        for (LONG l = 0; l < linkCount; ++l) {
            CComPtr<IDataDefJoinLink> link;
            CComPtr<IUnknown> fromField, toField;
            if (FAILED(hr = links->Item(l, &link)) || !link ||
                FAILED(hr = link->get_FromField(&fromField)) ||
                FAILED(hr = link->get_ToField(&toField)))
                return FAILED(hr) ? hr : TRIMMER_RAISE(E_INVALIDARG);
            // With the join's table name a multi-table field is made only in the table this join
            // names, not in all of its tables.
            if (FAILED(hr = convertField(fromField, from.view())) ||
                FAILED(hr = convertField(toField, to.view())))
                return hr;
        }
    }
    return S_OK;
}

// Goes from a report field to its engine field by table name and field name. It relies on
// createConnection having filled tableMap and on convertField having made the field.
HRESULT CKZXQueryTrimmer::findEngineField(IUnknown* item, CComPtr<IQEField>& engineField) {
    const DataDefField field(item);
    if (!field.known()) {
        QE_ASSERT(field.known());
        return TRIMMER_RAISE(E_FAIL);
    }
    CComBSTR name;
    std::vector<CComBSTR> tables;
    HRESULT hr = S_OK;
    if (FAILED(hr = field.name(name)) || FAILED(hr = field.tableNames(tables)))
        return hr;
    if (tables.empty())
        return TRIMMER_RAISE(E_FAIL);
    CComPtr<IUnknown> found;
    // Unlike convertField, a missing table is a failure here, and the caller decides whether it
    // matters. A success with a null object is turned into E_FAIL.
    if (FAILED(hr = tableMap->Lookup(tables.front(), &found)) || !found) {
        QE_ASSERT(false);
        return FAILED(hr) ? hr : E_FAIL;
    }
    CComPtr<IQETable> engineTable;
    if (FAILED(found->QueryInterface(IID_IQETable, reinterpret_cast<void**>(&engineTable))) ||
        !engineTable)
        return TRIMMER_RAISE(E_UNEXPECTED);
    CComPtr<IQEFields> fields;
    if (FAILED(hr = engineTable->get_Fields(&fields)))
        return hr;
    engineField.Release();
    return fields->get_Item(CComVariant(name), &engineField);
}

HRESULT CKZXQueryTrimmer::buildQueryInfo() {
    if (!connection || !requiredFields || !tableJoins)
        return TRIMMER_RAISE(E_FAIL);
    if (queryInfo) {
        QE_ASSERT(!queryInfo);
        queryInfo.Release();
    }
    // The query info comes from the same session as the tables and links that are put into it.
    HRESULT hr = session->CreateQueryInfo(&queryInfo);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEFields> required;
    CComPtr<IQELinks> links;
    if (FAILED(hr = queryInfo->get_RequiredFields(&required)) ||
        FAILED(hr = queryInfo->get_Links(&links)))
        return hr;
    LONG count = 0;
    if (FAILED(hr = requiredFields->get_Count(&count)))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IUnknown> item;
        if (FAILED(hr = requiredFields->Item(i, &item)))
            return hr;
        if (!item)
            return TRIMMER_RAISE(E_INVALIDARG);
        CComPtr<IQEField> field;
        // A required field without an engine field is left out and the rest go on; for a link's
        // end, further down, the same miss ends the build.
        if (FAILED(findEngineField(item, field)) || !field) {
            QE_ASSERT(false);
            continue;
        }
        if (FAILED(hr = required->Add(field)))
            return hr;
    }
    LONG joins = 0;
    if (FAILED(hr = tableJoins->get_Count(&joins)))
        return hr;
    for (LONG i = 0; i < joins; ++i) {
        CComPtr<IDataDefTableJoin> join;
        LONG joinType = 0, enforcement = 0, linkCount = 0;
        CComPtr<IDataDefJoinLinks> joinLinks;
        if (FAILED(hr = tableJoins->Item(i, &join)))
            return hr;
        if (!join)
            return TRIMMER_RAISE(E_INVALIDARG);
        if (FAILED(hr = join->get_JoinType(&joinType)) ||
            FAILED(hr = join->get_JoinEnforcement(&enforcement)) ||
            FAILED(hr = join->get_JoinLinks(&joinLinks)) || !joinLinks ||
            FAILED(hr = joinLinks->get_Count(&linkCount)))
            return FAILED(hr) ? hr : TRIMMER_RAISE(E_INVALIDARG);
        for (LONG l = 0; l < linkCount; ++l) {
            CComPtr<IDataDefJoinLink> dataDefLink;
            LONG linkOperator = 0;
            CComPtr<IUnknown> fromItem, toItem;
            if (FAILED(hr = joinLinks->Item(l, &dataDefLink)) || !dataDefLink ||
                FAILED(hr = dataDefLink->get_LinkOperator(&linkOperator)) ||
                FAILED(hr = dataDefLink->get_FromField(&fromItem)) ||
                FAILED(hr = dataDefLink->get_ToField(&toItem)))
                return FAILED(hr) ? hr : TRIMMER_RAISE(E_INVALIDARG);
            CComPtr<IQEField> from, to;
            if (FAILED(hr = findEngineField(fromItem, from)) ||
                FAILED(hr = findEngineField(toItem, to)))
                return hr;
            // Each report link becomes an engine link of its own that repeats the type and
            // enforcement of its join. A join over two key pairs gives two links with the same
            // join type and different fields.
            CComPtr<IQELink> link;
            if (FAILED(hr = session->CreateLink(&link)) || FAILED(hr = link->put_FromField(from)) ||
                FAILED(hr = link->put_ToField(to)) ||
                FAILED(hr = link->put_JoinType(QEJoinTypeEnum(joinType))) ||
                FAILED(hr = link->put_EnforceJoin(QETableJoinEnforcedEnum(enforcement))) ||
                FAILED(hr = link->put_LinkOperator(QELinkOperatorEnum(linkOperator))) ||
                FAILED(hr = links->Add(link)))
                return hr;
        }
    }
    return hr;
}

HRESULT CKZXQueryTrimmer::planJoins() {
    // The nothrow form turns a failed allocation into an HRESULT, so no exception leaves through
    // the COM method.
    CQECompositeQueryInfo* planner = new (std::nothrow) CQECompositeQueryInfo(false, false, false,
                                                                            false);
    if (!planner)
        return TRIMMER_RAISE(E_OUTOFMEMORY);
    // Our own reference keeps the planner alive for this function, and the local guard gives it
    // back on every return below.
    planner->AddRef();
    struct Release {
        CQECompositeQueryInfo* planner;
        ~Release() { planner->Release(); }
    } release{planner};
    HRESULT hr = planner->build(EngineSessionOf(session), queryInfo, 1, 0);
    if (FAILED(hr))
        return hr;
    // A plain pointer without a reference of its own: it is used only while the guard still holds
    // the planner.
    CQEQueryNode* root = planner->getRoot();
    if (!root)
        return TRIMMER_RAISE(E_FAIL);
    // The new joins first: the client's collection is emptied only once they are complete.
    CComPtr<IDataDefTableJoins> trimmed;
    if (FAILED(hr = createByClassId(CLSID_DataDefTableJoins, trimmed))) {
        QE_ASSERT(SUCCEEDED(hr));
        return hr;
    }
    // A failure while writing leaves the client's collection as it was, because Clear is reached
    // only after the whole tree has been written.
    if (FAILED(hr = writeJoinTree(root, trimmed)) || FAILED(hr = tableJoins->Clear()))
        return hr;
    // The collection the client put in is now empty; the trimmed joins are in a new object, which
    // get_TableJoins hands out.
    tableJoins = trimmed;
    return S_OK;
}

// Writes a node's join before those of its children. A node without join information adds nothing
// itself, but its children are still visited.
HRESULT CKZXQueryTrimmer::writeJoinTree(CQEQueryNode* node, IDataDefTableJoins* target) {
    CComPtr<IQEJoinNode> join;
    if (SUCCEEDED(node->getJoinInfo(&join)) && join) {
        const HRESULT hr = writeJoinNode(join, target);
        if (FAILED(hr))
            return hr;
    }
    for (const std::unique_ptr<CQEQueryNode>& child : node->getChildren()) {
        const HRESULT hr = writeJoinTree(child.get(), target);
        if (FAILED(hr)) {
            QE_ASSERT(SUCCEEDED(hr));
            return hr;
        }
    }
    return S_OK;
}

// Writes one report join for this node and then goes down its two subtrees, so an outer join node
// comes before the ones it is built on.
HRESULT CKZXQueryTrimmer::writeJoinNode(IQEJoinNode* join, IDataDefTableJoins* target) {
    QEJoinTypeEnum joinType{};
    HRESULT hr = join->get_JoinType(&joinType);
    if (FAILED(hr))
        return hr;
    const CComPtr<IQETable> fromTable = partOf(join, &IQEJoinNode::get_FromTable);
    const CComPtr<IQETable> toTable = partOf(join, &IQEJoinNode::get_ToTable);
    const CComPtr<IQEJoinNode> fromSubTree = partOf(join, &IQEJoinNode::get_FromSubTree);
    const CComPtr<IQEJoinNode> toSubTree = partOf(join, &IQEJoinNode::get_ToSubTree);
    const CComPtr<IQELinkNode> links = partOf(join, &IQEJoinNode::get_Links);
    CComPtr<IDataDefTableJoin> made;
    if (FAILED(hr = createByClassId(CLSID_DataDefTableJoin, made))) {
        QE_ASSERT(SUCCEEDED(hr));
        return hr;
    }
    CComBSTR names[2];
    for (const bool fromSide : {true, false}) {
        // A side that is a subtree has no table of its own, so the table is taken from the links.
        // For A joined to B, and that to C on B.ID = C.ID, the outer node has no from table; the
        // link's from field gives B. The joins written are B to C and then A to B.
        CComPtr<IQETable> table = fromSide ? fromTable : toTable;
        if (!table && (FAILED(findSideTable(links, fromSide, table)) || !table))
            return S_OK; // a side without a table adds no join
        if (FAILED(hr = table->get_Alias(&names[fromSide ? 0 : 1])))
            return hr;
    }
    CComPtr<IDataDefJoinLinks> joinLinks;
    if (FAILED(hr = made->put_FromTableName(names[0])) ||
        FAILED(hr = made->put_ToTableName(names[1])) ||
        FAILED(hr = made->put_JoinType(LONG(joinType))) ||
        FAILED(hr = createByClassId(CLSID_DataDefJoinLinks, joinLinks)) ||
        FAILED(hr = writeLinkNodes(links, joinLinks)) ||
        FAILED(hr = made->putref_JoinLinks(joinLinks)) || FAILED(hr = target->Add(made)))
        return hr;
    // The subtrees add to the same target, so the nested joins end up in one flat collection.
    if (fromSubTree && FAILED(hr = writeJoinNode(fromSubTree, target)))
        return hr;
    if (toSubTree && FAILED(hr = writeJoinNode(toSubTree, target)))
        return hr;
    return S_OK;
}

// Finds the table on one side of a link tree, taking the first link that yields one. It needs a
// link tree: a join side with neither a table nor links gives an error, on which writeJoinNode
// adds no join.
HRESULT CKZXQueryTrimmer::findSideTable(IQELinkNode* links, bool fromSide,
                                        CComPtr<IQETable>& table) {
    if (!links)
        return TRIMMER_RAISE(E_FAIL);
    HRESULT hr = S_OK;
    const CComPtr<IQEField> field = partOf(links, fromSide ? &IQELinkNode::get_FromField
                                                           : &IQELinkNode::get_ToField);
    // A node with a field on the wanted side is decided here, and its subtrees are not searched.
    if (field) {
        CComPtr<IQEDatabaseField> database;
        CComPtr<IQEExpressionField> expression;
        if (SUCCEEDED(field->QueryInterface(IID_IQEDatabaseField,
                                            reinterpret_cast<void**>(&database))) &&
            database)
            return database->get_table(&table);
        if (SUCCEEDED(field->QueryInterface(IID_IQEExpressionField,
                                            reinterpret_cast<void**>(&expression))) &&
            expression) {
            // An expression may draw on several tables; the one at index 0 stands for the side.
            CComPtr<IQETables> tables;
            if (FAILED(hr = expression->get_Tables(&tables)) || !tables)
                return FAILED(hr) ? hr : E_FAIL;
            return tables->get_Item(CComVariant(int32_t(0)), &table);
        }
        return TRIMMER_RAISE(E_FAIL);
    }
    // A failure in the from subtree does not end the search, while the result of the to subtree is
    // final.
    if (const CComPtr<IQELinkNode> sub = partOf(links, &IQELinkNode::get_FromSubTree);
        sub && SUCCEEDED(findSideTable(sub, fromSide, table)) && table)
        return S_OK;
    if (const CComPtr<IQELinkNode> sub = partOf(links, &IQELinkNode::get_ToSubTree))
        return findSideTable(sub, fromSide, table);
    return E_FAIL;
}

// Flattens a link tree into a list: a node with a from field becomes one link, and any other node
// passes on its two halves, from side first. A node over two single links therefore adds two links
// in that order. A null tree adds none, which leaves a join without links.
HRESULT CKZXQueryTrimmer::writeLinkNodes(IQELinkNode* links, IDataDefJoinLinks* target) {
    if (!links)
        return S_OK;
    HRESULT hr = S_OK;
    const CComPtr<IQEField> from = partOf(links, &IQELinkNode::get_FromField);
    if (from) {
        QELinkOperatorEnum linkOperator{};
        const CComPtr<IQEField> to = partOf(links, &IQELinkNode::get_ToField);
        if (!to) {
            QE_ASSERT(to != nullptr);
            return TRIMMER_RAISE(E_FAIL);
        }
        CComPtr<IUnknown> dataDefFrom, dataDefTo;
        CComPtr<IDataDefJoinLink> link;
        // Both ends are turned back into the report's own field objects before a link is made, so
        // a field that cannot be found adds no half-filled link.
        if (FAILED(hr = findDataDefField(from, dataDefFrom)) ||
            FAILED(hr = findDataDefField(to, dataDefTo)) ||
            FAILED(hr = links->get_LinkOperator(&linkOperator)) ||
            FAILED(hr = createByClassId(CLSID_DataDefJoinLink, link)) ||
            FAILED(hr = link->putref_FromField(dataDefFrom)) ||
            FAILED(hr = link->putref_ToField(dataDefTo)) ||
            FAILED(hr = link->put_LinkOperator(LONG(linkOperator))))
            return hr;
        return target->Add(link);
    }
    const CComPtr<IQELinkNode> fromSub = partOf(links, &IQELinkNode::get_FromSubTree);
    const CComPtr<IQELinkNode> toSub = partOf(links, &IQELinkNode::get_ToSubTree);
    // A node with neither fields nor subtrees is an empty one and adds nothing; just one subtree
    // is an error, as a node joins two halves.
    if (!fromSub && !toSub)
        return S_OK;
    if (!fromSub || !toSub) {
        QE_ASSERT(fromSub && toSub);
        return TRIMMER_RAISE(E_FAIL);
    }
    if (FAILED(hr = writeLinkNodes(fromSub, target)))
        return hr;
    return writeLinkNodes(toSub, target);
}

HRESULT CKZXQueryTrimmer::findDataDefField(IQEField* field, CComPtr<IUnknown>& dataDefField) {
    // The list exists only once convertField has added a field, so without it no field can be
    // found.
    if (!convertedFields)
        return TRIMMER_RAISE(E_FAIL);
    CComBSTR fullName, name;
    LONG index = -1;
    HRESULT hr = S_OK;
    // The full name goes first because a name such as ID can occur in several tables.
    if (FAILED(hr = field->get_FullName(&fullName)) ||
        FAILED(hr = convertedFields->Find(fullName, kDataDefFindQualifiedName, 0, &index)))
        return hr;
    // The plain name is tried only when the full name left the index at -1. If that finds nothing
    // either, the -1 must be caught before it is used as a position.
    if (index == -1 && (FAILED(hr = field->get_Name(&name)) ||
                        FAILED(hr = convertedFields->Find(name, kDataDefFindName, 0, &index))))
        return hr;
    if (index == -1)
        return TRIMMER_RAISE(E_FAIL);
    // Emptied before the list writes the found item, so a reference the caller's pointer still
    // held is not lost.
    dataDefField.Release();
    return convertedFields->Item(index, &dataDefField);
}
