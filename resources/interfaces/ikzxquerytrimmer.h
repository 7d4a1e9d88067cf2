// IKZXQueryTrimmer: the query trimmer's dual interface. A client hands over the fields a report
// uses and the table joins it knows; Trim keeps only the joins the engine's plan needs.
#ifndef ZXQE_IKZXQUERYTRIMMER_H
#define ZXQE_IKZXQUERYTRIMMER_H

#include "qeforward.h"
#include "qeguids.h"
#include "win/oaidl.h"

struct IKZXQueryTrimmer : IDispatch {
    // "Contains an array of all the fields that are used."
    virtual HRESULT STDMETHODCALLTYPE get_RequiredFields(IDataDefFields** ppFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RequiredFields(IDataDefFields* pFields) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TableJoins(IDataDefTableJoins** ppJoins) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TableJoins(IDataDefTableJoins* pJoins) = 0;
    // "The filter that determines which records should be retrieved from the database when data
    // is retrieved."
    virtual HRESULT STDMETHODCALLTYPE get_RecordFilters(IDataDefFilter** ppFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RecordFilters(IDataDefFilter* pFilter) = 0;
    // "trim the Joins and filters to only those necessary for the fields required."
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;

protected:
    ~IKZXQueryTrimmer() = default;
};

#endif
