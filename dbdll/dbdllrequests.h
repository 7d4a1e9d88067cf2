// The request of each DbDll method that can be carried to a worker thread, by its name.
#ifndef ZXQE_DBDLL_DBDLLREQUESTS_H
#define ZXQE_DBDLL_DBDLLREQUESTS_H

#include "dbdllcallrequest.h"

#define ZXQE_DBDLL_REQUEST_ALIAS(name) using name = DbDllCallRequest<DbRequestKind::name>;
ZXQE_DBDLL_REQUESTS(ZXQE_DBDLL_REQUEST_ALIAS)
#undef ZXQE_DBDLL_REQUEST_ALIAS

#endif
