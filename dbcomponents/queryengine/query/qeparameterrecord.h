// The driver record of a parameter: what a driver call with parameters, or one that needs the
// connection's parameters, is given for each of them.
#ifndef ZXQE_QUERY_QEPARAMETERRECORD_H
#define ZXQE_QUERY_QEPARAMETERRECORD_H

#include "iqeparameter.h"
#include "zxdb_shared/zxdb_types.h"

class CQESession;

// Fills a record that InitDbParameter made (or one used before, whose strings are replaced)
// from any parameter object, through its getters: its name, description, direction, type,
// size, attributes, precision and three flags always; the members from offset 64 on only as
// far as the record's size covers them, with "allow custom values" always 1. A default value
// goes into the record's default value (made when there is none) and is dropped, without
// failing, when it does not convert. The strings and the default value belong to the record
// (FreeDbParameter). A null parameter or record: E_POINTER.
HRESULT ConvertIQEParameterToDbParameter(IQEParameter* parameter, DbParameter* record,
                                         CQESession* session);

#endif
