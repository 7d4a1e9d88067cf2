// Preparing the data connections of a semantic-view connection's view: a child connection for
// each data connection of the view, with its credentials and the connection parameter values
// applied, and the mapping between the two kept.
#ifndef ZXQE_VIEWS_PREPAREDATACONNECTIONS_H
#define ZXQE_VIEWS_PREPAREDATACONNECTIONS_H

#include "win/hresult.h"

class CQEOmnivarConnection;

// S_OK at once while the data connections are prepared and no dynamic data connection waits
// for new parameter values. The preparation itself is not done yet: E_NOTIMPL.
HRESULT PrepareDataConnections(CQEOmnivarConnection& connection);

#endif
