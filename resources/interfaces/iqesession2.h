// IQESession2: the session's further methods: the report-server session manager, the loader
// callback and the three locales.
#ifndef ZXQE_IQESESSION2_H
#define ZXQE_IQESESSION2_H

#include "iqesession.h"

// Extends IQESession by inheritance, so these methods take the vtable slots after the base ones
// and a pointer to this interface also serves as an IQESession pointer.
struct IQESession2 : IQESession {
    // Reads back what put_OrbitaneSessionManager of the base interface takes.
    virtual HRESULT STDMETHODCALLTYPE get_OrbitaneSessionManager(IUnknown** ppSessionManager) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    setSessionLoaderCallback(IQESessionLoaderCallback* pCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProductLocale(ULONG* pLocale) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PreferredViewLocale(ULONG* pLocale) = 0;
    virtual HRESULT STDMETHODCALLTYPE set_ProductLocale(ULONG newLocale,
                                                        IQELocaleChangeResult** ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE set_PreferredViewLocale(ULONG newLocale,
                                                              IQELocaleChangeResult** ppResult) = 0;
    // Answers through its HRESULT alone: unlike the other two locales it has no change result and
    // no getter here.
    virtual HRESULT STDMETHODCALLTYPE set_ProcessLocale(ULONG newLocale) = 0;

protected:
    ~IQESession2() = default;
};

#endif
