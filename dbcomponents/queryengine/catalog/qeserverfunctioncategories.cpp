/*
 * Builds the read-only collection of function categories from the driver's list and defines its
 * one-column schema. The categories in turn create their own function collections, so filling this
 * one builds the whole tree below it.
 */
#include "qeserverfunctioncategories.h"

#include "qecollectioncreate.h"
#include "qedriverentries.h"
#include "qeschemacells.h"
#include "qeserverfunctioncategory.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEServerFunctionCategories.cpp";
using G = IQEServerFunctionCategory;

constexpr QESchemaColumn<G> kColumns[] = {
    {u"CategoryName", QEStringValue, TextCell<G, &G::get_Name>},
};

} // namespace

// The row function is null because a category is a row by itself; the index schema, by contrast,
// passes one to get a row per key column.
const QESchemaTable<IQEServerFunctionCategory> kQEServerFunctionCategoriesTable = {
    kSourceFile, u"QEServerFunctionCategories", kColumns, nullptr, TextOf<G, &G::get_Name>, true};

// No list, or an empty one, gives an empty collection.
HRESULT CQEServerFunctionCategories::Create(CQEServerFunctionCategories** ppCategories,
                                            CQESession* session,
                                            const DbServerFunctionList* list) noexcept {
    return CreateQECollection(
        ppCategories, session, kSourceFile, [session, list](CQEServerFunctionCategories& made) {
            // Runs before the list is tested, so a null list also leaves an initialized
            // collection.
            made.init(session, true, false);
            if (list)
                AppendDriverEntries(made, session, list->categories, list->nCategories,
                                    &CQEServerFunctionCategory::Create);
            return S_OK;
        });
}
