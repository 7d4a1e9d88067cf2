/*
 * Keeps an expression text with its type information and has the connection's driver work that
 * information out when the creator did not give it. Parse turns the table list into driver
 * records, sends them with the text and stores the answer; reading the type or the size starts it
 * while the field is unparsed. Callers fill the list from get_Tables before parsing, since Parse
 * reads it afresh on each call.
 */
#include "qeexpressionfield.h"

#include "dberrorinfo.h"
#include "dbrecord.h"
#include "makedbtableinfo.h"
#include "qeassert.h"
#include "qecollectioncreate.h"
#include "qeconnection.h"
#include "qeconnectionerrors.h"
#include "qeplainproperties.h"
#include "simpleqetables.h"

#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <new>
#include <utility>
#include <vector>

using namespace zx::qe;
using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEExpressionField";

} // namespace

CQEExpressionField::~CQEExpressionField() {
    releaseDependentObjects();
    // The member is cleared before the reference is given back, so the field no longer points at
    // the list while it is being released.
    if (CSimpleQETables* held = std::exchange(tables, nullptr))
        static_cast<IQETables*>(held)->Release();
}

HRESULT CQEExpressionField::raise(HRESULT hr, uint32_t messageId) const noexcept {
    return SetQEError(kSourceFile, 0, hr, messageId, getQESession());
}

HRESULT CQEExpressionField::Create(CQEExpressionField** ppField, CQESession* session,
                                   CQEConnection* connection, const SWCharString& expressionText,
                                   const SWCharString& name, QEValueTypeEnum dataType,
                                   uint32_t fieldSize, int32_t attributes,
                                   int32_t precision) noexcept {
    return CreateQECollection(ppField, session, kSourceFile, [&](CQEExpressionField& made) {
        return made.init(session, connection, expressionText, name, dataType, fieldSize, attributes,
                         precision);
    });
}

HRESULT CQEExpressionField::init(CQESession* session, CQEConnection* owner,
                                 const SWCharString& text, const SWCharString& fieldName,
                                 QEValueTypeEnum type, uint32_t size, int32_t fieldAttributes,
                                 int32_t fieldPrecision) {
    // The session comes first because raise reports to it, and the checks below may already fail.
    setQESession(session, true);
    if (!owner)
        return raise(E_POINTER);
    if (text.isEmpty())
        return raise(E_INVALIDARG);
    // The raw pointer gives access to the class's own methods and holds no reference; the
    // interface pointer set next keeps the same object alive. Both must change together.
    connectionObject = owner;
    connection = static_cast<IQEConnection*>(owner);
    expressionText = text;
    name = fieldName;
    dataType = type;
    fieldSize = size;
    attributes = fieldAttributes;
    precision = fieldPrecision;
    // A known type with size 0 counts as unparsed, so the first read of the type or size runs
    // Parse, which also replaces the attributes and precision given here.
    isParsed = type != QEUnknownValue && size != 0;
    return S_OK;
}

// Makes the list once and returns the same one afterwards, so tables added through get_Tables are
// those Parse later sends.
HRESULT CQEExpressionField::ensureTables() noexcept {
    if (tables)
        return S_OK;
    return CSimpleQETables::Create(&tables, getQESession(), false, true);
}

HRESULT CQEExpressionField::Parse() {
    // Everything is reset before the first step that can fail, so no early return below leaves
    // values from a previous parse behind.
    isParsed = false;
    dataType = QEUnknownValue;
    fieldSize = 0;
    attributes = 0;
    precision = 0;
    // The records own the table data, while the array holds bare pointers to them in the same
    // order for the driver. Both must live until the driver call returns.
    DbRecordList<DbTableInfo> tableRecords;
    std::vector<DbTableInfo*> tableArray;
    try {
        LONG count = 0;
        if (SUCCEEDED(ensureTables()) && tables && SUCCEEDED(tables->get_Count(&count))) {
            for (LONG i = 0; i < count; ++i) {
                CComPtr<IQETable> table;
                HRESULT hr = tables->get_Item(CComVariant(int32_t(i)), &table);
                if (FAILED(hr))
                    return hr;
                DbRecordPtr<DbTableInfo> record = CopyDbRecord<DbTableInfo>(nullptr);
                if (!record)
                    return raise(E_OUTOFMEMORY);
                hr = MakeDbTableInfo(table, record.get());
                if (FAILED(hr))
                    return hr;
                // The pointer is taken before the move below empties the record variable.
                tableArray.push_back(record.get());
                tableRecords.push_back(std::move(record));
            }
        }
    } catch (const std::bad_alloc&) {
        // An exception must not leave a COM method, so a failed growth of either container becomes
        // an error code.
        return raise(E_OUTOFMEMORY);
    }
    // The driver belongs to the connection, so a field without one ends in the same E_UNEXPECTED
    // as a connection without a driver.
    DbDll* dll = connectionObject ? connectionObject->getDbDll() : nullptr;
    if (!dll)
        return raise(E_UNEXPECTED);
    // A driver is never handed a connection it did not give.
    if (!connectionObject->getDllServerHandle())
        return raise(kQEConnectionClosed, kQEClosedConnectionMessage);
    // One record serves both ways: it carries the expression to the driver and brings the type
    // information back.
    DbRecordPtr<DbFieldInfo> field = CopyDbRecord<DbFieldInfo>(nullptr);
    if (!field)
        return raise(E_OUTOFMEMORY);
    field->fieldKind = uint32_t(QEFieldKind_Expression);
    // The driver gets this fixed name, not the field's own; get_Name is unaffected.
    field->fieldName = DuplicateWideString(u"expr");
    field->expressionText = DuplicateWideString(expressionText.c_str());
    if (!field->fieldName || !field->expressionText)
        return raise(E_OUTOFMEMORY);
    DbErrorInfo* chain = nullptr;
    // With no tables listed the count is 0 and the array pointer may be null.
    const DbResult result =
        dll->parseExpressionOnServer(connectionObject->getDllServerHandle(), field.get(),
                                     uint32_t(tableArray.size()), tableArray.data(), &chain);
    if (result != DbErr_NoError)
        return SetQEDbError(kSourceFile, 0, getQESession(), result, chain, true);
    // A successful call can also leave a chain to release; on failure it goes to SetQEDbError
    // instead.
    ReleaseDbErrorInfo(chain);
    dataType = QEValueTypeEnum(field->valueType);
    fieldSize = field->fieldSize;
    attributes = int32_t(field->attributes);
    precision = int32_t(field->precision);
    // Set even when the driver reports size 0, unlike in init, so such a field is not parsed again
    // on each read.
    isParsed = true;
    return S_OK;
}

