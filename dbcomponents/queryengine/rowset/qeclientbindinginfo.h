// CQEClientBindingInfo: a client's description of a buffer of its own into which a rowset writes
// the value of one field for every record: the field's name (matched case-sensitively), the
// buffer's address and size, and the value type in which the buffer holds the value (255 until
// the client sets one). The buffer belongs to the client; the engine never frees it.
#ifndef ZXQE_ROWSET_QECLIENTBINDINGINFO_H
#define ZXQE_ROWSET_QECLIENTBINDINGINFO_H

#include "atl/comcoclass.h"
#include "atl/comobjectrootex.h"
#include "atl/isupporterrorinfoimpl.h"
#include "iqeclientbindinginfo.h"
#include "nqlib/swcharstring.h"
#include "qebaseimpl.h"

#include <cstdint>
#include <string_view>

class CQEClientBindingInfo : public CComObjectRootEx<CComMultiThreadModel>,
                             public CComCoClass<CQEClientBindingInfo, &CLSID_QEClientBindingInfo>,
                             public ISupportErrorInfoImpl<&IID_IQEClientBindingInfo>,
                             public QEBaseImpl<IQEClientBindingInfo> {
public:
    BEGIN_COM_MAP(CQEClientBindingInfo)
    COM_INTERFACE_ENTRY(IQEClientBindingInfo)
    COM_INTERFACE_ENTRY2(IQEBase, IQEClientBindingInfo)
    COM_INTERFACE_ENTRY2(IDispatch, IQEClientBindingInfo)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new binding of the buffer for the field, holding the session, with one reference for
    // the caller; a null name is the empty name.
    static HRESULT CreateInstance(CQEClientBindingInfo** ppInfo, CQESession* session,
                                  BYTE* bufLocation, LONG bufSize, BSTR fieldName) noexcept;

    // The engine's own binding behind an object a client hands in, or null when the object is
    // none of the engine's (any object may answer IQEClientBindingInfo). No reference is added.
    static CQEClientBindingInfo* FromObject(IUnknown* object) noexcept;

    // IQEClientBindingInfo. The address has no getter; the type is stored unchecked.
    HRESULT STDMETHODCALLTYPE put_BufLocation(BYTE* location) override;
    HRESULT STDMETHODCALLTYPE get_BufSize(LONG* pSize) override;
    HRESULT STDMETHODCALLTYPE put_BufSize(LONG size) override;
    HRESULT STDMETHODCALLTYPE get_fieldName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE put_fieldName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_BufType(QEValueTypeEnum* pType) override;
    HRESULT STDMETHODCALLTYPE put_BufType(QEValueTypeEnum type) override;

    // What the rowsets read directly.
    BYTE* getBufLocation() const noexcept { return bufLocation; }
    int32_t getBufSize() const noexcept { return bufSize; }
    const NQLib500::SWCharString& getFieldName() const noexcept { return fieldName; }
    QEValueTypeEnum getBufType() const noexcept { return QEValueTypeEnum(bufType); }
    // Whether the binding is for the field of that name: names match case-sensitively.
    bool namesField(std::u16string_view name) const noexcept { return fieldName.view() == name; }

protected:
    CQEClientBindingInfo() noexcept = default;
    ~CQEClientBindingInfo() override = default;

private:
    NQLib500::SWCharString fieldName;
    int32_t bufSize = 0;
    BYTE* bufLocation = nullptr;
    // A QEValueTypeEnum, stored unchecked.
    int32_t bufType = QEUnknownValue;
};

#endif
