// Loading the view of a semantic-view connection from the report server's repository: the
// view's timestamp, description and security restriction as logon properties, its elements as
// tables, its fields as their fields and its prompts as parameters. fromSavedData says the
// connection was read from saved data, whose tables stay when the view has not changed.
#ifndef ZXQE_VIEWS_LOADOMNIVARVIEW_H
#define ZXQE_VIEWS_LOADOMNIVARVIEW_H

#include "win/hresult.h"

class CQEOmnivarConnection;

// S_OK at once for a view loaded with its parameters. The load itself is not done yet:
// E_NOTIMPL.
HRESULT LoadOmnivarView(CQEOmnivarConnection& connection, bool fromSavedData);

#endif
