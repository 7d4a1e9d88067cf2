// Whether a connection is a semantic-view (Omnivar) connection, whose tables and fields come
// from the view it loads rather than from a driver.
#ifndef ZXQE_VIEWS_ISOMNIVARCONNECTION_H
#define ZXQE_VIEWS_ISOMNIVARCONNECTION_H

#include "iqeconnection.h"

// False for a null connection; otherwise whether its native connection object is a view of the
// report server's repository or a data foundation.
bool IsOmnivarConnection(IQEConnection* connection);

#endif
