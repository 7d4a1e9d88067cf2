// IQETopNInfo: a request for the top or bottom groups of a grouped query, ranked by a summary.
#ifndef ZXQE_IQETOPNINFO_H
#define ZXQE_IQETOPNINFO_H

#include "iqebase.h"
#include "qeforward.h"

// Holds settings only: each property is a get and put pair and no method runs the ranking.
// IQETopNInfos gathers these objects in order for a query.
struct IQETopNInfo : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_GroupField(IQEField** ppField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_GroupField(IQEField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SummaryField(IQESummaryField** ppField) = 0;
    // Takes an IQESummaryField, while the group field may be any IQEField; a plain field pointer
    // does not convert to it implicitly.
    virtual HRESULT STDMETHODCALLTYPE put_SummaryField(IQESummaryField* field) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DoTopN(VARIANT_BOOL* pDoTopN) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DoTopN(VARIANT_BOOL doTopN) = 0;
    // LONG is signed, so the type itself does not rule out zero or a negative number.
    virtual HRESULT STDMETHODCALLTYPE get_NumberToDo(LONG* pNumber) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_NumberToDo(LONG number) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeTies(VARIANT_BOOL* pIncludeTies) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeTies(VARIANT_BOOL includeTies) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IncludeOthers(VARIANT_BOOL* pIncludeOthers) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IncludeOthers(VARIANT_BOOL includeOthers) = 0;

protected:
    ~IQETopNInfo() = default;
};

#endif
