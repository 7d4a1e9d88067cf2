// What a connection hands out of its catalog besides tables: the expression fields made on it,
// the foreign keys between its tables and the server functions of its driver.
#include "qeconnection.h"

#include "bstrtext.h"
#include "connectionproperties.h"
#include "dberrorinfo.h"
#include "dbrecord.h"
#include "iqetables.h"
#include "makedbtableinfo.h"
#include "qeassert.h"
#include "qeconnectionerrors.h"
#include "qeexpressionfield.h"
#include "qefields.h"
#include "qeforeignkeyinfo.h"
#include "qeforeignkeyinfoitems.h"
#include "qeserverfunctioncategories.h"
#include "variantaccessors.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <new>
#include <string>

using NQLib500::SWCharString;

namespace {

// Hands out three kinds of objects built on the connection: expression fields, foreign keys and
// server function categories. Expression fields are made here and remembered in expressionFields,
// which both the naming loop and the collection getter read. The other two come from the driver,
// so they need an open connection, and the records it returns are wrapped in new objects. Output
// pointers are cleared before the work and filled only at the end, so a failed call hands back
// null.
constexpr uint32_t kExpressionsSupported = 140;
constexpr uint32_t kNoExpressionFieldsMessage = 214;
constexpr uint32_t kExpressionBaseName = 235;

} // namespace

// ---- Expression fields ----------------------------------------------------------------------

HRESULT CQEConnection::makeUniqueExpressionName(SWCharString& name) {
    SWCharString base;
    loadQEMessage(base, kExpressionBaseName, true);
    QE_ASSERT(!base.isEmpty());
    for (;;) {
        // The counter belongs to the connection and is not set back here, so the search goes on
        // from the last number tried: after 2 it tries the base text with 3, then with 4 if that
        // is taken.
        ++expressionNameCounter;
        name = base;
        name += SWCharString::fromUtf8(std::to_string(expressionNameCounter));
        bool taken = false;
        for (QEBase* object : expressionFields) {
            auto* field = dynamic_cast<CQEExpressionField*>(object);
            BSTR fieldName = nullptr;
            // Names are compared without regard to case. An object that is not an expression
            // field, or whose name cannot be read, does not count as a clash.
            if (field && SUCCEEDED(field->get_Name(&fieldName)))
                taken = SWCharString::equalsNoCase(BstrView(fieldName), name.view());
            // Freed before the break below, so a match does not leak the string. SysFreeString
            // accepts the null left by a skipped object.
            SysFreeString(fieldName);
            if (taken)
                break;
        }
        if (!taken)
            return S_OK;
    }
}

