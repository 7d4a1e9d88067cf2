// IQEDatabaseField: a column of a table.
#ifndef ZXQE_IQEDATABASEFIELD_H
#define ZXQE_IQEDATABASEFIELD_H

#include "iqefield.h"
#include "qetypelibenums.h"

struct IQEDatabaseField : IQEField {
    // The table the field belongs to.
    virtual HRESULT STDMETHODCALLTYPE get_table(IQETable** ppTable) = 0;
    // Takes over the description of a newer field object and tells how much changed.
    virtual HRESULT STDMETHODCALLTYPE Update(IQEDatabaseField* pNewField,
                                             QEChangeTypeEnum* pChange) = 0;

protected:
    ~IQEDatabaseField() = default;
};

#endif
