/*
 * Makes one category from its driver record: the name is stored and the collection of its
 * functions is built at once, not on first request. The getters then hand out what creation
 * stored.
 */
#include "qeserverfunctioncategory.h"

#include "qecollectioncreate.h"
#include "qeplainproperties.h"
#include "qeserverfunctions.h"

using namespace zx::qe;
namespace {

constexpr const char* kSourceFile = "QEServerFunctionCategory.cpp";

} // namespace

HRESULT CQEServerFunctionCategory::Create(CQEServerFunctionCategory** ppCategory,
                                          CQESession* session,
                                          const DbServerFunctionCategory* record) noexcept {
    return CreateQECollection(
        ppCategory, session, kSourceFile, [session, record](CQEServerFunctionCategory& made) {
            made.setQESession(session, true);
            if (!record)
                return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
            made.name = NQLib500::SWCharString(record->categoryName);
            CQEServerFunctions* functions = nullptr;
            // The whole category record is passed on, not just an array of functions.
            const HRESULT hr = CQEServerFunctions::Create(&functions, session, record);
            // Attach takes over the one reference from Create, and only after success. A failure
            // is returned as the category's own result, so a category does not come into being
            // without its functions.
            if (SUCCEEDED(hr))
                made.serverFunctions.Attach(functions);
            return hr;
        });
}

HRESULT CQEServerFunctionCategory::get_Name(BSTR* pName) {
    return GetTextProperty({kSourceFile, getQESession()}, name.view(), pName);
}

HRESULT CQEServerFunctionCategory::get_ServerFunctions(IQEServerFunctions** ppFunctions) {
    return GetObjectProperty({kSourceFile, getQESession()}, serverFunctions.p, ppFunctions);
}
