// IQESummaryField: a computed field of a query: one aggregate operation over another field. Its
// name, description, type and size follow from the operation and the summarized field.
#ifndef ZXQE_IQESUMMARYFIELD_H
#define ZXQE_IQESUMMARYFIELD_H

#include "iqefield.h"
#include "qetypelibenums.h"

struct IQESummaryField : IQEField {
    virtual HRESULT STDMETHODCALLTYPE
    get_SummaryOperation(QESummaryOpTypeEnum* pSummaryOperation) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SummaryOperation(QESummaryOpTypeEnum summaryOperation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SummarizedField(IQEField** ppSummarizedField) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SummarizedField(IQEField* summarizedField) = 0;

protected:
    ~IQESummaryField() = default;
};

#endif
