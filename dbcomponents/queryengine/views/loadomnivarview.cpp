/*
 * Treats the view as loaded only when both its object and its parameters are held.
 */
#include "loadomnivarview.h"

#include "qeassert.h"
#include "qeomnivarconnection.h"

HRESULT LoadOmnivarView(CQEOmnivarConnection& connection, bool) {
    if (connection.getView() && connection.areViewParametersLoaded()) {
        QE_ASSERT(connection.isOpen());
        return S_OK;
    }
    return E_NOTIMPL;
}
