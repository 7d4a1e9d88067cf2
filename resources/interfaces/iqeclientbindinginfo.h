// IQEClientBindingInfo: a buffer of the client's own into which a rowset writes the value of
// one field for every record: the field's name, the buffer's address, size and value type.
#ifndef ZXQE_IQECLIENTBINDINGINFO_H
#define ZXQE_IQECLIENTBINDINGINFO_H

#include "iqebase.h"
#include "qetypelibenums.h"

struct IQEClientBindingInfo : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE put_BufLocation(BYTE* location) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BufSize(LONG* pSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BufSize(LONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_fieldName(BSTR* pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_fieldName(BSTR name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BufType(QEValueTypeEnum* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BufType(QEValueTypeEnum type) = 0;

protected:
    ~IQEClientBindingInfo() = default;
};

#endif
