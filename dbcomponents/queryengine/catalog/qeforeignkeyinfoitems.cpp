/*
 * Describes foreign keys as schema rows and creates the collection that holds them. A key with
 * several field pairs spreads over several rows: rowsOfKey gives their number, and the column
 * table supplies the cells. The pairing relies on both field collections of a key having the same
 * order.
 */
#include "qeforeignkeyinfoitems.h"

#include "iqefields.h"
#include "iqetable.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"

#include <algorithm>

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEForeignKeyInfoItems.cpp";
using K = IQEForeignKeyInfo;

// One row per pair of key fields: the smaller of the two field counts, at least one.
uint32_t rowsOfKey(K* key) {
    // A null key is not expected; after the assertion it still counts as one row.
    if (!key) {
        QE_ASSERT(false);
        return 1;
    }
    // Taking the smaller count leaves out a field without a partner: counts of 3 and 2 give 2
    // rows. Counts of 0 still give 1, so a key without usable pairs keeps a row for its names and
    // tables.
    const int32_t pairs = std::min(ItemCount<K, &K::get_PrimaryKeyFields>(key),
                                   ItemCount<K, &K::get_ForeignKeyFields>(key));
    return pairs > 1 ? uint32_t(pairs) : 1;
}

constexpr QESchemaColumn<K> kColumns[] = {
    {u"PrimaryKeyName", QEStringValue, TextCell<K, &K::get_PrimaryKeyName>},
    {u"ForeignKeyName", QEStringValue, TextCell<K, &K::get_ForeignKeyName>},
    {u"PrimaryKeyTable", QEStringValue,
     TextOfCell<K, &K::get_PrimaryKeyTable, &IQETable::get_Name>},
    {u"ForeignKeyTable", QEStringValue,
     TextOfCell<K, &K::get_ForeignKeyTable, &IQETable::get_Name>},
    {u"Ordinal", QEInt32uValue, OrdinalCell<K>},
    {u"PrimaryKeyField", QEStringValue, ItemNameCell<K, &K::get_PrimaryKeyFields>},
    {u"ForeignKeyField", QEStringValue, ItemNameCell<K, &K::get_ForeignKeyFields>},
};

} // namespace

// rowsOfKey is passed here so that the row count follows the pairs, not the keys.
const QESchemaTable<IQEForeignKeyInfo> kQEForeignKeyInfoItemsTable = {
    kSourceFile, u"QEForeignKeyInfoItems", kColumns, rowsOfKey, nullptr, true};

HRESULT CQEForeignKeyInfoItems::Create(CQEForeignKeyInfoItems** ppItems,
                                       CQESession* session) noexcept {
    // The result of initReadOnly is the result of the setup step.
    return CreateQECollection(
        ppItems, session, kSourceFile,
        [session](CQEForeignKeyInfoItems& made) { return made.initReadOnly(session); });
}
