// What every opener of a rowset (a query info, a connection) does with the rowset it made: the
// first move, which tolerates an empty result, and the count of child rowsets that decides
// whether a composite rowset presents the hierarchy.
#ifndef ZXQE_ROWSET_ROWSETOPENING_H
#define ZXQE_ROWSET_ROWSETOPENING_H

#include "iqerowset.h"

#include <cstdint>

// MoveFirst on a rowset just opened: S_OK also when the rowset is empty (0x80049010) or a
// lookup value is null (0x80049015, which is asserted); any other failure is returned.
HRESULT MoveFirstAfterOpen(IQERowset* rowset);

// The number of the rowset's child rowsets (ChildRowsets, Count); 0 for a null rowset or when
// either call fails.
int32_t GetChildRowsetCount(IQERowset* rowset);

#endif
