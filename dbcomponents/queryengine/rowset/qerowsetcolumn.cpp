/*
 * Keeps the value of one rowset column for the current record and a list of values for earlier
 * positions. A request goes through the cached value: if valueRead is not set, the value is read
 * from the rowset or from the client's bound buffer and converted to the field's type. Whoever
 * moves to another record has to clear the cache, or the old value is returned again. The binding
 * state held here is set by the rowset and can pass from one column to its replacement.
 */
#include "qerowsetcolumn.h"

#include "collectioniter.h"
#include "convertcolumnvalue.h"
#include "copyvaluetoclientbuffer.h"
#include "qeassert.h"
#include "qeerrorraise.h"
#include "qerowsetbase.h"
#include "qestringreaders.h"
#include "vtconvert.h"

#include "win/oleauto.h"
#include "win/variant.h"

#include <new>
#include <utility>

using NQLib500::SWCharString;

namespace {

constexpr const char* kSourceFile = "QERowsetColumn";

} // namespace

ValueByPosition& ValueByPosition::operator=(ValueByPosition&& other) noexcept {
    if (this != &other) {
        // The VARIANT is moved as raw bytes, so ownership of any string or object goes with it.
        // Resetting the source keeps its destructor from freeing the same content again.
        VariantClear(&value);
        value = other.value;
        isNull = other.isNull;
        VariantInit(&other.value);
    }
    return *this;
}

ValueByPosition::~ValueByPosition() {
    VariantClear(&value);
}

CQERowsetColumn::CQERowsetColumn() noexcept {
    VariantInit(&currentValue);
}

CQERowsetColumn::~CQERowsetColumn() {
    VariantClear(&currentValue);
}

HRESULT CQERowsetColumn::raise(HRESULT hr, int32_t line) const noexcept {
    return SetQEError(kSourceFile, line, hr, 0, getQESession());
}

// Returns the column with a reference count of 0; the caller has to take hold of it, as AppendTo
// does through addChild.
HRESULT CQERowsetColumn::CreateInstance(CQERowsetColumn** ppColumn, CQESession* session,
                                        CQERowsetBase* rowset, IQEField* field) noexcept {
    if (!ppColumn)
        return E_POINTER;
    *ppColumn = nullptr;
    CComObject<CQERowsetColumn>* column = nullptr;
    if (FAILED(CComObject<CQERowsetColumn>::CreateInstance(&column)))
        return SetQEError(kSourceFile, 361, E_OUTOFMEMORY, 0, session);
    // The count is raised during init so that a passing AddRef and Release there can't destroy the
    // object. InternalRelease only lowers the count, which is why a failure needs the explicit
    // delete.
    column->InternalAddRef();
    const HRESULT hr = column->init(session, rowset, field);
    column->InternalRelease();
    if (FAILED(hr)) {
        delete column;
        return hr;
    }
    *ppColumn = column;
    return S_OK;
}

HRESULT CQERowsetColumn::init(CQESession* session, CQERowsetBase* owner,
                              IQEField* columnField) noexcept {
    // The session is set first, because raise reports errors through it.
    setQESession(session, true);
    if (!owner || !columnField)
        return raise(E_POINTER, 387);
    rowset = owner;
    field = columnField;
    QEValueTypeEnum type = QEUnknownValue;
    // A type or size that can't be read is no error; the member then keeps the value it had.
    if (SUCCEEDED(field->get_DataType(&type)))
        valueType = type;
    LONG size = 0;
    if (SUCCEEDED(field->get_FieldSize(&size)))
        fieldSize = size;
    return S_OK;
}

HRESULT CQERowsetColumn::get_Rowset(IQERowset** ppRowset) {
    if (!ppRowset)
        return raise(E_POINTER, 89);
    *ppRowset = nullptr;
    if (!rowset)
        return raise(E_UNEXPECTED, 94);
    IQERowset* face = rowset->rowsetFace();
    face->AddRef();
    *ppRowset = face;
    return S_OK;
}

