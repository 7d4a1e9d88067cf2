// The query info and the connections it reads: the view test (whether the query goes through a
// semantic view), the capability properties of its connection, the child connections it uses
// and their opening.
#include "qequeryinfo.h"

#include "isomnivarconnection.h"
#include "qeconnection.h"
#include "qeenumnumber.h"
#include "qesession.h"

#include "atl/comvariant.h"
#include "iqedatabasefield.h"
#include "iqetable.h"

namespace {

// Finds the connections behind a query, mostly by going from a required field to its table and on
// to the table's connection. The view test, the property lookup and an Open without a given
// connection start that way; get_ChildConnections works from the connection it is handed. Answers
// are kept in the query info and reused: the view verdict, the first connection met, the
// properties and the used connections. The order of calls therefore matters, because whichever
// call first fills the used connections settles them for the later ones.
bool isDatabaseField(IQEField* field) {
    int32_t kind = QEFieldKind_Unknown;
    return field && SUCCEEDED(GetEnumNumber(*field, &IQEField::get_FieldKind, kind)) &&
           kind == QEFieldKind_Database;
}

// The table of a database field; null for any other field or when it cannot be read.
CComPtr<IQETable> databaseFieldTable(IQEField* field) {
    CComPtr<IQETable> table;
    if (!isDatabaseField(field))
        return table;
    if (CComQIPtr<IQEDatabaseField> database{field})
        database->get_table(&table);
    return table;
}

} // namespace

// ---- The view test ---------------------------------------------------------------------------

HRESULT CQEQueryInfo::isOmnivarField(IQEField* field, bool& isOmnivar) {
    // A field that is not a database field has no connection to test, so it counts as a plain no
    // and not as an error.
    isOmnivar = false;
    if (!isDatabaseField(field))
        return S_OK;
    CQEConnection* connection =
        qeSession ? qeSession->findConnectionOfTable(databaseFieldTable(field)) : nullptr;
    // An error rather than a no, so that usesOmnivar leaves its verdict open.
    if (!connection)
        return raise(E_FAIL);
    // Set before the test below, so it holds the connection of the first database field resolved,
    // whatever that test says.
    if (!viewConnection)
        viewConnection = connection;
    isOmnivar = IsOmnivarConnection(connection);
    return S_OK;
}

// The state is 1 for yes and 0 for no; another value means undecided. The first view field settles
// a yes, while a no needs the whole list to be read.
bool CQEQueryInfo::usesOmnivar() {
    if (usesOmnivarState == 0 || usesOmnivarState == 1)
        return usesOmnivarState == 1;
    // Not stored, so a field list set later is still tested.
    if (!requiredFields)
        return false;
    LONG count = 0;
    if (FAILED(requiredFields->get_Count(&count)))
        return false;
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        bool isOmnivar = false;
        if (FAILED(requiredFields->get_Item(CComVariant(int32_t(i)), &field)) ||
            FAILED(isOmnivarField(field, isOmnivar)))
            return false; // undecided: the next call asks again
        if (isOmnivar) {
            usesOmnivarState = 1;
            return true;
        }
    }
    // Reached only when no field failed and none was a view field. An empty list gets here too and
    // is stored as no.
    usesOmnivarState = 0;
    return false;
}

// ---- Connections -----------------------------------------------------------------------------

CComPtr<IQEConnection> CQEQueryInfo::firstFieldConnection() {
    CComPtr<IQEConnection> connection;
    LONG count = 0;
    if (!requiredFields || FAILED(requiredFields->get_Count(&count)))
        return connection;
    // Stops at the first connection found. Fields that cannot be read or have no table are passed
    // over, so null comes back only when no field leads to a connection.
    for (LONG i = 0; i < count && !connection; ++i) {
        CComPtr<IQEField> field;
        if (FAILED(requiredFields->get_Item(CComVariant(int32_t(i)), &field)))
            continue;
        if (CComPtr<IQETable> table = databaseFieldTable(field))
            table->get_Connection(&connection);
    }
    return connection;
}

// The connection matters only until the list is filled; later calls keep the first list even if
// they pass another connection.
HRESULT CQEQueryInfo::fillUsedConnections(IQEConnection& connection) {
    if (usedConnections)
        return S_OK;
    return connection.get_ConnectionsUsed(this, &usedConnections);
}

HRESULT CQEQueryInfo::get_Properties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = nullptr;
    // Only a real object ends up cached, so a call that failed is tried again next time.
    if (!propertiesCache) {
        CComPtr<IQEConnection> connection = firstFieldConnection();
        if (!connection)
            return E_INVALIDARG;
        const HRESULT hr = connection->get_PropertiesForQuery(this, &propertiesCache);
        if (FAILED(hr))
            return hr;
        // Success without an object is turned into a failure, so the caller does not get S_OK with
        // a null pointer.
        if (!propertiesCache)
            return raise(E_FAIL);
    }
    *ppProperties = CComPtr<IQEProperties>(propertiesCache).Detach();
    return S_OK;
}

// Hands out the parent's child connections that the query uses, in the parent's order: children A,
// B, C with used C, A give A, C. With no match the result is an empty collection, not null.
HRESULT CQEQueryInfo::get_ChildConnections(IQEConnection* parentConnection,
                                           IQEConnections** ppConnections) {
    // Cleared ahead of the argument check, so the output is null on failure even when only the
    // parent is missing.
    if (ppConnections)
        *ppConnections = nullptr;
    if (!parentConnection || !ppConnections)
        return raise(E_POINTER);
    CComPtr<IQEConnections> result;
    HRESULT hr = qeSession ? qeSession->CreateConnections(&result) : E_UNEXPECTED;
    if (FAILED(hr))
        return hr;
    if (!result)
        return raise(E_UNEXPECTED);
    hr = fillUsedConnections(*parentConnection);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEConnections> children;
    hr = parentConnection->get_ChildConnections(&children);
    if (FAILED(hr))
        return hr;
    LONG childCount = 0;
    LONG usedCount = 0;
    if (children)
        hr = children->get_Count(&childCount);
    if (SUCCEEDED(hr) && usedConnections)
        hr = usedConnections->get_Count(&usedCount);
    // Both loops test hr, so the first failure stops them and the partly filled collection is
    // dropped.
    for (LONG i = 0; SUCCEEDED(hr) && i < childCount; ++i) {
        CComPtr<IQEConnection> child;
        hr = children->get_Item(i, &child);
        for (LONG j = 0; SUCCEEDED(hr) && j < usedCount; ++j) {
            CComPtr<IQEConnection> used;
            hr = usedConnections->get_Item(j, &used);
            // Compares interface pointers, so both collections must hand out the same object for a
            // match. The null test keeps two empty entries from matching, and the break adds a
            // child once even if it is listed as used twice.
            if (SUCCEEDED(hr) && used && used == child) {
                hr = result->Add(child);
                break;
            }
        }
    }
    if (FAILED(hr))
        return hr;
    *ppConnections = result.Detach();
    return S_OK;
}

HRESULT CQEQueryInfo::Open(IQEConnection* parentConnection,
                           QEOpenConnectionOptionEnum connectionOptions) {
    CComPtr<IQEConnection> connection(parentConnection);
    // A connection passed in wins; the one of the first usable field is only the fallback.
    if (!connection) {
        connection = firstFieldConnection();
        if (!connection)
            return raise(E_UNEXPECTED);
    }
    // Has to come first, because the list it fills is what tells the connection which children to
    // open.
    const HRESULT hr = fillUsedConnections(*connection);
    if (FAILED(hr))
        return hr;
    return connection->OpenUsedChildren(usedConnections, connectionOptions);
}
