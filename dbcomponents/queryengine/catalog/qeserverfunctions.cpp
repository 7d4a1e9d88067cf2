/*
 * Turns a category's driver records into a collection of function objects, and defines how such
 * functions are laid out as schema rows. The column table pairs each column with a cell function
 * that fills one VARIANT from a function and a row number counted within that function. Most
 * columns read the function itself, while the two argument columns first look up the argument
 * through argumentAt. Create sets up the collection before it appends the category's entries.
 */
#include "qeserverfunctions.h"

#include "iqeserverfunctionarguments.h"
#include "qecollectioncreate.h"
#include "qedriverentries.h"
#include "qeschemacells.h"
#include "qeserverfunction.h"

#include <algorithm>

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEServerFunctions.cpp";
using F = IQEServerFunction;
using A = IQEServerFunctionArgument;

// The function's argument at the row; null for a function without arguments.
CComPtr<A> argumentAt(F* function, uint32_t rowNForObject) {
    // A failure to get the argument collection or its count is treated like a function without
    // arguments: the result is null.
    CComPtr<IQEServerFunctionArguments> arguments;
    LONG nArgs = 0;
    if (FAILED(function->get_Arguments(&arguments)) || !arguments ||
        FAILED(arguments->get_Count(&nArgs)))
        return nullptr;
    // Rows are counted per function. With three arguments, rows 0 to 2 are expected; with none,
    // max(0, 1) still admits row 0.
    QE_ASSERT((long)rowNForObject < std::max(nArgs, LONG(1)));
    CComPtr<A> argument;
    VARIANT index;
    index.vt = VT_I4;
    index.lVal = int32_t(rowNForObject);
    // For a function without arguments, row 0 fails this test (0 < 0), so no item is requested and
    // the pointer stays null. Widening both sides to 64 bits lets the unsigned row and the signed
    // count compare by value.
    if (int64_t(rowNForObject) < int64_t(nArgs))
        arguments->get_Item(index, &argument);
    return argument;
}

// Without an argument the answer is S_OK with the VARIANT untouched, so a missing argument does
// not count as a failed cell.
HRESULT argumentName(F* function, uint32_t rowNForObject, VARIANT* value) {
    CComPtr<A> argument = argumentAt(function, rowNForObject);
    return argument ? TextCell<A, &A::get_Name>(argument, rowNForObject, value) : S_OK;
}

HRESULT argumentType(F* function, uint32_t rowNForObject, VARIANT* value) {
    CComPtr<A> argument = argumentAt(function, rowNForObject);
    return argument ? IntCell<A, &A::get_DataType>(argument, rowNForObject, value) : S_OK;
}

// One row per argument, and one for a function without arguments.
constexpr QESchemaColumn<F> kColumns[] = {
    {u"CategoryName", QEStringValue, TextCell<F, &F::get_CategoryName>},
    {u"FunctionName", QEStringValue, TextCell<F, &F::get_Name>},
    {u"ReturnType", QEInt32sValue, IntCell<F, &F::get_ReturnType>},
    {u"ArgumentOrdinal", QEInt32sValue, OrdinalCell<F>},
    {u"ArgumentName", QEStringValue, argumentName},
    {u"ArgumentType", QEInt32sValue, argumentType},
};

} // namespace

const QESchemaTable<IQEServerFunction> kQEServerFunctionsTable = {kSourceFile,
                                                                  u"QEServerFunctions",
                                                                  kColumns,
                                                                  RowPerItem<F, &F::get_Arguments>,
                                                                  TextOf<F, &F::get_Name>,
                                                                  true};

// No category, or one without functions, gives an empty collection; overloads share a name.
HRESULT CQEServerFunctions::Create(CQEServerFunctions** ppFunctions, CQESession* session,
                                   const DbServerFunctionCategory* category) noexcept {
    return CreateQECollection(
        ppFunctions, session, kSourceFile, [session, category](CQEServerFunctions& made) {
            // Runs before the null check, so that a collection without a category is also
            // initialised with its session.
            made.init(session, true, true);
            if (!category)
                return S_OK;
            const NQLib500::SWCharString categoryName(category->categoryName);
            AppendDriverEntries(made, session, category->functions, category->nFunctions,
                                &CQEServerFunction::Create, categoryName);
            return S_OK;
        });
}
