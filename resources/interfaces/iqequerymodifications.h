// IQEQueryModifications: text a driver puts before or after the FROM, WHERE and ORDER BY
// clauses it generates, and whether it replaces each clause.
#ifndef ZXQE_IQEQUERYMODIFICATIONS_H
#define ZXQE_IQEQUERYMODIFICATIONS_H

#include "iqebase.h"

// Holds the same three settings for each of three clauses: a prefix, a suffix and an override
// flag. With prefix P, generated clause C and suffix S, the text reads P C S. The query's options
// hand out this object from get_SQLModifications and keep it, so what is set here is still there
// on the next call.
struct IQEQueryModifications : IQEBase {
    virtual HRESULT STDMETHODCALLTYPE get_FromPrefix(BSTR* pPrefix) = 0;
    // By the COM rule for in parameters, the caller still owns the string and frees it after the
    // call.
    virtual HRESULT STDMETHODCALLTYPE put_FromPrefix(BSTR prefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FromSuffix(BSTR* pSuffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FromSuffix(BSTR suffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OverrideFrom(VARIANT_BOOL* pOverride) = 0;
    // Set apart from the texts, so replacing a clause takes this call as well as the one that
    // gives the text.
    virtual HRESULT STDMETHODCALLTYPE put_OverrideFrom(VARIANT_BOOL override_) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WherePrefix(BSTR* pPrefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WherePrefix(BSTR prefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WhereSuffix(BSTR* pSuffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_WhereSuffix(BSTR suffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OverrideWhere(VARIANT_BOOL* pOverride) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OverrideWhere(VARIANT_BOOL override_) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OrderByPrefix(BSTR* pPrefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OrderByPrefix(BSTR prefix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OrderBySuffix(BSTR* pSuffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OrderBySuffix(BSTR suffix) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OverrideOrderBy(VARIANT_BOOL* pOverride) = 0;
    // Each clause has its own flag, so ORDER BY can be replaced while FROM and WHERE are still
    // generated.
    virtual HRESULT STDMETHODCALLTYPE put_OverrideOrderBy(VARIANT_BOOL override_) = 0;

protected:
    ~IQEQueryModifications() = default;
};

#endif
