/*
 * Defines the schema columns and the name lookup for a collection of indexes, and creates that
 * collection as read-only. The collection class takes kQEIndexesTable as a template argument.
 */
#include "qeindexes.h"

#include "iqefields.h"
#include "iqetable.h"
#include "qecollectioncreate.h"
#include "qeschemacells.h"

using namespace zx::qe;

namespace {

constexpr const char* kSourceFile = "QEIndexes.cpp";
using X = IQEIndex;

// Rows are per key column, so an index on A and B gives two rows that repeat the index's own
// values and differ in Ordinal and FieldName.
constexpr QESchemaColumn<X> kColumns[] = {
    {u"Name", QEStringValue, TextCell<X, &X::get_Name>},
    {u"TableName", QEStringValue, TextOfCell<X, &X::get_table, &IQETable::get_QualifiedName>},
    {u"IsPrimaryKey", QEBooleanValue, BoolCell<X, &X::get_IsPrimaryKey>},
    {u"HasUniqueValues", QEBooleanValue, BoolCell<X, &X::get_HasUniqueValues>},
    {u"Ordinal", QEInt32uValue, OrdinalCell<X>},
    {u"FieldName", QEStringValue, ItemNameCell<X, &X::get_Fields>},
};

} // namespace

const QESchemaTable<IQEIndex> kQEIndexesTable = {
    kSourceFile, u"QEIndexes", kColumns, RowPerItem<X, &X::get_Fields>, TextOf<X, &X::get_Name>,
    true};

HRESULT CQEIndexes::Create(CQEIndexes** ppIndexes, CQESession* session) noexcept {
    return CreateQECollection(ppIndexes, session, kSourceFile,
                              [session](CQEIndexes& made) { return made.initReadOnly(session); });
}
