/*
 * Implements a start and an end bound with their inclusive flags, and reads those four values from
 * other range values through their interface. The property methods are thin: they pass the member
 * concerned to getBound, putBound, getFlag or putFlag, so the null check, the read-only refusal
 * and the array refusal each have one place per kind. Creation registers the object as a dependent
 * of its session, and the destructor or dependencyDestroyed ends that tie, whichever side goes
 * first.
 */
#include "qerangevalue.h"

#include "qebasewithdependencies.h"
#include "qeerrorraise.h"
#include "qesession.h"
#include "variantaccessors.h"

#include "atl/comobject.h"
#include "win/variant.h"

namespace {

constexpr const char* kSourceFile = "QERangeValue";
constexpr uint32_t kReadOnlyMessage = 122;
constexpr HRESULT kReadOnly = ZX_HR(0x80049006u);

} // namespace

QERangeBounds ReadRangeBounds(IQERangeValue& range) {
    QERangeBounds bounds;
    // The bound is cleared after a failure, so that whatever the getter may have left in it is not
    // taken for a value.
    if (FAILED(range.get_StartValue(&bounds.start)))
        bounds.start.Clear();
    if (FAILED(range.get_EndValue(&bounds.end)))
        bounds.end.Clear();
    VARIANT_BOOL flag = VARIANT_TRUE;
    bounds.startInclusive = FAILED(range.get_StartInclusive(&flag)) || flag != VARIANT_FALSE;
    // Set again because the call for the start may have left VARIANT_FALSE here.
    flag = VARIANT_TRUE;
    bounds.endInclusive = FAILED(range.get_EndInclusive(&flag)) || flag != VARIANT_FALSE;
    return bounds;
}

HRESULT CQERangeValue::CreateInstance(CQERangeValue** ppRange, CQESession* session,
                                      const VARIANT* start, const VARIANT* end, bool startIncl,
                                      bool endIncl, bool readOnlyFlag) noexcept {
    if (!ppRange)
        return E_POINTER;
    *ppRange = nullptr;
    CComObject<CQERangeValue>* range = nullptr;
    HRESULT hr = CComObject<CQERangeValue>::CreateInstance(&range);
    if (FAILED(hr))
        return hr;
    // A new CComObject starts with a count of zero, so this is the caller's reference, and the one
    // released when a later step fails.
    range->AddRef();
    range->setQESession(session, false);
    hr = AddDependentObject(range, session);
    // The bounds are copied straight into the members, without the checks of putBound, so a
    // read-only range can still be given its values here.
    if (SUCCEEDED(hr) && start)
        hr = range->startValue.Copy(start);
    if (SUCCEEDED(hr) && end)
        hr = range->endValue.Copy(end);
    if (FAILED(hr)) {
        range->Release();
        return hr;
    }
    range->startInclusive = startIncl;
    range->endInclusive = endIncl;
    range->readOnly = readOnlyFlag;
    *ppRange = range;
    return S_OK;
}

CQERangeValue::~CQERangeValue() {
    RemoveDependentObject(this, qeSession);
}

void CQERangeValue::dependencyDestroyed(QEBase* object) {
    if (object == qeSession)
        setQESession(nullptr, false);
}

HRESULT CQERangeValue::getBound(const CComVariant& bound, VARIANT* out) {
    if (!out)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, qeSession);
    // The caller's variant is treated as uninitialized and its old content is not freed. It has to
    // be initialized because VariantCopyInd clears its target before copying.
    VariantInit(out);
    return VariantCopyInd(out, &bound);
}

// Read-only is tested before the value, so a read-only range answers any put with kReadOnly, even
// one with an array. A refused put leaves the bound as it was.
HRESULT CQERangeValue::putBound(CComVariant& bound, const VARIANT& value) {
    if (readOnly)
        return SetQEError(kSourceFile, 0, kReadOnly, kReadOnlyMessage, qeSession);
    if (VariantIsArray(value))
        return SetQEError(kSourceFile, 0, E_INVALIDARG, 0, qeSession);
    return bound.Copy(&value);
}

HRESULT CQERangeValue::getFlag(bool flag, VARIANT_BOOL* out) {
    if (!out)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, qeSession);
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQERangeValue::putFlag(bool& flag, VARIANT_BOOL value) {
    if (readOnly)
        return SetQEError(kSourceFile, 0, kReadOnly, kReadOnlyMessage, qeSession);
    // Any non-zero value counts as true: a put of 1 reads back as VARIANT_TRUE, which is -1.
    flag = value != 0;
    return S_OK;
}

HRESULT CQERangeValue::get_StartValue(VARIANT* pStartValue) {
    return getBound(startValue, pStartValue);
}
HRESULT CQERangeValue::put_StartValue(VARIANT value) {
    return putBound(startValue, value);
}
HRESULT CQERangeValue::get_StartInclusive(VARIANT_BOOL* pStartInclusive) {
    return getFlag(startInclusive, pStartInclusive);
}
HRESULT CQERangeValue::put_StartInclusive(VARIANT_BOOL value) {
    return putFlag(startInclusive, value);
}
HRESULT CQERangeValue::get_EndValue(VARIANT* pEndValue) {
    return getBound(endValue, pEndValue);
}
HRESULT CQERangeValue::put_EndValue(VARIANT value) {
    return putBound(endValue, value);
}
HRESULT CQERangeValue::get_EndInclusive(VARIANT_BOOL* pEndInclusive) {
    return getFlag(endInclusive, pEndInclusive);
}
HRESULT CQERangeValue::put_EndInclusive(VARIANT_BOOL value) {
    return putFlag(endInclusive, value);
}

HRESULT CQERangeValue::ToString(BSTR* pText) {
    if (!pText)
        return E_POINTER;
    *pText = nullptr;
    return S_OK;
}

HRESULT CQERangeValue::FromString(BSTR text) {
    return text ? S_OK : E_POINTER;
}
