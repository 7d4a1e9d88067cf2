// CQETypeMappingItem: one entry of a server function's type mapping: a native type name and the
// engine value type it stands for, copied from the driver's entry at creation.
#ifndef ZXQE_CATALOG_QETYPEMAPPINGITEM_H
#define ZXQE_CATALOG_QETYPEMAPPINGITEM_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqetypemappingitem.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"
#include "zxdb_shared/zxdb_records.h"

class CQETypeMappingItem : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CQETypeMappingItem, &CLSID_QETypeMappingItem>,
                           public ISupportErrorInfoImpl<&IID_IQETypeMappingItem>,
                           public QEBaseImpl<IQETypeMappingItem> {
public:
    BEGIN_COM_MAP(CQETypeMappingItem)
    COM_INTERFACE_ENTRY(IQETypeMappingItem)
    COM_INTERFACE_ENTRY2(IQEBase, IQETypeMappingItem)
    COM_INTERFACE_ENTRY2(IDispatch, IQETypeMappingItem)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new entry of the session (held with a reference), with one reference for the caller. A
    // missing record: E_POINTER (raised).
    static HRESULT Create(CQETypeMappingItem** ppItem, CQESession* session,
                          const DbTypeMappingItem* record) noexcept;

    HRESULT STDMETHODCALLTYPE get_NativeTypeName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE get_MappedType(QEValueTypeEnum* pMappedType) override;

protected:
    CQETypeMappingItem() noexcept = default;
    ~CQETypeMappingItem() override = default;

private:
    NQLib500::SWCharString nativeTypeName;
    QEValueTypeEnum mappedType = QEUnknownValue;
};

#endif
