/*
 * Creates a sort field and serves its field and direction, with the null checks of the getters
 * left to the shared property helpers.
 */
#include "qesortfield.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"

namespace {

constexpr const char* kSourceFile = "QESortField";

} // namespace

HRESULT CQESortField::CreateInstance(CQESortField** ppSortField, CQESession* session,
                                     IQEField* field, bool ascending) noexcept {
    return CreateQECollection(ppSortField, session, kSourceFile, [&](CQESortField& made) {
        made.sortedField = field;
        made.isAscending = ascending;
        // Comes last, so its result decides whether the creation succeeds.
        return made.setQESession(session, true);
    });
}

HRESULT CQESortField::get_Field(IQEField** ppField) {
    return GetObjectProperty({kSourceFile, getQESession()}, sortedField.p, ppField);
}

HRESULT CQESortField::put_Field(IQEField* field) {
    // Refused before the assignment, so the earlier field stays in place.
    if (!field)
        return SetQEError(kSourceFile, 0, E_POINTER, 0, getQESession());
    sortedField = field;
    return S_OK;
}

HRESULT CQESortField::get_Ascending(VARIANT_BOOL* pAscending) {
    return GetFlagProperty({kSourceFile, getQESession()}, isAscending, pAscending);
}

HRESULT CQESortField::put_Ascending(VARIANT_BOOL ascending) {
    isAscending = ascending != VARIANT_FALSE;
    return S_OK;
}
