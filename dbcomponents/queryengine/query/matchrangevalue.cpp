/*
 * Decides whether one field value passes a range operator. matchOperator settles empty and null
 * field values and turns a negated operator into its positive partner, whose answer it inverts.
 * matchPositive then picks the test by the shape of the node value: array, range object or scalar.
 * The tests report through the shared result reference, and their HRESULT says only whether the
 * comparison could be made, so a plain mismatch is a success with result false.
 */
#include "matchrangevalue.h"

#include "iqerangevalue.h"
#include "qerangevalue.h"
#include "safearrayiter.h"
#include "variantaccessors.h"
#include "variantcompare.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

namespace {

bool isEmptyOrNull(const VARIANT& value) noexcept {
    const VARTYPE type = VariantGetType(value);
    return type == VT_EMPTY || type == VT_NULL;
}

bool isText(const VARIANT& value) noexcept {
    return value.vt == VT_BSTR;
}

// Declared ahead because matchArray calls it for each element and it calls matchArray in turn.
HRESULT matchPositive(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                      QERangeOperatorEnum op, bool caseSensitive, bool& result);

HRESULT matchArray(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                   QERangeOperatorEnum op, bool caseSensitive, bool& result) {
    if (op != QESelectIfEqual && op != QESelectIfLike && op != QESelectIfStartWith)
        return E_INVALIDARG;
    for (SafeArrayIter element(VariantGetArray(v), VariantGetArrayType(v)); !element.isAtEnd();
         element.next()) {
        if (FAILED(element.loadResult()))
            return element.loadResult();
        // An element goes through the full test again, so with Equal an array may mix single
        // values and range objects. The call resets result, and the loop ends at the first match
        // or failure. An empty array leaves the false set by matchPositive.
        const HRESULT hr = matchPositive(f, *element.current(), type, op, caseSensitive, result);
        if (FAILED(hr) || result)
            return hr;
    }
    return S_OK;
}

HRESULT matchBounds(const VARIANT& f, const QERangeBounds& bounds, QEValueTypeEnum type,
                    bool caseSensitive, bool& result) {
    // An empty or null bound is open, so a range without bounds passes. For 10 to 20 with only the
    // end inclusive, 10 compares equal to the start and fails, while 20 passes.
    result = true;
    if (!isEmptyOrNull(bounds.start)) {
        // The comparison's answer travels in the HRESULT itself as a VARCMP code, which is a
        // success value, so failures must be sorted out before it is compared.
        const HRESULT k = VariantCompare(f, bounds.start, type, caseSensitive);
        if (FAILED(k))
            return k;
        result = k == VARCMP_GT || (k == VARCMP_EQ && bounds.startInclusive);
    }
    if (result && !isEmptyOrNull(bounds.end)) {
        const HRESULT k = VariantCompare(f, bounds.end, type, caseSensitive);
        if (FAILED(k))
            return k;
        result = k == VARCMP_LT || (k == VARCMP_EQ && bounds.endInclusive);
    }
    return S_OK;
}

HRESULT matchRange(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                   QERangeOperatorEnum op, bool caseSensitive, bool& result) {
    if (op != QESelectIfEqual)
        return E_INVALIDARG;
    IUnknown* object = VariantGetInterface(v);
    // A null object matches nothing: result stays false, and NotEqual therefore passes.
    if (!object)
        return S_OK;
    CComQIPtr<IQERangeValue> range(object);
    if (!range)
        return E_INVALIDARG;
    return matchBounds(f, ReadRangeBounds(*range), type, caseSensitive, result);
}

HRESULT matchScalar(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                    QERangeOperatorEnum op, bool caseSensitive, bool& result) {
    switch (op) {
    case QESelectIfEqual:
    case QESelectIfLessThan:
    case QESelectIfGreaterThan: {
        const HRESULT k = VariantCompare(f, v, type, caseSensitive);
        if (FAILED(k))
            return k;
        result = op == QESelectIfEqual      ? k == VARCMP_EQ
                 : op == QESelectIfLessThan ? k == VARCMP_LT
                                            : k == VARCMP_GT;
        return S_OK;
    }
    case QESelectIfLike:
        if (!isText(f) || !isText(v) || !v.bstrVal)
            return E_INVALIDARG;
        // A null field string is a mismatch, whereas a null pattern was refused above as an error.
        result = f.bstrVal &&
                 MatchLikePattern(f.bstrVal, v.bstrVal, caseSensitive, u'?', u'*', u'\\');
        return S_OK;
    case QESelectIfStartWith:
        if (!isText(f) || !isText(v) || !v.bstrVal)
            return E_INVALIDARG;
        result = f.bstrVal && StartsWith(f.bstrVal, v.bstrVal, caseSensitive);
        return S_OK;
    case QESelectIfIsNull:
        // Field values that are empty or null were answered in matchOperator, so the false already
        // in result is the answer for IsNull here.
        return S_OK;
    default:
        return E_UNEXPECTED;
    }
}

// The test of a positive operator with a field value that is not empty or null.
HRESULT matchPositive(const VARIANT& f, const VARIANT& v, QEValueTypeEnum type,
                      QERangeOperatorEnum op, bool caseSensitive, bool& result) {
    result = false;
    // A byte array is one binary value, not a list of alternatives, and is compared as a scalar.
    if (VariantIsArray(v) && !VariantIsByteArray(v))
        return matchArray(f, v, type, op, caseSensitive, result);
    if (VariantIsObject(v))
        return matchRange(f, v, type, op, caseSensitive, result);
    return matchScalar(f, v, type, op, caseSensitive, result);
}

} // namespace

