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
#include "iqerowsetcolumn.h"
#include "nqlib/swcharstring.h"
#include "proxy_iqerowsetcolumnevents.h"
#include "qebaseimpl.h"
#include "qeconnectedobject.h"

#include <cstdint>

class CQERowsetBase;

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

    // IQERowsetColumn
    HRESULT STDMETHODCALLTYPE get_Rowset(IQERowset** ppRowset) override;
    HRESULT STDMETHODCALLTYPE get_Field(IQEField** ppField) override;
    HRESULT STDMETHODCALLTYPE get_Value(VARIANT* pValue) override;
    HRESULT STDMETHODCALLTYPE get_UsingClientBindingInfo(VARIANT_BOOL* pUsing) override;
    HRESULT STDMETHODCALLTYPE get_IsCurrentValueNull(VARIANT_BOOL* pIsNull) override;

    // The value of the current record, read from the rowset when it has not been yet, copied
    // out and handed to the sinks.
    HRESULT getValue(VARIANT* value);
    // Reads the current record's value from the rowset (positioning a rowset that has not
    // moved yet on its first record) and converts it to the field's type.
    HRESULT readValue();
    // Values delivered into a client's buffer come with the binding of client buffers.
    HRESULT readClientBufferValue();
    // Forgets the value of the current record.
    void clearCachedValue() noexcept;
    // The rowset's value of this column for its current record.
    HRESULT fetchValue(VARIANT* value);

    // The field's Name, FullName and FieldKind; empty (0) without a field or on failure.
    NQLib500::SWCharString getFieldName() const;
    NQLib500::SWCharString getFieldFullName() const;
    QEFieldKindEnum getFieldKind() const noexcept;

    IQEField* getField() const noexcept { return field; }
    bool isValueRead() const noexcept { return valueRead; }
    bool isValueRequested() const noexcept { return valueRequested; }
    QEValueTypeEnum getValueType() const noexcept { return valueType; }
    int32_t getFieldSize() const noexcept { return fieldSize; }
    // The driver's field binding; a rowset that produces its values by position (the schema
    // and the persisted rowset) keeps the column's position here, counted from 1 (0: none).
    uintptr_t getBindingHandle() const noexcept { return bindingHandle; }
    void setBindingHandle(uintptr_t handle) noexcept { bindingHandle = handle; }

protected:
    CQERowsetColumn() noexcept;
    ~CQERowsetColumn() override;

private:
    HRESULT init(CQESession* session, CQERowsetBase* owner, IQEField* columnField) noexcept;
    HRESULT raise(HRESULT hr, int32_t line) const noexcept;

    CQERowsetBase* rowset = nullptr;
    IQEField* field = nullptr;
    VARIANT currentValue;
    bool valueRead = false;
    QEValueTypeEnum valueType = QEUnknownValue;
    int32_t fieldSize = 0;
    bool valueRequested = false;
    uintptr_t bindingHandle = 0;
    // The client's buffer, its size and type join here with the binding of client buffers.
    bool usesClientBuffer = false;
    bool nullFlag = false;
};

#endif