// ---- IQEField -------------------------------------------------------------------------------

HRESULT CQEExpressionField::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, name.view(), pName);
}

HRESULT CQEExpressionField::get_Description(BSTR* pDescription) {
    return GetTextProperty({kSourceFile, getQESession()}, u"", pDescription);
}

HRESULT CQEExpressionField::get_IsConstant(VARIANT_BOOL* pIsConstant) {
    return GetFlagProperty({kSourceFile, getQESession()}, false, pIsConstant);
}

// After a failed parse the caller gets QEUnknownValue together with S_OK; get_IsParsed tells the
// difference.
HRESULT CQEExpressionField::get_DataType(QEValueTypeEnum* pDataType) {
    if (!pDataType)
        return raise(E_POINTER);
    if (!isParsed)
        Parse();
    *pDataType = dataType;
    return S_OK;
}

HRESULT CQEExpressionField::get_FieldSize(LONG* pFieldSize) {
    if (!pFieldSize)
        return raise(E_POINTER);
    if (!isParsed)
        Parse();
    *pFieldSize = LONG(fieldSize);
    return S_OK;
}

HRESULT CQEExpressionField::get_FieldKind(QEFieldKindEnum* pFieldKind) {
    return GetPlainProperty({kSourceFile, getQESession()}, QEFieldKind_Expression, pFieldKind);
}

HRESULT CQEExpressionField::get_FullName(BSTR* pFullName) {
    return get_Name(pFullName);
}

// Does not parse, unlike the type and size: an unparsed field returns the creator's value until a
// parse replaces it. The precision behaves alike.
HRESULT CQEExpressionField::get_Attributes(LONG* pAttributes) {
    return GetPlainProperty({kSourceFile, getQESession()}, attributes, pAttributes);
}

HRESULT CQEExpressionField::get_Precision(LONG* pPrecision) {
    return GetPlainProperty({kSourceFile, getQESession()}, precision, pPrecision);
}

HRESULT CQEExpressionField::get_Id(BSTR* pId) {
    return GetTextProperty({kSourceFile, getQESession()}, id.view(), pId);
}

HRESULT CQEExpressionField::get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) {
    return GetFlagProperty({kSourceFile, getQESession()}, true, pCanBeProcessed);
}

// The value is not stored, so the getter returns true whatever was put.
HRESULT CQEExpressionField::put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) {
    // The server always computes an expression field.
    QE_ASSERT(canBeProcessed != VARIANT_FALSE);
    return S_OK;
}

HRESULT CQEExpressionField::put_Description(BSTR) {
    return raise(E_NOTIMPL);
}

HRESULT CQEExpressionField::get_FieldLineage(ULONG* pFieldLineage) {
    return GetPlainProperty({kSourceFile, getQESession()}, 0u, pFieldLineage);
}

HRESULT CQEExpressionField::reserved3() {
    return S_OK;
}

HRESULT CQEExpressionField::reserved2() {
    return S_OK;
}

HRESULT CQEExpressionField::reserved1() {
    return S_OK;
}

// ---- IQEExpressionField ---------------------------------------------------------------------

HRESULT CQEExpressionField::get_Connection(IQEConnection** ppConnection) {
    if (!ppConnection)
        return raise(E_POINTER);
    *ppConnection = nullptr;
    // The copy made below adds a reference and Detach passes it to the caller, who must release
    // it.
    if (!connection)
        return raise(E_UNEXPECTED);
    *ppConnection = CComPtr<IQEConnection>(connection).Detach();
    return S_OK;
}

HRESULT CQEExpressionField::get_Tables(IQETables** ppTables) {
    if (!ppTables)
        return raise(E_POINTER);
    *ppTables = nullptr;
    // The list is made on demand, so even a new field hands out one that can be filled.
    const HRESULT hr = ensureTables();
    if (FAILED(hr))
        return hr;
    return GetObjectProperty<IQETables>({kSourceFile, getQESession()}, tables, ppTables);
}

HRESULT CQEExpressionField::get_ExpressionText(BSTR* pExpressionText) {
    return GetTextProperty({kSourceFile, getQESession()}, expressionText.view(), pExpressionText);
}

// Reports the state without starting a parse.
HRESULT CQEExpressionField::get_IsParsed(VARIANT_BOOL* pIsParsed) {
    return GetFlagProperty({kSourceFile, getQESession()}, isParsed, pIsParsed);
}
