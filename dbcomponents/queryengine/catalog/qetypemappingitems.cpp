/*
 * Turns a driver's type mapping into a collection by passing its entries to
 * CQETypeMappingItem::Create, and defines the native type name as the lookup key.
 */
#include "qetypemappingitems.h"

#include "qecollectioncreate.h"
#include "qedriverentries.h"
#include "qeschemacells.h"
#include "qetypemappingitem.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QETypeMappingItems.cpp";
using M = IQETypeMappingItem;

} // namespace

const QESchemaTable<IQETypeMappingItem> kQETypeMappingItemsTable = {
    kSourceFile, nullptr, {}, nullptr, TextOf<M, &M::get_NativeTypeName>, true};

// An allocation failure is returned without error information; a missing record is raised.
HRESULT CQETypeMappingItems::Create(CQETypeMappingItems** ppItems, CQESession* session,
                                    const DbTypeMappingList* mapping) noexcept {
    return CreateQECollection(
        ppItems, session, kSourceFile,
        [session, mapping](CQETypeMappingItems& made) {
            if (!mapping)
                return SetQEError(kSourceFile, 0, E_POINTER, 0, session);
            // Read-only, without duplicates. This comes before the append, which needs an
            // initialised collection.
            made.init(session, true, false);
            AppendDriverEntries(made, session, mapping->items, mapping->nItems,
                                &CQETypeMappingItem::Create);
            // Once a mapping is given, the result is S_OK whatever number of entries was appended;
            // an empty mapping gives an empty collection.
            return S_OK;
        },
        false);
}
