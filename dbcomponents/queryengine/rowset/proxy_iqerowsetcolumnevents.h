// CProxy_IQERowsetColumnEvents<T>: the connection point of a rowset column's outgoing
// _IQERowsetColumnEvents and the firing of its event.
#ifndef ZXQE_ROWSET_PROXY_IQEROWSETCOLUMNEVENTS_H
#define ZXQE_ROWSET_PROXY_IQEROWSETCOLUMNEVENTS_H

#include "atl/connectionpoint.h"
#include "iqerowsetcolumnevents.h"

template <class T>
class CProxy_IQERowsetColumnEvents : public IConnectionPointImpl<T, _IQERowsetColumnEvents> {
public:
    // Every sink may change the value on its way out.
    HRESULT Fire_FetchValue(IQEField* field, VARIANT* value) {
        return this->fireToSinks(
            [&](_IQERowsetColumnEvents* sink) { return sink->FetchValue(field, value); });
    }
};

#endif
