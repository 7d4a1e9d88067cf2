// CProxy_IQERowsetEvents<T>: the connection point of a rowset's outgoing _IQERowsetEvents and
// the firing of each of its events. Each answers the result of the last sink called.
#ifndef ZXQE_ROWSET_PROXY_IQEROWSETEVENTS_H
#define ZXQE_ROWSET_PROXY_IQEROWSETEVENTS_H

#include "atl/connectionpoint.h"
#include "iqerowsetevents.h"

// Passes each rowset event to the connected sinks through fireToSinks, with a lambda that makes
// the one matching sink call. The events before an open or a move carry a useDefault flag that
// sinks can write; the ones after an open, a move or a close carry a status instead.
template <class T>
class CProxy_IQERowsetEvents : public IConnectionPointImpl<T, _IQERowsetEvents> {
public:
    // The sinks share the one flag behind useDefault, so a later sink sees and may overwrite what
    // an earlier one wrote. Nothing here sets it first; the caller must.
    HRESULT Fire_WillOpen(IQERowset* rowset, VARIANT_BOOL* useDefault) {
        return this->fireToSinks(
            [&](_IQERowsetEvents* sink) { return sink->WillOpen(rowset, useDefault); });
    }
    HRESULT Fire_OpenProgress(IQERowset* rowset, LONG progress, LONG maxProgress) {
        return this->fireToSinks([&](_IQERowsetEvents* sink) {
            return sink->OpenProgress(rowset, progress, maxProgress);
        });
    }
    // The status is passed on as given, so the outcome must be known before firing.
    HRESULT Fire_OpenComplete(IQERowset* rowset, QEEventStatusEnum status) {
        return this->fireToSinks(
            [&](_IQERowsetEvents* sink) { return sink->OpenComplete(rowset, status); });
    }
    HRESULT Fire_WillMove(IQERowset* rowset, QEMoveTypeEnum moveType, VARIANT_BOOL* useDefault) {
        return this->fireToSinks(
            [&](_IQERowsetEvents* sink) { return sink->WillMove(rowset, moveType, useDefault); });
    }
    HRESULT Fire_MoveComplete(IQERowset* rowset, QEMoveTypeEnum moveType,
                              QEEventStatusEnum status) {
        return this->fireToSinks(
            [&](_IQERowsetEvents* sink) { return sink->MoveComplete(rowset, moveType, status); });
    }
    // There is no useDefault here, so a sink can answer only through its result.
    HRESULT Fire_WillClose(IQERowset* rowset) {
        return this->fireToSinks([&](_IQERowsetEvents* sink) { return sink->WillClose(rowset); });
    }
    HRESULT Fire_Closed(IQERowset* rowset, QEEventStatusEnum status) {
        return this->fireToSinks(
            [&](_IQERowsetEvents* sink) { return sink->Closed(rowset, status); });
    }
};

#endif
