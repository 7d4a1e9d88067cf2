// Copies of a table, and the move of a table to another connection.
#include "qetable.h"

#include "qeconnection.h"
#include "qedatabasefield.h"
#include "qefields.h"
#include "qeproperties.h"

#include "atl/comptr.h"

// Builds a second table from an existing one, or moves a table to another connection. A copy takes
// the plain values first, then a parent, and then its own fields, indexes and parameters; it joins
// the connection's tables after those, and the properties come last. The first failure along that
// path ends the copy. A move leaves the old connection before the new one is stored and joined.
HRESULT CQETable::MakeCopy(IQETable** ppTable) {
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    CQETable* copy = nullptr;
    const HRESULT hr =
        create(&copy, getQESession(), [&](CQETable& made) { return made.initCopy(*this); });
    if (FAILED(hr))
        return hr;
    IQETable* face = copy;
    face->AddRef();
    *ppTable = face;
    return S_OK;
}

HRESULT CQETable::initCopy(CQETable& source) {
    setQESession(source.getQESession(), true);
    connection = source.connection;
    name = source.name;
    description = source.description;
    qualifiedName = source.qualifiedName;
    overriddenQualifiedTableName = source.overriddenQualifiedTableName;
    tableId = source.tableId;
    qualifiers = source.qualifiers;
    tableType = source.tableType;
    alias = source.alias;
    isFlat = source.isFlat;
    isLinkable = source.isLinkable;
    attachedRowset = source.attachedRowset;
    commandText = source.commandText;
    // External indexes, MaintainPre9Behaviour, the file name and the binary data start empty.
    if (QEConnectedObject* parent = source.getParentObject())
        parent->addChild(this);

    // Only a collection the source already holds is copied, and nothing is fetched here. A copy
    // whose source had no fields yet also starts with none, so its own get_Fields can still fetch
    // them.
    if (source.fields) {
        HRESULT hr = ensureFields();
        HRESULT refused = S_OK;
        if (SUCCEEDED(hr))
            hr = source.copyFieldsFor(
                *this, [&](CQEDatabaseField* copy) { return fields->append(copy); }, refused);
        // A refused field does not stop the loop in copyFieldsFor: if the second of three is
        // refused, the first and third are still appended, and the refusal then fails the whole
        // copy.
        if (SUCCEEDED(hr))
            hr = refused;
        if (FAILED(hr))
            return hr;
    }
    if (source.indexes) {
        const HRESULT hr = copyIndexes(source);
        if (FAILED(hr))
            return hr;
    }
    if (source.parameters) {
        const HRESULT hr = copyParameters(source);
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = connection ? connection->addTable(this) : S_OK;
    if (SUCCEEDED(hr) && source.tableProperties)
        hr = source.tableProperties->copy(getQESession(), &tableProperties);
    return hr;
}

HRESULT CQETable::ChangeConnection(IQEConnection* pConnection) {
    auto* target = dynamic_cast<CQEConnection*>(pConnection);
    if (!target)
        return raise(E_INVALIDARG);
    return setConnection(target);
}

HRESULT CQETable::setConnection(CQEConnection* newConnection) {
    if (!newConnection)
        return raise(E_POINTER);
    if (connection) {
        const HRESULT hr = connection->removeTable(this);
        if (FAILED(hr))
            return hr;
        // A table that stands for a rowset stays the rowset's child.
        if (!attachedRowset && getParentObject()) {
            bool deleted = false;
            // Leaving the parent can delete this table. When it does, no member may be touched any
            // more, so the method returns at once and the new connection is neither stored nor
            // told.
            disconnectFromParent(deleted, true);
            if (deleted)
                return S_OK;
        }
    }
    connection = newConnection;
    if (!attachedRowset && !getParentObject())
        newConnection->addChild(this);
    return newConnection->addTable(this);
}
