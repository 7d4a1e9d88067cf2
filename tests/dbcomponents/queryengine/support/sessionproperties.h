// Session properties set as a client sets them: the session's Properties, the property by name,
// its Value.
#ifndef ZX_TESTS_SESSIONPROPERTIES_H
#define ZX_TESTS_SESSIONPROPERTIES_H

#include "iqeproperties.h"
#include "iqesession.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

namespace zxtest {

// The value of the session's property of that name; its failure (a missing property, a refused
// or unconverted value) is returned.
inline HRESULT setSessionProperty(IQESession* session, const char16_t* name,
                                  const CComVariant& value) {
    CComPtr<IQEProperties> properties;
    HRESULT hr = session->get_Properties(&properties);
    if (FAILED(hr))
        return hr;
    CComPtr<IQEProperty> property;
    hr = properties->get_Item(CComVariant(name), &property);
    if (FAILED(hr))
        return hr;
    return property->put_Value(value);
}

} // namespace zxtest

#endif
