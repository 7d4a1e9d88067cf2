// Rowset tables and child tables: the rowset a rowset table opens through its connection when
// it stands for a command, the link to the rowset it stands for, the default parameter values
// for opening it, and the tables a driver derives from a table.
#include "qetable.h"

#include "dberrorinfo.h"
#include "dbrecord.h"
#include "driverlistfixups.h"
#include "isomnivarconnection.h"
#include "makedbtableinfo.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qeerrorraise.h"
#include "qeparametervalue.h"
#include "safearrayhelpers.h"
#include "simpleqetables.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "collectioniter.h"
#include "iqeparameters.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>
#include <vector>

using NQLib500::SWCharString;

void CQETable::detachRowset(IQERowset* rowset) noexcept {
    // The link is cut only if it still points at the rowset that is letting go; a call for some
    // other rowset changes nothing.
    if (attachedRowset && attachedRowset == rowset)
        attachedRowset = nullptr;
}

// The rowset is opened under the table's alias. What stands for the command is either this table
// or its text, and the connection can tell them apart by the variant's type, an object or a
// string.
HRESULT CQETable::openRowset(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                             IQERowset** ppRowset, bool dataRequested, bool isFromQueryOrZolvane) {
    if (commandText.isEmpty() || !connection)
        return raise(E_FAIL);
    // The connection takes the table itself where it can bind the command's parameters (or
    // the fields are known and data is asked for), else the command text.
    CComVariant rowsetInfo;
    // Known fields count only when data is wanted. For a schema-only call on a table that cannot
    // handle a parameterized command, the text is sent even if the fields are there.
    if ((fields && dataRequested) || canHandleParameterizedCommand())
        rowsetInfo = static_cast<IDispatch*>(static_cast<IQETable*>(this));
    else
        rowsetInfo = CComBSTR(uint32_t(commandText.length()), commandText.data());
    // The call gets its own copy of the caller's bindings, which is cleared when this method
    // returns.
    CComVariant bindings;
    HRESULT hr = bindings.Copy(&clientBindingInfo);
    if (FAILED(hr))
        return raise(hr);
    const CComBSTR rowsetName(uint32_t(alias.length()), alias.data());
    // Without a request for data the rowset is opened for its schema only; otherwise no option is
    // set.
    const QEOpenRowsetOptionEnum options =
        dataRequested ? QEOpenRowsetOptionEnum(0) : QEOpenRowset_ForSchemaOnly;
    return static_cast<IQEConnection*>(connection)
        ->OpenRowsetWithBindingInfoEx(bindings, rowsetName, rowsetInfo, options,
                                      parameterValueInfo,
                                      isFromQueryOrZolvane ? VARIANT_TRUE : VARIANT_FALSE,
                                      ppRowset);
}

// The shape of the result follows the number of values made: none leaves the variant untouched,
// one gives a plain VT_UNKNOWN, two or more give an array of them. S_OK can thus come back with
// nothing written, so the variant must be initialised beforehand.
HRESULT MakeDefaultParameterValues(IQETable* table, VARIANT* values, CQESession* session) {
    if (!table)
        return SetQEError("QETable", 0, E_POINTER, 0, session);
    CComPtr<IQEParameters> parameters;
    if (FAILED(table->get_Parameters(&parameters)) || !parameters)
        return S_OK;
    std::vector<CComPtr<IQEParameterValue>> made;
    try {
        for (CollectionIter<IQEParameter> it(parameters.p); it.current(); it.next()) {
            CComVariant defaultValue;
            // A parameter whose default cannot be read still gets a value object, made from an
            // empty variant.
            if (FAILED(it.current()->get_DefaultValue(&defaultValue)))
                defaultValue.Clear();
            CQEParameterValue* value = nullptr;
            // A parameter whose value cannot be made is left out, so there may be fewer values
            // than parameters: of two, one failure leaves the single-value form.
            if (FAILED(CQEParameterValue::CreateInstance(&value, session, it.current(),
                                                         &defaultValue)))
                continue;
            CComPtr<IQEParameterValue> kept;
            kept.Attach(value);
            made.push_back(std::move(kept));
        }
    } catch (const std::bad_alloc&) {
        return SetQEError("QETable", 0, E_OUTOFMEMORY, 0, session);
    }
    if (!values || made.empty())
        return S_OK;
    if (made.size() == 1) {
        VariantClear(values);
        values->vt = VT_UNKNOWN;
        // Detach moves the reference into the variant, so clearing the variant later releases the
        // value.
        values->punkVal = made.front().Detach();
        return S_OK;
    }
    // These are borrowed pointers; made keeps the values alive until the array has been built.
    std::vector<IUnknown*> list;
    try {
        for (const CComPtr<IQEParameterValue>& value : made)
            list.push_back(value.p);
    } catch (const std::bad_alloc&) {
        return S_OK;
    }
    SAFEARRAY* array = nullptr;
    // Without the array the values stay as they were.
    if (FAILED(MakeUnknownSafeArray(list, &array)))
        return S_OK;
    VariantClear(values);
    values->vt = VT_ARRAY | VT_UNKNOWN;
    values->parray = array;
    return S_OK;
}

