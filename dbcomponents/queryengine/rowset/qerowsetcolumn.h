// CQERowsetColumn: one field of one rowset. It holds the field's value of the current record,
// reads it from its rowset only when somebody asks for it, converts it to the field's value
// type, and hands each value it gives out to its _IQERowsetColumnEvents sinks, which may still
// change it. A column is a connected child of its rowset: its rowset (held without a
// reference) lives as long as it does.
#ifndef ZXQE_ROWSET_QEROWSETCOLUMN_H
#define ZXQE_ROWSET_QEROWSETCOLUMN_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/connectionpointcontainer.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqefields.h"
#include "iqerowsetcolumn.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqerowsetcolumnevents.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"
#include "win/variant.h"

#include <cstdint>
#include <vector>

class CQERowsetBase;

// The value a column had at one record position of a lookup child's record cache.
struct ValueByPosition {
    VARIANT value;
    bool isNull = false;

    ValueByPosition() noexcept { VariantInit(&value); }
    // Moved entries take the value over without copying it.
    ValueByPosition(ValueByPosition&& other) noexcept : value(other.value), isNull(other.isNull) {
        VariantInit(&other.value);
    }
    ValueByPosition& operator=(ValueByPosition&& other) noexcept;
    ValueByPosition(const ValueByPosition&) = delete;
    ValueByPosition& operator=(const ValueByPosition&) = delete;
    ~ValueByPosition();
};

