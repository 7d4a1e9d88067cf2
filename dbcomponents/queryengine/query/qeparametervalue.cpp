/*
 * Holds a value together with a reference to the parameter it is for. A put copies the value, asks
 * the parameter for its type, coerces the copy and only then replaces the stored value. The
 * parameter should be set first, since setting it later does not convert a value already held.
 */
#include "qeparametervalue.h"

#include "qecoerce.h"
#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QEParameterValue";

} // namespace

HRESULT CQEParameterValue::CreateInstance(CQEParameterValue** ppValue, CQESession* session,
                                          IQEParameter* forParameter,
                                          const VARIANT* initial) noexcept {
    return CreateQECollection(ppValue, session, kSourceFile, [&](CQEParameterValue& made) {
        const HRESULT hr = made.setQESession(session, true);
        // Must come before the put below, which asks this parameter for the type to coerce to.
        made.parameter = forParameter;
        if (SUCCEEDED(hr) && initial)
            made.put_Value(*initial);
        return hr;
    });
}

HRESULT CQEParameterValue::get_Parameter(IQEParameter** ppParameter) {
    return GetObjectProperty({kSourceFile, getQESession()}, parameter.p, ppParameter);
}

HRESULT CQEParameterValue::put_Parameter(IQEParameter* pParameter) {
    if (!pParameter)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    parameter = pParameter;
    return S_OK;
}

HRESULT CQEParameterValue::get_Value(VARIANT* pValue) {
    return GetVariantProperty({kSourceFile, getQESession()}, value, pValue);
}

HRESULT CQEParameterValue::put_Value(VARIANT newValue) {
    // Copying and coercion work on this local, so a failure in either leaves the member untouched.
    CComVariant taken;
    HRESULT hr = taken.Copy(&newValue);
    if (FAILED(hr))
        return hr;
    QEValueTypeEnum type = QEUnknownValue;
    // A failing getter may have changed type, so it is set back to unknown and the value is stored
    // uncoerced.
    if (parameter && FAILED(parameter->get_DataType(&type)))
        type = QEUnknownValue;
    if (type != QEUnknownValue) {
        hr = CoerceVariantToQEType(type, taken);
        if (FAILED(hr))
            return hr;
    }
    value.Attach(&taken);
    return S_OK;
}