bool IsNegatedRangeOperator(QERangeOperatorEnum op) noexcept {
    return op >= QESelectIfNotEqual && op <= QESelectIfNotIsNull && op % 2 == 0;
}

QERangeOperatorEnum NegateRangeOperator(QERangeOperatorEnum op) noexcept {
    if (op < QESelectIfEqual || op > QESelectIfNotIsNull)
        return QESelectIfNotEqual;
    // Pairs start at an odd number: 3 gives 4, and 4 gives 3.
    return QERangeOperatorEnum(op % 2 == 0 ? op - 1 : op + 1);
}

namespace {

// The test of any field value: IsNull for an empty or null one, else positive(operator) with
// the operator, a negated one as its partner's test inverted.
template <class Positive>
HRESULT matchOperator(const VARIANT& fieldValue, QERangeOperatorEnum op, bool& result,
                      const Positive& positive) {
    result = false;
    // Decided before any inversion, so an empty field fails NotEqual as well as Equal. It also
    // comes before the operator's range check.
    if (isEmptyOrNull(fieldValue)) {
        result = op == QESelectIfIsNull;
        return S_OK;
    }
    if (op < QESelectIfEqual || op > QESelectIfNotIsNull)
        return E_UNEXPECTED;
    if (!IsNegatedRangeOperator(op))
        return positive(op);
    // Inverting the whole answer makes NotEqual against an array mean "none of these": for 1 and
    // 2, the field value 2 matches, so the result is false. After a failure result is not
    // inverted, since it holds no answer.
    const HRESULT hr = positive(NegateRangeOperator(op));
    if (SUCCEEDED(hr))
        result = !result;
    return hr;
}

} // namespace

HRESULT MatchRangeValue(const VARIANT& fieldValue, const VARIANT& nodeValue, QEValueTypeEnum type,
                        QERangeOperatorEnum op, bool caseSensitive, bool& result) {
    return matchOperator(fieldValue, op, result, [&](QERangeOperatorEnum positive) {
        return matchPositive(fieldValue, nodeValue, type, positive, caseSensitive, result);
    });
}

HRESULT MatchRangeBounds(const VARIANT& fieldValue, const QERangeBounds& bounds,
                         QEValueTypeEnum type, QERangeOperatorEnum op, bool caseSensitive,
                         bool& result) {
    return matchOperator(fieldValue, op, result, [&](QERangeOperatorEnum positive) {
        result = false;
        // Bounds allow Equal, and through the inversion NotEqual, as matchRange does for a range
        // object.
        return positive == QESelectIfEqual ? matchBounds(fieldValue, bounds, type, caseSensitive,
                                                         result)
                                           : E_INVALIDARG;
    });
}
