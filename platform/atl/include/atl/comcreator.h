// Creators: the functions that an object map and a class factory call to make an object.
// Each takes the creator's argument (the outer unknown for an object, the instance creator for
// a class factory), the interface id wanted and the out pointer.
#ifndef ZX_ATL_COMCREATOR_H
#define ZX_ATL_COMCREATOR_H

#include "atl/finalconstruct.h"
#include "win/unknwn.h"

using AtlCreatorFunc = HRESULT(void* pv, REFIID riid, void** ppv);

// Allocates T1 (given the argument), runs its final construction and asks it for the
// interface; the object is destroyed when either fails.
template <class T1>
class CComCreator {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        T1* p = nullptr;
        HRESULT hr = zx::atl::createObject(pv, p);
        if (SUCCEEDED(hr) && FAILED(hr = p->QueryInterface(riid, ppv)))
            delete p;
        return hr;
    }
};

// Creates nothing and answers hr (the form refused, e.g. aggregation of a class that does
// not support it).
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT CreateInstance(void*, REFIID, void** ppv) {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        return hr;
    }
};

// Without an outer unknown T1 makes the ordinary form, with one T2 the aggregatable form.
// An aggregated object can only be asked for its own IUnknown at creation (COM's rule), since
// any other interface would hand the outer object a reference on itself.
template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT CreateInstance(void* pv, REFIID riid, void** ppv) {
        if (!pv)
            return T1::CreateInstance(nullptr, riid, ppv);
        if (ppv && riid != IID_IUnknown) {
            *ppv = nullptr;
            return CLASS_E_NOAGGREGATION;
        }
        return T2::CreateInstance(pv, riid, ppv);
    }
};

#endif
