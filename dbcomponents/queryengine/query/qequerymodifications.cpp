/*
 * Holds the text and flag state that goes with a query's FROM, WHERE and ORDER BY clauses, and
 * hands it out through COM properties. Each clause has the same trio: a prefix text, a suffix text
 * and an override flag. Reads pass through two private helpers that add the source name and
 * session to the shared property functions, while writes go straight into the members and return
 * S_OK. The members are independent, so they can be put in any order, and no put looks at another
 * property.
 */
#include "qequerymodifications.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QEQueryModifications";

} // namespace

// The shared creation helper makes the object and runs the lambda on it; the lambda binds the
// session, and its HRESULT goes back to the helper.
HRESULT CQEQueryModifications::CreateInstance(CQEQueryModifications** ppModifications,
                                              CQESession* session) noexcept {
    return CreateQECollection(
        ppModifications, session, kSourceFile,
        [session](CQEQueryModifications& made) { return made.setQESession(session, true); });
}

// The braces build the error context from the source name and session, so the text getters need to
// pass only their member and the out pointer.
HRESULT CQEQueryModifications::getText(const NQLib500::SWCharString& text, BSTR* out) const {
    return GetTextProperty({kSourceFile, getQESession()}, text, out);
}

HRESULT CQEQueryModifications::getFlag(bool flag, VARIANT_BOOL* out) const {
    return GetFlagProperty({kSourceFile, getQESession()}, flag, out);
}

HRESULT CQEQueryModifications::get_FromPrefix(BSTR* pPrefix) {
    return getText(fromPrefix, pPrefix);
}

// The member is the target and comes first here, whereas getText takes the member as its source.
HRESULT CQEQueryModifications::put_FromPrefix(BSTR prefix) {
    PutTextProperty(fromPrefix, prefix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_FromSuffix(BSTR* pSuffix) {
    return getText(fromSuffix, pSuffix);
}

HRESULT CQEQueryModifications::put_FromSuffix(BSTR suffix) {
    PutTextProperty(fromSuffix, suffix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_OverrideFrom(VARIANT_BOOL* pOverride) {
    return getFlag(overrideFrom, pOverride);
}

HRESULT CQEQueryModifications::put_OverrideFrom(VARIANT_BOOL override_) {
    // The flag is kept as a bool, so any nonzero input counts as true: a put of 1 and a put of
    // VARIANT_TRUE (-1) store the same state, and only 0 stores false.
    overrideFrom = override_ != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEQueryModifications::get_WherePrefix(BSTR* pPrefix) {
    return getText(wherePrefix, pPrefix);
}

HRESULT CQEQueryModifications::put_WherePrefix(BSTR prefix) {
    PutTextProperty(wherePrefix, prefix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_WhereSuffix(BSTR* pSuffix) {
    return getText(whereSuffix, pSuffix);
}

HRESULT CQEQueryModifications::put_WhereSuffix(BSTR suffix) {
    PutTextProperty(whereSuffix, suffix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_OverrideWhere(VARIANT_BOOL* pOverride) {
    return getFlag(overrideWhere, pOverride);
}

HRESULT CQEQueryModifications::put_OverrideWhere(VARIANT_BOOL override_) {
    overrideWhere = override_ != VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEQueryModifications::get_OrderByPrefix(BSTR* pPrefix) {
    return getText(orderByPrefix, pPrefix);
}

HRESULT CQEQueryModifications::put_OrderByPrefix(BSTR prefix) {
    PutTextProperty(orderByPrefix, prefix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_OrderBySuffix(BSTR* pSuffix) {
    return getText(orderBySuffix, pSuffix);
}

HRESULT CQEQueryModifications::put_OrderBySuffix(BSTR suffix) {
    PutTextProperty(orderBySuffix, suffix);
    return S_OK;
}

HRESULT CQEQueryModifications::get_OverrideOrderBy(VARIANT_BOOL* pOverride) {
    return getFlag(overrideOrderBy, pOverride);
}

HRESULT CQEQueryModifications::put_OverrideOrderBy(VARIANT_BOOL override_) {
    overrideOrderBy = override_ != VARIANT_FALSE;
    return S_OK;
}
