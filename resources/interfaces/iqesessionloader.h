// IQESessionLoader: loads a saved session into its own session from a file or an IStream, and
// keeps the loaded objects, by their save ids, until LoadFinished.
#ifndef ZXQE_IQESESSIONLOADER_H
#define ZXQE_IQESESSIONLOADER_H

#include "iqebase.h"
#include "iqeobjects.h"
#include "qetypelibenums.h"

struct IQESessionLoader : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FileName(BSTR fileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Stream(IUnknown** ppStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Stream(IUnknown* pStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Load(QESaveFormatEnum dataFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadFinished() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObjectForSaveID(LONG saveID, IUnknown** ppObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PersistedObjects(IQEObjects** ppObjects) = 0;

protected:
    ~IQESessionLoader() = default;
};

#endif