class CQERowsetColumn
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CQERowsetColumn, &CLSID_QERowsetColumn>,
      public ISupportErrorInfoImpl<&IID_IQERowsetColumn>,
      public IConnectionPointContainerImpl<CQERowsetColumn,
                                           CProxy_IQERowsetColumnEvents<CQERowsetColumn>>,
      public CProxy_IQERowsetColumnEvents<CQERowsetColumn>,
      public QEBaseImpl<IQERowsetColumn>,
      public QEConnectedObject {
public:
    BEGIN_COM_MAP(CQERowsetColumn)
    COM_INTERFACE_ENTRY(IQERowsetColumn)
    COM_INTERFACE_ENTRY2(IQEBase, IQERowsetColumn)
    COM_INTERFACE_ENTRY2(IDispatch, IQERowsetColumn)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    // A new column of the rowset for the field, holding its session, with no reference for
    // the caller: the rowset registers it as its child.
    static HRESULT CreateInstance(CQERowsetColumn** ppColumn, CQESession* session,
                                  CQERowsetBase* rowset, IQEField* field) noexcept;

    // A new column of the rowset for the field, made a connected child of the rowset's object
    // (owner) and appended to the rowset's list of columns.
    static HRESULT AppendTo(std::vector<CQERowsetColumn*>& columns, QEConnectedObject& owner,
                            CQESession* session, CQERowsetBase* rowset, IQEField* field) noexcept;
    // The same for each field of the collection, in order; the first failure ends it.
    static HRESULT AppendForFields(std::vector<CQERowsetColumn*>& columns, QEConnectedObject& owner,
                                   CQESession* session, CQERowsetBase* rowset, IQEFields* fields);

    // IQERowsetColumn
    HRESULT STDMETHODCALLTYPE get_Rowset(IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE get_UsingClientBindingInfo(VARIANT_BOOL* pUsing) override;
    HRESULT STDMETHODCALLTYPE get_IsCurrentValueNull(VARIANT_BOOL* pIsNull) override;

    // The value of the current record, read from the rowset when it has not been yet, copied
    // out and handed to the sinks.
    HRESULT getValue(VARIANT* value);
    // The value of the current record where the column keeps it, read as getValue reads it,
    // without a copy and without the sinks; valid until the record changes.
    HRESULT currentValueRef(const VARIANT*& value);
    // Reads the current record's value from the rowset (positioning a rowset that has not
    // moved yet on its first record) and converts it to the field's type.
    HRESULT readValue();
    // Reads the current record's value from the client's buffer (nothing when the value is
    // null, there is no buffer or no type of the value in it) and converts it to the field's
    // type.
    HRESULT readClientBufferValue();
    // Reads the value of the record the rowset has just read (from the rowset, or from the
    // client's buffer when it uses one) and keeps it for the position, counted from 1: an
    // entry already there is overwritten, a later position appends one (positions come in
    // order).
    HRESULT storeValueAtPosition(uint32_t position);
    // Converts the caller's value in place to the field's type, makes it the current value and
    // keeps it for the position as storeValueAtPosition does; null only when it is empty.
    HRESULT setValueAtPosition(uint32_t position, VARIANT* value);
    // The entry of the position counted from 1, or null; valid until the next entry is added.
    ValueByPosition* valueAtPosition(uint32_t position) noexcept;
    // Writes the entry's value into the client's buffer, if there is one, in the type the
    // driver reported for the buffer; without one in the field's type, which becomes the
    // buffer's. The entry's and the column's null flags tell whether the buffer holds a value.
    HRESULT copyToClientBuffer(ValueByPosition* entry) noexcept;
    void clearValuesByPosition() noexcept { valuesByPosition.clear(); }
    // Forgets the value of the current record.
    void clearCachedValue() noexcept;
    // Makes the value, already of the field's type, the current value, as read, without a
    // copy: the caller's VARIANT receives the previous current value in exchange.
    void exchangeCurrentValue(VARIANT& value) noexcept;
    // Takes over the current value and the driver binding of a column of the same field that
    // a rowset replaces with this one; the other column is left unbound without a value.
    HRESULT takeOverFrom(CQERowsetColumn& other) noexcept;
    // The rowset's value of this column for its current record.
    HRESULT fetchValue(VARIANT* value);

    // The field's Name, FullName and FieldKind; empty (0) without a field or on failure.
    NQLib500::SWCharString getFieldName() const;
    NQLib500::SWCharString getFieldFullName() const;
    QEFieldKindEnum getFieldKind() const noexcept;

    IQEField* getField() const noexcept { return field; }
    bool isValueRead() const noexcept { return valueRead; }
    // For a rowset that delivers the values of a record itself.
    void setValueRead(bool read) noexcept { valueRead = read; }
    bool isValueRequested() const noexcept { return valueRequested; }
    QEValueTypeEnum getValueType() const noexcept { return valueType; }
    int32_t getFieldSize() const noexcept { return fieldSize; }
    // The driver's field binding; a rowset that produces its values by position (the schema
    // and the persisted rowset) keeps the column's position here, counted from 1 (0: none).
    uintptr_t getBindingHandle() const noexcept { return bindingHandle; }
    void setBindingHandle(uintptr_t handle) noexcept { bindingHandle = handle; }

    // The client's buffer, as the binding of client buffers sets it up.
    bool usesClientBufferValue() const noexcept { return usesClientBuffer; }
    void setUsesClientBuffer(bool uses) noexcept { usesClientBuffer = uses; }
    bool isNullValue() const noexcept { return nullFlag; }
    void setNullFlag(bool isNull) noexcept { nullFlag = isNull; }
    BYTE* getClientBuffer() const noexcept { return clientBuffer; }
    uint32_t getClientBufferSize() const noexcept { return clientBufferSize; }
    void setClientBuffer(BYTE* buffer, uint32_t size) noexcept {
        clientBuffer = buffer;
        clientBufferSize = size;
    }
    QEValueTypeEnum getClientBufferType() const noexcept { return clientBufferType; }
    void setClientBufferType(QEValueTypeEnum type) noexcept { clientBufferType = type; }
    size_t valuesByPositionCount() const noexcept { return valuesByPosition.size(); }

protected:
    CQERowsetColumn() noexcept;
    ~CQERowsetColumn() override;

private:
    HRESULT init(CQESession* session, CQERowsetBase* owner, IQEField* columnField) noexcept;
    HRESULT raise(HRESULT hr, int32_t line) const noexcept;
    // The rowset's value of the current record into currentValue (empty), converted.
    HRESULT fetchConverted();
    // Keeps a copy of the value with its null flag for the position.
    HRESULT keepAtPosition(uint32_t position, const VARIANT& value, bool isNull,
                           int32_t missingLine, int32_t outOfMemoryLine) noexcept;

    // What a record pool's worker reads while the rowset's thread reads records: on cache lines
    // apart from the current value, which that thread writes, so that neither slows the other.
    alignas(64) CQERowsetBase* rowset = nullptr;
    IQEField* field = nullptr;
    QEValueTypeEnum valueType = QEUnknownValue;
    int32_t fieldSize = 0;
    uintptr_t bindingHandle = 0;
    bool usesClientBuffer = false;
    // Not owned.
    BYTE* clientBuffer = nullptr;
    uint32_t clientBufferSize = 0;
    alignas(64) VARIANT currentValue;
    bool valueRead = false;
    bool valueRequested = false;
    // The current value is null: the driver's null indicator for a client buffer, the flag of
    // a cached entry, or set for every column when the rows end.
    bool nullFlag = false;
    // The type the driver reported for the value now in the buffer.
    QEValueTypeEnum clientBufferType = QEUnknownValue;
    // Entry i belongs to record position i + 1.
    std::vector<ValueByPosition> valuesByPosition;
};

#endif