// Checks the arguments, the connection's state and the capability in that order, then makes the
// field and records it in expressionFields. The caller receives the reference that Create gives;
// no further one is taken here for the set.
HRESULT CQEConnection::CreateExpressionField(BSTR exprText, BSTR fieldName,
                                             QEValueTypeEnum DataType, LONG FieldSize,
                                             LONG fieldAttributes, LONG fieldPrecision,
                                             IQEExpressionField** ppField) {
    if (!ppField)
        return raise(E_POINTER);
    *ppField = nullptr;
    if (BstrView(exprText).empty())
        return raise(E_INVALIDARG);
    // A closed connection takes only fields whose type and size are given.
    if (!getIsOffline() && !isOpen() && (DataType == QEUnknownValue || FieldSize == 0))
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    if (!GetConnectionPropertyBool(this, kExpressionsSupported, false))
        return raise(E_NOTIMPL, kNoExpressionFieldsMessage);
    // Declared outside the try block so that the handler can release a field already made when the
    // insert runs out of memory.
    CQEExpressionField* field = nullptr;
    try {
        SWCharString name(BstrView(fieldName));
        // A free name is sought only when none is given; a given name goes to Create as it is.
        if (name.isEmpty()) {
            const HRESULT hr = makeUniqueExpressionName(name);
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = CQEExpressionField::Create(
            &field, qeSession, this, SWCharString(BstrView(exprText)), name, DataType,
            uint32_t(FieldSize), fieldAttributes, fieldPrecision);
        if (FAILED(hr))
            return hr;
        expressionFields.insert(field);
    } catch (const std::bad_alloc&) {
        if (field)
            static_cast<IQEExpressionField*>(field)->Release();
        return raise(E_OUTOFMEMORY);
    }
    // The field tells the connection when it goes, so the set never holds a destroyed one.
    if (FAILED(field->addDependentObject(this))) {
        // The erase has to come first: the Release may destroy the field, and the set would then
        // hold a dangling pointer.
        expressionFields.erase(field);
        static_cast<IQEExpressionField*>(field)->Release();
        return raise(E_OUTOFMEMORY);
    }
    *ppField = field;
    return S_OK;
}

// Builds a new collection on each call by walking expressionFields, so the set itself is not
// handed out.
HRESULT CQEConnection::get_ExpressionFields(IQEFields** ppFields) {
    if (!ppFields)
        return raise(E_POINTER);
    *ppFields = nullptr;
    CQEFields* made = nullptr;
    HRESULT hr = CQEFields::Create(&made, qeSession, true, true);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    CComPtr<IQEFields> fields;
    // Attach takes over the reference from Create, so a failed append releases the collection on
    // return; Detach passes that reference to the caller.
    fields.Attach(made);
    for (QEBase* object : expressionFields) {
        if (auto* field = dynamic_cast<CQEExpressionField*>(object)) {
            hr = made->append(field);
            if (FAILED(hr))
                return raise(hr);
        }
    }
    *ppFields = fields.Detach();
    return S_OK;
}

// ---- Foreign keys ---------------------------------------------------------------------------

namespace {

// The table a foreign-key argument names: a table object, or a name looked up in Tables; none
// for any other value. Returned, not raised: the failure of getting Tables.
HRESULT tableArgument(IQEConnection* connection, const VARIANT& argument, CComPtr<IQETable>& table,
                      bool& invalid) {
    invalid = false;
    // An object that is no table is reported through invalid together with S_OK, which keeps the
    // failure codes for get_Tables. The caller turns invalid into E_INVALIDARG.
    if (VariantIsObject(argument)) {
        IUnknown* object = VariantGetInterface(argument);
        if (!object ||
            FAILED(object->QueryInterface(IID_IQETable, reinterpret_cast<void**>(&table))))
            invalid = true;
        return S_OK;
    }
    if (!VariantIsString(argument))
        return S_OK;
    CComPtr<IQETables> tables;
    const HRESULT hr = connection->get_Tables(&tables);
    if (FAILED(hr))
        return hr;
    // A failed lookup and a lookup that yields no table are treated alike, as a wrong argument.
    if (FAILED(tables->get_Item(argument, &table)) || !table)
        invalid = true;
    return S_OK;
}

} // namespace

// Turns each argument into a table record, has the driver find the keys for the pair, and wraps
// every returned record in an object of the list.
HRESULT CQEConnection::GetForeignKeyInfo(VARIANT pkTable, VARIANT fkTable,
                                         IQEForeignKeyInfoItems** ppItems) {
    if (!ppItems)
        return raise(E_POINTER);
    *ppItems = nullptr;
    if (!isOpen())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    // Index 0 is the primary-key side and 1 the foreign-key side in all three arrays, which is
    // also the order in which the driver gets the records.
    CComPtr<IQETable> sides[2];
    DbRecordPtr<DbTableInfo> records[2];
    const VARIANT* arguments[2] = {&pkTable, &fkTable};
    for (int side = 0; side < 2; ++side) {
        bool invalid = false;
        HRESULT hr = tableArgument(this, *arguments[side], sides[side], invalid);
        if (FAILED(hr))
            return hr;
        if (invalid)
            return raise(E_INVALIDARG);
        // An argument that names no table is allowed: its record stays null, and the driver is
        // given that null for the side.
        if (!sides[side])
            continue;
        records[side] = CopyDbRecord<DbTableInfo>(nullptr);
        if (!records[side])
            return raise(E_OUTOFMEMORY);
        hr = MakeDbTableInfo(sides[side], records[side].get());
        if (FAILED(hr))
            return hr;
    }
    DbRecordList<DbForeignKeyInfo> keys;
    DbErrorInfo* chain = nullptr;
    const DbResult result =
        dbDll->getForeignKeyInfo(dllServerHandle, records[0].get(), records[1].get(), keys, &chain);
    if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    ReleaseDbErrorInfo(chain);
    CQEForeignKeyInfoItems* made = nullptr;
    HRESULT hr = CQEForeignKeyInfoItems::Create(&made, qeSession);
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    CComPtr<IQEForeignKeyInfoItems> items;
    items.Attach(made);
    for (DbRecordPtr<DbForeignKeyInfo>& record : keys) {
        CQEForeignKeyInfo* key = nullptr;
        hr = CQEForeignKeyInfo::Create(&key, qeSession, this, record.get());
        if (FAILED(hr))
            return hr;
        CComPtr<IQEForeignKeyInfo> held;
        // The reference from Create is held for this pass only and is dropped at its end, also
        // when append fails.
        held.Attach(key);
        hr = made->append(held);
        if (FAILED(hr))
            return raise(hr);
        // Each record is let go once its object is in the list, so the driver's records do not all
        // last until the end.
        record.reset();
    }
    *ppItems = items.Detach();
    return S_OK;
}

// ---- Server functions -----------------------------------------------------------------------

HRESULT CQEConnection::get_ServerFunctionCategories(VARIANT_BOOL includeAggregateFunctions,
                                                    VARIANT_BOOL includeServerFunctions,
                                                    IQEServerFunctionCategories** ppCategories) {
    if (!ppCategories)
        return raise(E_POINTER);
    *ppCategories = nullptr;
    // The capability comes before the connection's state.
    if (!GetConnectionPropertyBool(this, kExpressionsSupported, false))
        return raise(E_NOTIMPL, kNoExpressionFieldsMessage);
    if (!isOpen())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    if (!dbDll)
        return raise(kQEConnectionNoDriver, kQENoDriverMessage);
    // Aggregates are bit 2 and server functions bit 1, so both together give 3. With neither the
    // selection is 0, and the driver is still asked.
    const uint32_t selection = (includeAggregateFunctions != VARIANT_FALSE ? 2u : 0u) |
                               (includeServerFunctions != VARIANT_FALSE ? 1u : 0u);
    DbRecordPtr<DbServerFunctionList> list;
    DbErrorInfo* chain = nullptr;
    const DbResult result = dbDll->getServerFunctionInfo(dllServerHandle, selection, list, &chain);
    // A driver without server functions gives an empty list.
    if (result == DbErr_NotImplemented)
        list.reset();
    else if (result != DbErr_NoError)
        return raiseDriverError(result, chain);
    // Also reached after DbErr_NotImplemented, so a chain that came with that result is released
    // too.
    ReleaseDbErrorInfo(chain);
    CQEServerFunctionCategories* made = nullptr;
    const HRESULT hr = CQEServerFunctionCategories::Create(&made, qeSession, list.get());
    // Create has to read the list before this. Letting it go ahead of the check serves success and
    // failure alike.
    list.reset();
    if (FAILED(hr))
        return hr;
    if (!made)
        return raise(E_FAIL);
    *ppCategories = made;
    return S_OK;
}
