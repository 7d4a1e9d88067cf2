/*
 * Builds a table object from a driver record or around a rowset, answers COM callers from its
 * stored values, and takes it down again. Both ways of making a table go through create, which
 * runs an initialiser on a new object and discards the object if that fails; the initialisers set
 * the session first and join the connection last. Taking down has two stages: prepareForDeletion
 * empties the collections and leaves the connection, then the destructor drops the references and
 * frees the binary buffer. Requests for a rowset end in getRowset, which prefers an attached
 * rowset to opening one.
 */
#include "qetable.h"

#include "bstrtext.h"
#include "collectioniter.h"
#include "iqerowsetcolumns.h"
#include "qeconnection.h"
#include "qedatabasefield.h"
#include "qeerrorraise.h"
#include "qefields.h"
#include "qeindexes.h"
#include "qeparameters.h"
#include "qemessage.h"
#include "qeproperties.h"
#include "qerowsetbase.h"
#include "variantbytes.h"

#include "atl/comobject.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_records.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QETable";
// The name of a rowset table whose rowset has none: "Table1".
constexpr uint32_t kDefaultRowsetTableName = 183;

// VARIANT_TRUE is -1, so converting a bool directly would give 1, which a caller comparing with
// VARIANT_TRUE would not recognise.
VARIANT_BOOL toVariantBool(bool value) noexcept {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

// Each member is set to null before its Release, so code reached from that Release cannot find a
// collection that is going away. The attached rowset and the connection are not released, because
// the table stores both without adding a reference.
CQETable::~CQETable() {
    if (CQEIndexes* held = std::exchange(indexes, nullptr))
        static_cast<IQEIndexes*>(held)->Release();
    if (CQEParameters* held = std::exchange(parameters, nullptr))
        static_cast<IQEParameters*>(held)->Release();
    if (CQEFields* held = std::exchange(fields, nullptr))
        static_cast<IQEFields*>(held)->Release();
    if (CQEProperties* held = std::exchange(tableProperties, nullptr))
        static_cast<IQEProperties*>(held)->Release();
    // Pairs with the malloc in initFromDriverInfo; a null pointer is allowed.
    std::free(binaryData);
}

HRESULT CQETable::raise(HRESULT hr, uint32_t messageId,
                        const SWCharString& argument) const noexcept {
    // The argument stands for %1 also when it is empty (an empty alias refused).
    return SetQEErrorWithArgs(kSourceFile, 0, hr, messageId, getQESession(),
                              std::span<const SWCharString>(&argument, 1));
}

// The BSTR is allocated by explicit length, so embedded null characters survive and an empty text
// gives an allocated empty string. A null result therefore means that memory ran out. The caller
// frees the string.
HRESULT CQETable::textOut(BSTR* out, const SWCharString& text) const noexcept {
    if (!out)
        return raise(E_POINTER);
    *out = SysAllocStringLen(text.data(), UINT(text.length()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR is stored as an empty text. The length comes from SysStringLen rather than from a
// terminator, so embedded nulls are kept. The exception is caught here because the method is
// noexcept and its result goes straight back to COM callers.
HRESULT CQETable::textIn(SWCharString& member, BSTR text) noexcept {
    try {
        member.assign(text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// ---- Creation ------------------------------------------------------------------------------

HRESULT CQETable::create(CQETable** ppTable, CQESession* session,
                         const std::function<HRESULT(CQETable&)>& init) noexcept {
    if (!ppTable)
        return E_POINTER;
    *ppTable = nullptr;
    // CreateInstance delivers the object with a reference count of zero.
    CComObject<CQETable>* table = nullptr;
    if (FAILED(CComObject<CQETable>::CreateInstance(&table)))
        return SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    // The temporary reference keeps references taken and dropped by the filling from ending
    // the table; it is dropped without the last-release handling, which would delete it.
    table->InternalAddRef();
    HRESULT hr;
    // The initialisers copy texts and grow vectors, which can throw; create is noexcept, so an
    // exception that escaped would end the process.
    try {
        hr = init(*table);
    } catch (const std::bad_alloc&) {
        hr = SetQEError(kSourceFile, 0, E_OUTOFMEMORY, 0, session);
    }
    table->InternalRelease();
    if (FAILED(hr)) {
        // A parent the filling gave it lets it go, which deletes it; else it goes here.
        if (QEConnectedObject* parent = table->getParentObject();
            parent && !table->isDisconnectedFromParent()) {
            // The flag is required by the call but not needed here: the table is not touched again
            // on this path.
            bool deleted = false;
            parent->releaseChild(table, deleted);
        } else {
            // Preparation must precede deletion, since it needs the table's collections and
            // connection pointer intact.
            QEConnectedObject::prepareSubtreeForDeletion(table);
            QEConnectedObject::deleteSubtree(table);
        }
        // The output is still null from the start of the method, so the caller never receives the
        // discarded table.
        return hr;
    }
    *ppTable = table;
    return S_OK;
}

HRESULT CQETable::CreateFromDriverInfo(CQETable** ppTable, CQESession* session,
                                       CQEConnection* connection,
                                       const DbTableInfo* record) noexcept {
    // Capturing by reference is sufficient because create runs the initialiser before it returns.
    return create(ppTable, session, [&](CQETable& table) {
        return table.initFromDriverInfo(session, connection, record);
    });
}

HRESULT CQETable::initFromDriverInfo(CQESession* session, CQEConnection* owner,
                                     const DbTableInfo* record) {
    // Comes first because raise reads the session from the table.
    setQESession(session, true);
    // Stored without a reference; prepareForDeletion uses this pointer to take the table out of
    // the connection's set.
    connection = owner;
    if (record) {
        name = SWCharString(record->tableName);
        description = SWCharString(record->description);
        qualifiedName = SWCharString(record->qualifiedName);
        qualifiers.reserve(record->nQualifiers);
        // A missing array still yields nQualifiers entries, so the count reported by
        // get_NQualifiers matches the record.
        for (uint32_t i = 0; i < record->nQualifiers; ++i)
            qualifiers.emplace_back(record->qualifiers ? record->qualifiers[i] : nullptr);
        tableType = QETableTypeEnum(record->tableType);
        alias = SWCharString(record->alias);
        isFlat = record->isFlat != 0;
        isLinkable = record->isLinkable != 0;
        externalIndexes = SWCharString(record->externalIndexes);
        fileName = SWCharString(record->fileName);
        // A length without data, or data without a length, leaves the pair at null and 0.
        if (record->binaryDataLength > 0 && record->binaryData) {
            binaryData = static_cast<BYTE*>(std::malloc(record->binaryDataLength));
            if (!binaryData)
                return raise(E_OUTOFMEMORY);
            std::memcpy(binaryData, record->binaryData, record->binaryDataLength);
            // Set only after the copy succeeded, so the length never describes a buffer that is
            // not there.
            binaryDataLength = record->binaryDataLength;
        }
        // The property collection must exist before the record's properties can be put into it. A
        // failure in either step ends the creation before the table joins the connection.
        HRESULT hr = ensureProperties();
        if (SUCCEEDED(hr))
            hr = tableProperties->setFromDriverPropertyCollection(record->properties);
        if (FAILED(hr))
            return hr;
    }
    // Joining last means the connection's set receives a table that is already filled. Having no
    // connection is a success.
    return connection ? connection->addTable(this) : S_OK;
}

// ---- Rowset tables ------------------------------------------------------------------------

HRESULT CQETable::CreateForRowset(CQETable** ppTable, CQESession* session,
                                  CQEConnection* connection, IQERowset* rowset,
                                  const SWCharString& commandText,
                                  const QEFieldInfoList* fieldInfos) noexcept {
    return create(ppTable, session, [&](CQETable& table) {
        return table.initForRowset(session, connection, rowset, commandText, fieldInfos);
    });
}

HRESULT CQETable::initForRowset(CQESession* session, CQEConnection* owner, IQERowset* rowset,
                                const SWCharString& text, const QEFieldInfoList* fieldInfos) {
    setQESession(session, true);
    // Checked after the session is set, so that the raised error can carry it.
    if (!rowset)
        return raise(E_POINTER);
    connection = owner;
    // No reference is added here, so each one handed out later must be added by getRowset.
    attachedRowset = rowset;
    name = CQERowsetBase::GetRowsetName(rowset);
    if (name.isEmpty())
        loadQEMessage(name, kDefaultRowsetTableName, true);
    // All three names start out equal: for a rowset without a name, Name, QualifiedName and Alias
    // are all "Table1". They are separate copies and can diverge later.
    qualifiedName = name;
    alias = name;
    tableType = QETableType_RowsetTable;
    isFlat = false;
    isLinkable = false;
    commandText = text;
    // A table whose fields cannot be made is not made.
    const HRESULT hr = fieldInfos ? fieldsFromDriverInfo(*fieldInfos) : fieldsFromRowset(rowset);
    // Returns before addTable, so a table with incomplete fields does not join the connection.
    if (FAILED(hr))
        return hr;
    return connection ? connection->addTable(this) : S_OK;
}

void CQETable::prepareForDeletion() {
    // The fields and indexes go with the table: a caller holding a collection must not reach
    // them.
    if (indexes)
        indexes->clear();
    // Clearing empties the collection but keeps the object; the table's reference to it is dropped
    // in the destructor.
    if (parameters)
        parameters->clear();
    if (fields)
        fields->clear();
    // Without this the connection's set would keep a pointer to a deleted table.
    if (connection)
        connection->removeTable(this);
}

bool CQETable::isConnectionOpen(bool allowDesignOnly) {
    if (!connection)
        return false;
    // Starts as closed, so a get_State that fails without writing a state counts as not open.
    QEConnectionStateEnum state = QEConnectionClosed;
    static_cast<IQEConnection*>(connection)->get_State(&state);
    return state == QEConnectionOpen || (allowDesignOnly && state == QEConnectionOpenDesignOnly);
}

bool CQETable::canHandleParameterizedCommand() {
    return connection && connection->canHandleParameterizedCommand();
}

// An attached rowset is returned as it is: the parameter values, bindings and both flags have no
// effect on it. The output pointer is not checked here, so callers must pass a valid one.
HRESULT CQETable::getRowset(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                            IQERowset** ppRowset, bool dataRequested, bool isFromQueryOrZolvane) {
    if (attachedRowset) {
        // This reference belongs to the caller, who releases it.
        attachedRowset->AddRef();
        *ppRowset = attachedRowset;
        return S_OK;
    }
    return openRowset(parameterValueInfo, clientBindingInfo, ppRowset, dataRequested,
                      isFromQueryOrZolvane);
}

HRESULT CQETable::rowsetOut(const VARIANT& parameterValueInfo, const VARIANT& clientBindingInfo,
                            IQERowset** ppRowset, bool isFromQueryOrZolvane) {
    if (!ppRowset)
        return E_POINTER;
    *ppRowset = nullptr;
    // The getters that come through here request data, hence the fixed true.
    const HRESULT hr =
        getRowset(parameterValueInfo, clientBindingInfo, ppRowset, true, isFromQueryOrZolvane);
    if (FAILED(hr))
        return hr;
    // A success that delivered no rowset becomes E_FAIL, so callers can rely on a rowset whenever
    // they see S_OK.
    return *ppRowset ? S_OK : raise(E_FAIL);
}

// ---- IQETable -------------------------------------------------------------------------------

HRESULT CQETable::get_Connection(IQEConnection** ppConnection) {
    if (!ppConnection)
        return raise(E_POINTER);
    *ppConnection = nullptr;
    // A table without a connection answers with an error, not with S_OK and a null pointer.
    if (!connection)
        return raise(E_FAIL);
    IQEConnection* face = connection;
    face->AddRef();
    *ppConnection = face;
    return S_OK;
}

HRESULT CQETable::get_Name(BSTR* pName) {
    return textOut(pName, name);
}

HRESULT CQETable::get_QualifiedName(BSTR* pQualifiedName) {
    return textOut(pQualifiedName, qualifiedName);
}

HRESULT CQETable::get_NQualifiers(LONG* pCount) {
    if (!pCount)
        return raise(E_POINTER);
    *pCount = LONG(qualifiers.size());
    return S_OK;
}

HRESULT CQETable::get_NthQualifier(LONG index, BSTR* pQualifier) {
    if (!pQualifier)
        return raise(E_POINTER);
    *pQualifier = nullptr;
    // With two qualifiers, indexes 0 and 1 are accepted and 2 or -1 is refused. The sign is tested
    // before the conversion to the unsigned size_t.
    if (index < 0 || size_t(index) >= qualifiers.size())
        return raise(E_INVALIDARG);
    return textOut(pQualifier, qualifiers[size_t(index)]);
}

HRESULT CQETable::get_Description(BSTR* pDescription) {
    return textOut(pDescription, description);
}

HRESULT CQETable::get_Alias(BSTR* pAlias) {
    return textOut(pAlias, alias);
}

HRESULT CQETable::get_Type(QETableTypeEnum* pType) {
    if (!pType)
        return raise(E_POINTER);
    *pType = tableType;
    return S_OK;
}

HRESULT CQETable::get_IsFlat(VARIANT_BOOL* pIsFlat) {
    if (!pIsFlat)
        return raise(E_POINTER);
    *pIsFlat = toVariantBool(isFlat);
    return S_OK;
}

HRESULT CQETable::get_IsLinkable(VARIANT_BOOL* pIsLinkable) {
    if (!pIsLinkable)
        return raise(E_POINTER);
    *pIsLinkable = toVariantBool(isLinkable);
    return S_OK;
}

HRESULT CQETable::get_Rowset(VARIANT parameterValueInfo, IQERowset** ppRowset) {
    // An empty VARIANT stands for no client bindings.
    const CComVariant noBindings;
    return rowsetOut(parameterValueInfo, noBindings, ppRowset, false);
}

HRESULT CQETable::get_RowsetWithBindingInfo(VARIANT vClientInfo, VARIANT parameterValueInfo,
                                            IQERowset** ppRowset) {
    // The interface takes the client information first, while rowsetOut takes the parameter values
    // first. Both are VARIANTs, so exchanging them by mistake would still compile.
    return rowsetOut(parameterValueInfo, vClientInfo, ppRowset, false);
}

HRESULT CQETable::get_RowsetWithBindingInfoEx(VARIANT vClientInfo, VARIANT parameterValueInfo,
                                              VARIANT_BOOL isFromQueryOrZolvane,
                                              IQERowset** ppRowset) {
    // Any nonzero value counts as true, so a caller passing 1 is treated like one passing
    // VARIANT_TRUE.
    return rowsetOut(parameterValueInfo, vClientInfo, ppRowset, isFromQueryOrZolvane != 0);
}

HRESULT CQETable::get_RowsetCommandText(BSTR* pCommandText) {
    return textOut(pCommandText, commandText);
}

HRESULT CQETable::put_RowsetCommandText(BSTR text) {
    return textIn(commandText, text);
}

HRESULT CQETable::get_ExternalIndexes(BSTR* pExternalIndexes) {
    return textOut(pExternalIndexes, externalIndexes);
}

// The comparison needs the old text, so it comes before the assignment. Setting the same text
// again keeps the indexes already fetched.
HRESULT CQETable::put_ExternalIndexes(BSTR text) {
    // Another value drops the indexes, so that the next Indexes fetches them again.
    if (BstrView(text) != externalIndexes.view())
        dropIndexes();
    return textIn(externalIndexes, text);
}

HRESULT CQETable::get_MaintainPre9Behaviour(VARIANT_BOOL* pMaintain) {
    if (!pMaintain)
        return raise(E_POINTER);
    *pMaintain = toVariantBool(maintainPre9Behaviour);
    return S_OK;
}

HRESULT CQETable::put_MaintainPre9Behaviour(VARIANT_BOOL maintain) {
    maintainPre9Behaviour = maintain != 0;
    return S_OK;
}

HRESULT CQETable::get_OverriddenQualifiedTableName(BSTR* pName) {
    return textOut(pName, overriddenQualifiedTableName);
}

// Stored apart from qualifiedName, so get_QualifiedName keeps answering the original name.
HRESULT CQETable::put_OverriddenQualifiedTableName(BSTR text) {
    return textIn(overriddenQualifiedTableName, text);
}

// Neither initialiser above sets the id, so a table they make answers an empty text until
// setTableId gives it one.
HRESULT CQETable::get_TableId(BSTR* pTableId) {
    return textOut(pTableId, tableId);
}

HRESULT CQETable::get_FileName(BSTR* pFileName) {
    return textOut(pFileName, fileName);
}

HRESULT CQETable::put_FileName(BSTR text) {
    return textIn(fileName, text);
}

HRESULT CQETable::get_BinaryData(VARIANT* pData) {
    if (!pData)
        return raise(E_POINTER);
    return BufferToByteArrayVariant(binaryData, binaryDataLength, pData);
}

// Both members are passed by address so that the helper can replace them together. The buffer it
// leaves must come from the C heap, because the destructor passes it to std::free.
HRESULT CQETable::put_BinaryData(VARIANT data) {
    return ByteArrayVariantToBuffer(data, &binaryData, &binaryDataLength);
}

// Can be called repeatedly: an existing collection is kept with its contents. It serves both the
// filling from a driver record and the first get_Properties of a table made without one.
HRESULT CQETable::ensureProperties() noexcept {
    if (tableProperties)
        return S_OK;
    return CQEProperties::Create(&tableProperties, getQESession(), false, true, false);
}

HRESULT CQETable::get_Properties(IQEProperties** ppProperties) {
    if (!ppProperties)
        return raise(E_POINTER);
    *ppProperties = nullptr;
    const HRESULT hr = ensureProperties();
    if (FAILED(hr))
        return hr;
    // Guards the AddRef below against a creation that reported success without delivering a
    // collection.
    if (!tableProperties)
        return raise(E_FAIL);
    IQEProperties* face = tableProperties;
    // The caller gets a reference of its own; the table keeps the one it releases in the
    // destructor.
    face->AddRef();
    *ppProperties = face;
    return S_OK;
}


