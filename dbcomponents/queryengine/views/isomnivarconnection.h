// Whether a connection is a semantic-view (Omnivar) connection, whose tables and fields come
// from the view it loads rather than from a driver.
#ifndef ZXQE_VIEWS_ISOMNIVARCONNECTION_H
#define ZXQE_VIEWS_ISOMNIVARCONNECTION_H

#include "iqeconnection.h"

// False for a null connection. No connection is a semantic-view connection until the
// semantic-view connection class exists, so this answers false.
bool IsOmnivarConnection(IQEConnection* connection);

#endif