// S_OK with a null result means there are no child tables to offer, either because of the kind of
// connection or because the driver does not implement the call. Callers must test the pointer as
// well as the result.
HRESULT CQETable::get_ChildTables(IQETables** ppTables) {
    if (!ppTables)
        return raise(E_POINTER);
    *ppTables = nullptr;
    // Tested before the driver is asked for, so this kind of connection gets the null result and
    // not the error below.
    if (connection && IsOmnivarConnection(connection))
        return S_OK;
    if (!connection || !connection->getDbDll())
        return raise(E_UNEXPECTED);
    // A driver is never handed a connection it did not give.
    if (!connection->getDllServerHandle())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
    if (!record)
        return raise(E_OUTOFMEMORY);
    HRESULT hr = MakeDbTableInfo(this, record.get());
    if (FAILED(hr))
        return hr;
    DbRecordList<DbTableInfo> children;
    std::vector<DbRecordList<DbFieldInfo>> fieldLists;
    DbErrorInfo* chain = nullptr;
    const DbResult result = connection->getDbDll()->fetchChildTables(
        connection->getDllServerHandle(), record.get(), children, fieldLists, &chain);
    if (result == DbErr_NotImplemented) {
        // The error chain has to be released on this path and on success; on a real error it goes
        // to SetQEDbError instead.
        ReleaseDbErrorInfo(chain);
        return S_OK;
    }
    if (result != DbErr_NoError)
        return SetQEDbError("QETable", 0, getQESession(), result, chain, true);
    ReleaseDbErrorInfo(chain);
    CSimpleQETables* list = nullptr;
    hr = CSimpleQETables::Create(&list, getQESession(), false, true);
    if (FAILED(hr))
        return hr;
    // An early return below releases the list, and the caller's pointer stays null until every
    // table is in.
    CComPtr<IQETables> held;
    held.Attach(list);
    try {
        // The two lists run in parallel, fieldLists[i] belonging to children[i]. The loop ends
        // with the shorter one, so three children with two field lists give at most two tables.
        for (size_t i = 0; i < children.size() && i < fieldLists.size(); ++i) {
            const DbTableInfo* child = children[i].get();
            if (!child)
                continue;
            CQETable* table = nullptr;
            if (FAILED(CQETable::CreateFromDriverInfo(&table, getQESession(), connection, child)))
                continue;
            connection->addChild(table);
            hr = list->append(table);
            if (FAILED(hr))
                return hr;
            const CComBSTR validAlias(
                table->getValidAlias(SWCharString(child->tableName)).c_str());
            table->put_Alias(validAlias);
            DbRecordList<DbFieldInfo>& fieldRecords = fieldLists[i];
            // Unnamed fields are named first, since a name given here could clash with an existing
            // one; the second call then settles duplicates.
            NameUnnamedDbFields(fieldRecords);
            MakeDbFieldNamesUnique(fieldRecords);
            // Null records are dropped. The pointers borrow from fieldRecords, which must
            // therefore not be cleared until the table has built its fields.
            std::vector<const DbFieldInfo*> pointers;
            pointers.reserve(fieldRecords.size());
            for (const DbRecordPtr<DbFieldInfo>& field : fieldRecords) {
                if (field)
                    pointers.push_back(field.get());
            }
            table->fieldsFromDriverInfo(QEFieldInfoList(pointers));
            fieldRecords.clear();
        }
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    *ppTables = held.Detach();
    return S_OK;
}
