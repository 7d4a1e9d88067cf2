/*
 * Keeps one table column as plain values, filled in from a driver record or through another
 * field's getters, and hands them out through COM getters. Both creators call bind, which sets the
 * session and the table, before values are filled in. Update later compares the stored values with
 * those of a newer field, takes over the differences and grades them for the caller. The table
 * pointer is borrowed, so get_table, get_IsConstant and get_FullName need a table that outlives
 * the field.
 */
#include "qedatabasefield.h"

#include "iqetable.h"
#include "qeconnectedcreate.h"
#include "qeerrorraise.h"
#include "qestringreaders.h"

#include "atl/comobject.h"
#include "win/oleauto.h"
#include "zxdb_shared/zxdb_records.h"

#include <new>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QEDatabaseField";

// Copies by length, so embedded nulls survive and an empty text gives an empty BSTR rather than
// null. A null result therefore means that the allocation failed. The caller frees the BSTR.
HRESULT textOut(BSTR* out, const SWCharString& text) noexcept {
    *out = SysAllocStringLen(text.data(), UINT(text.length()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

SWCharString textOf(const DbChar* text) {
    return SWCharString(text);
}

// A text the source field gives through one of its getters; empty when it fails.
SWCharString readText(IQEField* source, HRESULT (STDMETHODCALLTYPE IQEField::*getter)(BSTR*)) {
    // The getter's HRESULT is not looked at. Starting from null is what turns a getter that fails
    // without writing into an empty text.
    BSTR text = nullptr;
    (source->*getter)(&text);
    SWCharString result(text ? std::u16string_view(text, SysStringLen(text))
                             : std::u16string_view());
    // The result is built before this call because the view points into the BSTR. SysFreeString
    // accepts null, so a failed getter needs no branch.
    SysFreeString(text);
    return result;
}

} // namespace

HRESULT CQEDatabaseField::raise(HRESULT hr) const noexcept {
    return SetQEError(kSourceFile, 0, hr, 0, getQESession());
}

HRESULT CQEDatabaseField::CreateFromDriverInfo(CQEDatabaseField** ppField, CQESession* session,
                                               IQETable* owner,
                                               const DbFieldInfo* record) noexcept {
    // With a null record the field keeps its member defaults: unknown type, size 0 and empty
    // texts, but a valid session and table.
    return CreateConnectedObject(ppField, session, kSourceFile, [&](CQEDatabaseField& field) {
        field.bind(session, owner);
        if (record)
            field.initFromDriverInfo(*record);
        return S_OK;
    });
}

HRESULT CQEDatabaseField::CreateCopy(CQEDatabaseField** ppField, CQESession* session,
                                     IQETable* owner, IQEField* source) noexcept {
    return CreateConnectedObject(ppField, session, kSourceFile, [&](CQEDatabaseField& field) {
        // The session is set ahead of the null check because raise reads it to report the error.
        // bind then sets the same session again.
        field.setQESession(session, true);
        if (!source)
            return field.raise(E_POINTER);
        field.bind(session, owner);
        return field.initFromField(source);
    });
}

// Stores the owner without AddRef. The server flag starts as true; initFromField overwrites it
// afterwards, while initFromDriverInfo leaves it alone.
void CQEDatabaseField::bind(CQESession* session, IQETable* owner) noexcept {
    setQESession(session, true);
    table = owner;
    canBeProcessedOnServer = true;
}

void CQEDatabaseField::initFromDriverInfo(const DbFieldInfo& record) {
    id = textOf(record.fieldId);
    name = textOf(record.fieldName);
    description = textOf(record.description);
    dataType = QEValueTypeEnum(record.valueType);
    fieldSize = record.fieldSize;
    attributes = int32_t(record.attributes);
    precision = int32_t(record.precision);
    fieldLineage = record.fieldLineage;
}

// Getter results are ignored, so each local starts with the value to keep when its getter fails:
// unknown type, 0 for the numbers, true for server processing. The table is not taken from the
// source, since the copy belongs to the owner given to bind.
HRESULT CQEDatabaseField::initFromField(IQEField* source) {
    name = readText(source, &IQEField::get_Name);
    description = readText(source, &IQEField::get_Description);
    QEValueTypeEnum type = QEUnknownValue;
    source->get_DataType(&type);
    dataType = type;
    LONG number = 0;
    source->get_FieldSize(&number);
    fieldSize = uint32_t(number);
    // The variable is shared by three getters. Without the reset, a failing get_Attributes would
    // store the field size, say 40, as the attributes.
    number = 0;
    source->get_Attributes(&number);
    attributes = number;
    number = 0;
    source->get_Precision(&number);
    precision = number;
    id = readText(source, &IQEField::get_Id);
    ULONG lineage = 0;
    source->get_FieldLineage(&lineage);
    fieldLineage = lineage;
    VARIANT_BOOL processed = VARIANT_TRUE;
    source->get_CanBeProcessedOnServer(&processed);
    // Only VARIANT_TRUE (-1) counts as true; a caller's 1 is read as false.
    // put_CanBeProcessedOnServer applies the same test.
    canBeProcessedOnServer = processed == VARIANT_TRUE;
    return S_OK;
}

// ---- IQEField -------------------------------------------------------------------------------

HRESULT CQEDatabaseField::get_Name(BSTR* pName) {
    return pName ? textOut(pName, name) : raise(E_POINTER);
}

HRESULT CQEDatabaseField::get_Description(BSTR* pDescription) {
    return pDescription ? textOut(pDescription, description) : raise(E_POINTER);
}

HRESULT CQEDatabaseField::get_IsConstant(VARIANT_BOOL* pIsConstant) {
    if (!pIsConstant)
        return raise(E_POINTER);
    *pIsConstant = VARIANT_FALSE;
    // The answer is the table's flatness, and the table's own result goes back unchanged. A field
    // without a table reports false and succeeds.
    return table ? table->get_IsFlat(pIsConstant) : S_OK;
}

HRESULT CQEDatabaseField::get_DataType(QEValueTypeEnum* pDataType) {
    if (!pDataType)
        return raise(E_POINTER);
    *pDataType = dataType;
    return S_OK;
}

// The size is unsigned inside and signed outside. A stored 4294967295 leaves as -1, and the casts
// in initFromField and Update turn -1 back into 4294967295, so copying a field loses nothing.
HRESULT CQEDatabaseField::get_FieldSize(LONG* pFieldSize) {
    if (!pFieldSize)
        return raise(E_POINTER);
    *pFieldSize = LONG(fieldSize);
    return S_OK;
}

HRESULT CQEDatabaseField::get_FieldKind(QEFieldKindEnum* pFieldKind) {
    if (!pFieldKind)
        return raise(E_POINTER);
    *pFieldKind = QEFieldKind_Database;
    return S_OK;
}

HRESULT CQEDatabaseField::get_FullName(BSTR* pFullName) {
    if (!pFullName)
        return raise(E_POINTER);
    // Joining the texts allocates and can throw, and an exception must not leave a COM method. An
    // alias T1 and a name City give T1.City; an empty alias gives City alone, without a dot.
    try {
        const SWCharString alias = GetFullNameString(table);
        if (alias.isEmpty())
            return textOut(pFullName, name);
        SWCharString fullName = alias;
        fullName += u'.';
        fullName += name;
        return textOut(pFullName, fullName);
    } catch (const std::bad_alloc&) {
        *pFullName = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT CQEDatabaseField::get_Attributes(LONG* pAttributes) {
    if (!pAttributes)
        return raise(E_POINTER);
    *pAttributes = attributes;
    return S_OK;
}

HRESULT CQEDatabaseField::get_Precision(LONG* pPrecision) {
    if (!pPrecision)
        return raise(E_POINTER);
    *pPrecision = precision;
    return S_OK;
}

HRESULT CQEDatabaseField::get_Id(BSTR* pId) {
    return pId ? textOut(pId, id) : raise(E_POINTER);
}

HRESULT CQEDatabaseField::get_CanBeProcessedOnServer(VARIANT_BOOL* pCanBeProcessed) {
    if (!pCanBeProcessed)
        return raise(E_POINTER);
    *pCanBeProcessed = canBeProcessedOnServer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEDatabaseField::put_CanBeProcessedOnServer(VARIANT_BOOL canBeProcessed) {
    canBeProcessedOnServer = canBeProcessed == VARIANT_TRUE;
    return S_OK;
}

// A null BSTR clears the description, just as an empty one does.
HRESULT CQEDatabaseField::put_Description(BSTR newDescription) {
    try {
        description.assign(newDescription
                               ? std::u16string_view(newDescription, SysStringLen(newDescription))
                               : std::u16string_view());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CQEDatabaseField::get_FieldLineage(ULONG* pFieldLineage) {
    if (!pFieldLineage)
        return raise(E_POINTER);
    *pFieldLineage = fieldLineage;
    return S_OK;
}

// This method and the two after it do nothing and succeed.
HRESULT CQEDatabaseField::reserved3() {
    return S_OK;
}

HRESULT CQEDatabaseField::reserved2() {
    return S_OK;
}

HRESULT CQEDatabaseField::reserved1() {
    return S_OK;
}

// ---- IQEDatabaseField -----------------------------------------------------------------------

HRESULT CQEDatabaseField::get_table(IQETable** ppTable) {
    if (!ppTable)
        return raise(E_POINTER);
    *ppTable = nullptr;
    if (!table)
        return raise(E_UNEXPECTED);
    // The field has no reference of its own to pass on, so the one the caller must release is
    // added here.
    table->AddRef();
    *ppTable = table;
    return S_OK;
}

HRESULT CQEDatabaseField::Update(IQEDatabaseField* pNewField, QEChangeTypeEnum* pChange) {
    if (!pNewField || !pChange)
        return raise(E_POINTER);
    *pChange = QEChange_None;
    try {
        // Every new value is read into a local before a member changes, so running out of memory
        // during these reads leaves the field as it was. A getter that fails counts as an empty
        // text, 0 or the unknown type.
        const SWCharString newName = readText(pNewField, &IQEField::get_Name);
        const SWCharString newDescription = readText(pNewField, &IQEField::get_Description);
        QEValueTypeEnum newType = QEUnknownValue;
        pNewField->get_DataType(&newType);
        LONG newSize = 0;
        pNewField->get_FieldSize(&newSize);
        LONG newAttributes = 0;
        pNewField->get_Attributes(&newAttributes);
        LONG newPrecision = 0;
        pNewField->get_Precision(&newPrecision);
        const SWCharString newId = readText(pNewField, &IQEField::get_Id);
        ULONG newLineage = 0;
        pNewField->get_FieldLineage(&newLineage);

        const auto isNumberOrDecimal = [](QEValueTypeEnum type) {
            return type == QENumberValue || type == QEDecimalValue;
        };
        uint32_t change = QEChange_None;
        if (name != newName || description != newDescription || dataType != newType ||
            id != newId || fieldLineage != newLineage) {
            change = QEChange_Modified;
            // Two empty ids would compare equal without proving that the column is the same, so an
            // empty id never lowers the grade.
            if (!id.isEmpty() && id == newId && dataType == newType)
                change = QEChanged_MinimallyModified;
            // Covers columns whose id differs or is empty: Price going from Number to Decimal is a
            // minimal change. Both tests need the old name and type, so they must stay ahead of
            // the assignments below.
            if (name == newName && isNumberOrDecimal(dataType) && isNumberOrDecimal(newType))
                change = QEChanged_MinimallyModified;
            name = newName;
            description = newDescription;
            dataType = newType;
            id = newId;
            fieldLineage = newLineage;
        }
        if (fieldSize != uint32_t(newSize)) {
            fieldSize = uint32_t(newSize);
            // A minimal grade can still rise here. A string column renamed under the same id first
            // gets 16; as 16 & 4 is 0, a new size then lifts it to 4. A grade of 4 is never
            // lowered.
            if (!(change & QEChange_Modified))
                change =
                    dataType == QEStringValue ? QEChange_Modified : QEChanged_MinimallyModified;
        }
        if (attributes != newAttributes || precision != newPrecision) {
            attributes = newAttributes;
            precision = newPrecision;
            if (!(change & QEChange_Modified))
                change = QEChanged_MinimallyModified;
        }
        *pChange = QEChangeTypeEnum(change);
    } catch (const std::bad_alloc&) {
        return raise(E_OUTOFMEMORY);
    }
    // Reached only when the update succeeded. It clears the mark that load sets on a field read
    // from an archive.
    setIsOffline(false);
    return S_OK;
}
