// Coercion of both bounds of a range value. RangeValue is the range value's interface (or any
// type with its get_/put_StartValue and get_/put_EndValue methods).
#ifndef ZXQE_FRAME_QERANGEVALUECOERCION_H
#define ZXQE_FRAME_QERANGEVALUECOERCION_H

#include "qecoerce.h"

#include "atl/comvariant.h"

// Reads both bounds and coerces them, start first; the first failure (reading or coercing) is
// returned and nothing is written back. A bound is written back only when its VARTYPE changed;
// what the putter answers is not looked at.
template <class RangeValue>
HRESULT CoerceRangeValueToQEType(QEValueTypeEnum type, RangeValue& range) {
    CComVariant start;
    CComVariant end;
    HRESULT hr = range.get_StartValue(&start);
    if (SUCCEEDED(hr))
        hr = range.get_EndValue(&end);
    if (FAILED(hr))
        return hr;
    const VARTYPE startType = start.vt;
    const VARTYPE endType = end.vt;
    hr = CoerceVariantToQEType(type, start);
    if (SUCCEEDED(hr))
        hr = CoerceVariantToQEType(type, end);
    if (FAILED(hr))
        return hr;
    if (start.vt != startType)
        range.put_StartValue(start);
    if (end.vt != endType)
        range.put_EndValue(end);
    return S_OK;
}

#endif
