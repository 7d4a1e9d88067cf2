// IQESessionSaver: saves a session with the objects a client names to a file or an IStream, and
// keeps the save ids it gave until SaveFinished.
#ifndef ZXQE_IQESESSIONSAVER_H
#define ZXQE_IQESESSIONSAVER_H

#include "iqebase.h"
#include "qetypelibenums.h"

struct IQESessionSaver : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* pFileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FileName(BSTR fileName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Stream(IUnknown** ppStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Stream(IUnknown* pStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Save(VARIANT objectsToSave, QESaveFormatEnum saveFormat,
                                           QESaveOptionEnum saveOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveFinished() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSaveIDForObject(IUnknown* pObject, LONG* pSaveID) = 0;

protected:
    ~IQESessionSaver() = default;
};

#endif
