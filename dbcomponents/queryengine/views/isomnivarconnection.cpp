/*
 * Asks the connection's native object for a view interface and then for a data foundation one, and
 * takes a failure or a null object as no.
 */
#include "isomnivarconnection.h"

#include "ikzxomnivar.h"

#include "atl/comptr.h"

bool IsOmnivarConnection(IQEConnection* connection) {
    if (!connection)
        return false;
    CComPtr<IUnknown> native;
    if (FAILED(connection->get_NativeConnectionPtr(&native)) || !native)
        return false;
    CComPtr<IUnknown> asked;
    if (SUCCEEDED(native->QueryInterface(ZX_IID_OF(IKZXOmnivarView),
                                         reinterpret_cast<void**>(&asked))) &&
        asked)
        return true;
    // Emptied so that the second query writes into a pointer that holds no reference.
    asked.Release();
    return SUCCEEDED(native->QueryInterface(ZX_IID_OF(IKZXDataFoundation),
                                            reinterpret_cast<void**>(&asked))) &&
           asked;
}
