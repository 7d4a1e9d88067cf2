/*
 * Builds the read-only collection of a function's arguments from the array in the driver's
 * function record, with a table that serves the lookup by name.
 */
#include "qeserverfunctionarguments.h"

#include "qecollectioncreate.h"
#include "qedriverentries.h"
#include "qeschemacells.h"
#include "qeserverfunctionargument.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEServerFunctionArguments.cpp";
using A = IQEServerFunctionArgument;

} // namespace

// The schema name, the columns and the row function are left empty because this collection has no
// schema; the name getter is the part that is used for lookup.
const QESchemaTable<IQEServerFunctionArgument> kQEServerFunctionArgumentsTable = {
    kSourceFile, nullptr, {}, nullptr, TextOf<A, &A::get_Name>, true};

// A missing function record is returned as E_POINTER without error information.
HRESULT CQEServerFunctionArguments::Create(CQEServerFunctionArguments** ppArguments,
                                           CQESession* session,
                                           const DbServerFunction* function) noexcept {
    return CreateQECollection(
        ppArguments, session, kSourceFile, [session, function](CQEServerFunctionArguments& made) {
            if (!function)
                return E_POINTER;
            made.init(session, true, false);
            // CQEServerFunctionArgument::Create is passed along as the maker of the elements, so
            // its rules for a record apply here too.
            AppendDriverEntries(made, session, function->arguments, function->nArguments,
                                &CQEServerFunctionArgument::Create);
            return S_OK;
        });
}
