/*
 * Stores where a client wants a field's value and in what form. The setters keep what they are
 * given without checks, so code that reads a binding must check it before writing through the
 * address.
 */
#include "qeclientbindinginfo.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

#include "atl/comptr.h"

namespace {

constexpr const char* kSourceFile = "QEClientBindingInfo";

} // namespace

HRESULT CQEClientBindingInfo::CreateInstance(CQEClientBindingInfo** ppInfo, CQESession* session,
                                             BYTE* location, LONG size, BSTR name) noexcept {
    return CreateQECollection(ppInfo, session, kSourceFile, [&](CQEClientBindingInfo& made) {
        made.bufLocation = location;
        made.bufSize = size;
        // The value type is not a parameter, so it stays QEUnknownValue until put_BufType is
        // called.
        PutTextProperty(made.fieldName, name);
        return made.setQESession(session, true);
    });
}

CQEClientBindingInfo* CQEClientBindingInfo::FromObject(IUnknown* object) noexcept {
    // Answering the interface is not enough, so the cast tests for the engine's own class. The
    // smart pointer drops its reference on return; the result is valid only while the caller keeps
    // the object alive.
    CComQIPtr<IQEClientBindingInfo> binding(object);
    return binding ? dynamic_cast<CQEClientBindingInfo*>(binding.p) : nullptr;
}

HRESULT CQEClientBindingInfo::put_BufLocation(BYTE* location) {
    bufLocation = location;
    return S_OK;
}

HRESULT CQEClientBindingInfo::get_BufSize(LONG* pSize) {
    return GetPlainProperty({kSourceFile, getQESession()}, bufSize, pSize);
}

HRESULT CQEClientBindingInfo::put_BufSize(LONG size) {
    bufSize = size;
    return S_OK;
}

HRESULT CQEClientBindingInfo::get_fieldName(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, fieldName, pName);
}

HRESULT CQEClientBindingInfo::put_fieldName(BSTR name) {
    PutTextProperty(fieldName, name);
    return S_OK;
}

HRESULT CQEClientBindingInfo::get_BufType(QEValueTypeEnum* pType) {
    return GetPlainProperty({kSourceFile, getQESession()}, bufType, pType);
}

HRESULT CQEClientBindingInfo::put_BufType(QEValueTypeEnum type) {
    bufType = int32_t(type);
    return S_OK;
}