HRESULT CQERowsetColumn::get_Field(IQEField** ppField) {
    if (!ppField)
        return raise(E_POINTER, 107);
    *ppField = nullptr;
    if (!field)
        return raise(E_UNEXPECTED, 112);
    field->AddRef();
    *ppField = field;
    return S_OK;
}

HRESULT CQERowsetColumn::get_Value(VARIANT* pValue) {
    if (!pValue)
        return raise(E_POINTER, 291);
    try {
        // getValue starts by initialising the caller's VARIANT, so clearing it in the handler is
        // valid. The exception must not cross the COM interface.
        return getValue(pValue);
    } catch (const std::bad_alloc&) {
        VariantClear(pValue);
        return E_OUTOFMEMORY;
    }
}

HRESULT CQERowsetColumn::get_UsingClientBindingInfo(VARIANT_BOOL* pUsing) {
    if (!pUsing)
        return raise(E_POINTER, 334);
    *pUsing = usesClientBuffer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Reports the flag as it stands and reads no value, so it tells about the last value stored or
// copied, not about one still to be fetched.
HRESULT CQERowsetColumn::get_IsCurrentValueNull(VARIANT_BOOL* pIsNull) {
    if (!pIsNull)
        return raise(E_POINTER, 345);
    *pIsNull = nullFlag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQERowsetColumn::getValue(VARIANT* value) {
    // Initialised and not cleared: whatever the caller's VARIANT held before is overwritten
    // without being freed.
    VariantInit(value);
    const VARIANT* current = nullptr;
    HRESULT hr = currentValueRef(current);
    if (SUCCEEDED(hr))
        hr = VariantCopy(value, const_cast<VARIANT*>(current));
    if (FAILED(hr))
        return hr;
    // The sinks may change what goes out, never the value kept; their answers do not count.
    Fire_FetchValue(field, value);
    return S_OK;
}

// Hands out a pointer to the cached VARIANT itself, reading the value first if needed. It is good
// only until the cache changes, and callers must not modify it. On failure the pointer is null.
HRESULT CQERowsetColumn::currentValueRef(const VARIANT*& value) {
    value = nullptr;
    if (!valueRead) {
        const HRESULT hr = usesClientBuffer ? readClientBufferValue() : readValue();
        if (FAILED(hr))
            return hr;
    }
    value = &currentValue;
    return S_OK;
}

HRESULT CQERowsetColumn::readValue() {
    valueRequested = true;
    if (currentValue.vt != VT_EMPTY)
        VariantClear(&currentValue);
    // On the null record nothing is fetched: the value stays VT_EMPTY and counts as read.
    if (!rowset->isUsingNullRecord()) {
        // With no current record yet, the first read moves the rowset to its first record.
        if (rowset->getPosition() == CQERowsetBase::ROW_POS_INVALID) {
            const HRESULT moved = rowset->rowsetFace()->MoveFirst();
            if (FAILED(moved))
                return moved;
        }
        // A rowset that reads its values with each record has read this one while it moved.
        if (valueRead)
            return S_OK;
        const HRESULT hr = fetchConverted();
        if (FAILED(hr))
            return hr;
    }
    valueRead = true;
    return S_OK;
}

// Fetches into the cache and converts in place to the field's type. valueRead is left to the
// callers, which set it only on success.
HRESULT CQERowsetColumn::fetchConverted() {
    const HRESULT hr = rowset->fetchColumnValue(this, &currentValue);
    return FAILED(hr) ? hr : ConvertColumnValue(&currentValue, valueType);
}

HRESULT CQERowsetColumn::readClientBufferValue() {
    VariantClear(&currentValue);
    // A null value leaves the cache VT_EMPTY and still succeeds. So does a column without a buffer
    // or without a known buffer type.
    if (!nullFlag && clientBuffer && clientBufferType != QEUnknownValue) {
        // The buffer's layout gives numbers times 100; the conversion divides them back.
        DbResult result = DbErr_NoError;
        try {
            result =
                ConvertBoundBufferToVariant(clientBuffer, uint32_t(clientBufferType), currentValue);
        } catch (const std::bad_alloc&) {
            // Turned into a driver result so that both kinds of failure are reported by the one
            // path below. valueRead stays unset, and the next request tries again.
            result = DbErr_OutOfMemory;
        }
        if (result != DbErr_NoError)
            return SetQEDbError(kSourceFile, 272, getQESession(), result, nullptr, false);
        const HRESULT hr = ConvertColumnValue(&currentValue, valueType);
        if (FAILED(hr))
            return hr;
    }
    valueRead = true;
    return S_OK;
}

// Stores a copy of the value under its position, counted from 1. With three values kept, position
// 2 replaces the second and position 4 is appended. Any position beyond the end is appended as the
// next one, so positions must arrive without gaps.
HRESULT CQERowsetColumn::keepAtPosition(uint32_t position, const VARIANT& value, bool isNull,
                                        int32_t missingLine, int32_t outOfMemoryLine) noexcept {
    VARIANT copy;
    VariantInit(&copy);
    // Copied before anything is changed, so a failed copy leaves the kept values as they were.
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        return hr;
    if (position <= valuesByPosition.size()) {
        ValueByPosition* entry = valueAtPosition(position);
        if (!entry) {
            VariantClear(&copy);
            return raise(E_UNEXPECTED, missingLine);
        }
        VariantClear(&entry->value);
        // The copy's content now belongs to the entry, so the local VARIANT must not be cleared.
        entry->value = copy;
        entry->isNull = isNull;
        return S_OK;
    }
    try {
        valuesByPosition.emplace_back();
    } catch (const std::bad_alloc&) {
        VariantClear(&copy);
        return raise(E_OUTOFMEMORY, outOfMemoryLine);
    }
    valuesByPosition.back().value = copy;
    valuesByPosition.back().isNull = isNull;
    return S_OK;
}

HRESULT CQERowsetColumn::storeValueAtPosition(uint32_t position) {
    QE_ASSERT(position != 0);
    HRESULT result = S_OK;
    if (!usesClientBuffer) {
        VariantClear(&currentValue);
        const HRESULT hr = fetchConverted();
        if (FAILED(hr))
            return hr;
        valueRead = true;
        // The flag of the value just read, not the one the last read past the end left.
        nullFlag = currentValue.vt == VT_EMPTY;
    } else {
        result = readClientBufferValue();
    }
    // When a client buffer couldn't be read, an entry is kept all the same and the read error is
    // returned afterwards. A failed fetch from the rowset has already returned above, without
    // adding an entry.
    const HRESULT hr = keepAtPosition(position, currentValue, nullFlag, 233, 223);
    return FAILED(hr) ? hr : result;
}

HRESULT CQERowsetColumn::setValueAtPosition(uint32_t position, VARIANT* value) {
    QE_ASSERT(position != 0);
    // The record pool hands the converted value on: the caller's VARIANT is converted.
    HRESULT hr = ConvertColumnValue(value, valueType);
    if (FAILED(hr))
        return hr;
    // The caller may pass the cache itself; clearing it first would then destroy the value to be
    // copied.
    if (value != &currentValue) {
        VariantClear(&currentValue);
        hr = VariantCopy(&currentValue, value);
        if (FAILED(hr))
            return hr;
    }
    valueRead = true;
    return keepAtPosition(position, *value, value->vt == VT_EMPTY, 176, 163);
}

// Position 1 is index 0. A position outside the list gives null. The pointer is no longer valid
// once the list grows.
ValueByPosition* CQERowsetColumn::valueAtPosition(uint32_t position) noexcept {
    const bool present = position >= 1 && position <= valuesByPosition.size();
    QE_ASSERT(present);
    return present ? &valuesByPosition[position - 1] : nullptr;
}

HRESULT CQERowsetColumn::copyToClientBuffer(ValueByPosition* entry) noexcept {
    if (!clientBuffer || !entry)
        return S_OK;
    // One type for writing and reading back: the driver's, else the field's.
    if (clientBufferType == QEUnknownValue)
        clientBufferType = valueType;
    const HRESULT hr = CopyValueToClientBuffer(&entry->value, clientBuffer, clientBufferType,
                                               clientBufferSize, entry->isNull);
    // readClientBufferValue relies on this flag to tell a null from the bytes in the buffer, so it
    // is set along with every copy.
    nullFlag = entry->isNull;
    return hr;
}

// Forgets only the current value. The binding, the null flag and the values kept by position
// remain.
void CQERowsetColumn::clearCachedValue() noexcept {
    if (currentValue.vt != VT_EMPTY)
        VariantClear(&currentValue);
    valueRead = false;
}

HRESULT CQERowsetColumn::AppendTo(std::vector<CQERowsetColumn*>& columns, QEConnectedObject& owner,
                                  CQESession* session, CQERowsetBase* rowset,
                                  IQEField* field) noexcept {
    try {
        // Room is made before the column exists, so push_back can't throw after the column has
        // become a child of the owner.
        columns.reserve(columns.size() + 1);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    CQERowsetColumn* column = nullptr;
    const HRESULT hr = CreateInstance(&column, session, rowset, field);
    if (FAILED(hr))
        return hr;
    owner.addChild(column);
    columns.push_back(column);
    return S_OK;
}

HRESULT CQERowsetColumn::AppendForFields(std::vector<CQERowsetColumn*>& columns,
                                         QEConnectedObject& owner, CQESession* session,
                                         CQERowsetBase* rowset, IQEFields* fields) {
    // Stops at the first failure; columns appended before it stay in the list.
    for (CollectionIter<IQEField> it(fields); it.current(); it.next()) {
        const HRESULT hr = AppendTo(columns, owner, session, rowset, it.current());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void CQERowsetColumn::exchangeCurrentValue(VARIANT& value) noexcept {
    // Swaps without copying. The caller gets the former value back and is then responsible for
    // clearing it.
    std::swap(currentValue, value);
    valueRead = true;
}

HRESULT CQERowsetColumn::takeOverFrom(CQERowsetColumn& other) noexcept {
    VariantClear(&currentValue);
    // The value is copied before the binding moves, so a failure leaves the other column's binding
    // where it was.
    const HRESULT hr = VariantCopy(&currentValue, &other.currentValue);
    if (FAILED(hr))
        return hr;
    valueRead = true;
    // The handle leaves the other column as 0, so exactly one column owns the binding and it is
    // freed once. bindColumns sees the handle here and skips this column.
    bindingHandle = std::exchange(other.bindingHandle, 0);
    usesClientBuffer = std::exchange(other.usesClientBuffer, false);
    clientBuffer = std::exchange(other.clientBuffer, nullptr);
    clientBufferSize = std::exchange(other.clientBufferSize, 0);
    clientBufferType = other.clientBufferType;
    nullFlag = other.nullFlag;
    other.clearCachedValue();
    return S_OK;
}

// Passes on the rowset's value as fetched, without converting it and without touching the cache.
HRESULT CQERowsetColumn::fetchValue(VARIANT* value) {
    QE_ASSERT(rowset != NULL);
    return rowset ? rowset->fetchColumnValue(this, value) : E_UNEXPECTED;
}

SWCharString CQERowsetColumn::getFieldName() const {
    return GetNameString(field);
}

SWCharString CQERowsetColumn::getFieldFullName() const {
    return GetFullNameString(field);
}

QEFieldKindEnum CQERowsetColumn::getFieldKind() const noexcept {
    QEFieldKindEnum kind = QEFieldKind_Unknown;
    // Reset on failure, in case the call wrote something before it failed. A column without a
    // field is of unknown kind too.
    if (field && FAILED(field->get_FieldKind(&kind)))
        kind = QEFieldKind_Unknown;
    return kind;
}
