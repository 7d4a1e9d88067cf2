// DbQueryDefinition: the whole query of one driver query. A copy keeps the source's size and
// reads selectDistinct and the TopN records only when that size covers them.
#include "dbassert.h"
#include "freshrecord.h"
#include "heap.h"
#include "ownedrecords.h"
#include "queryparts.h"
#include "sizegate.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbjointree.h"
#include "zxdb_shared/zxdb_dbvalue.h"

#include <initializer_list>

// Copies and frees a complete query definition: tables, fields, link tree, selections, sort and
// group fields, parameters and TopN records. CopyDbQueryDefinition empties the target, takes over
// the source's size and lets copyFields fill it, with FreeDbQueryDefinition handed along as the
// release step. Tables are copied before the fields that refer to them, because relinkField then
// looks up the copied table by alias. RelinkDbRangeInfoTables does the same for the field ranges
// inside a selection tree.
static_assert(ZXDB_FIELD_END(DbQueryDefinition, parameterValues) == 112);
// These ends decide what copyFields reads: a source of size 112 gives neither selectDistinct nor
// TopN records, one of 114 gives selectDistinct alone, and one of 128 gives both.
static_assert(ZXDB_FIELD_END(DbQueryDefinition, selectDistinct) == 114);
static_assert(ZXDB_FIELD_END(DbQueryDefinition, topNInfos) == 128);

namespace {

// Aliases compare exactly; null counts as empty.
bool sameAlias(const DbChar* a, const DbChar* b) {
    static constexpr DbChar empty[] = u"";
    const DbChar* x = a != nullptr ? a : empty;
    const DbChar* y = b != nullptr ? b : empty;
    // Stops at the first difference, so a prefix does not match: "ab" and "abc" part at the third
    // character, 0 against c.
    for (; *x == *y; ++x, ++y) {
        if (*x == 0)
            return true;
    }
    return false;
}

// Points the field at the definition's first table with the alias of the field's table; a
// field whose alias no table has keeps its table.
void relinkField(const DbQueryDefinition* definition, DbFieldInfo* field) {
    if (field == nullptr || field->table == nullptr || definition->tables == nullptr)
        return;
    // Read from the old table before the pointer is replaced. The old table is not released,
    // because a field only borrows its table.
    const DbChar* alias = field->table->alias;
    for (uint32_t n = 0; n < definition->nTables; ++n) {
        DbTableInfo* table = definition->tables[n];
        if (!ZXDB_CHECK(table != nullptr, "tables[nTable] != NULL", "dbapi"))
            continue;
        // With tables aliased "a" and "b", a field whose table has alias "b" ends at tables[1];
        // "B" matches neither. Of two tables with the same alias, the earlier one is taken.
        if (sameAlias(table->alias, alias)) {
            field->table = table;
            return;
        }
    }
}

void copyParameters(DbQueryDefinition* memory, const DbQueryDefinition* source) {
    const uint32_t n = source->nParameters;
    if (n == 0)
        return;
    // Set before the arrays are made, because FreeDbQueryDefinition releases both by this count.
    // If a value copy throws halfway, the values already made are then within reach of the
    // release.
    memory->nParameters = n;
    memory->parameters =
        zxdb::heap::copyRecordArray(source->parameters, n, CopyDbParameter, FreeDbParameter);
    // Runs parallel to parameters: slot i belongs to parameter i. Slots skipped below are not
    // written, so the loop relies on allocateArray handing out null entries.
    memory->parameterValues = zxdb::heap::allocateArray<DbValue>(n);
    for (uint32_t i = 0; i < n; ++i) {
        const DbParameter* parameter =
            source->parameters != nullptr ? source->parameters[i] : nullptr;
        // Only parameters that take an input value keep one.
        if (parameter == nullptr || (parameter->direction != QEInputParameter &&
                                     parameter->direction != QEInputOutputParameter))
            continue;
        // An input parameter without a value is not skipped; the null goes on to newValueCopy,
        // which decides what the slot gets.
        const DbValue* value =
            source->parameterValues != nullptr ? source->parameterValues[i] : nullptr;
        memory->parameterValues[i] = zxdb::newValueCopy(value);
    }
}

void copyFields(DbQueryDefinition* memory, const DbQueryDefinition* source) {
    using zxdb::heap::copyRecordArray;
    // Must come first: relinkField searches memory->tables and returns at once while it is null,
    // which would leave the copied fields on the tables they came with. Here and below, a count is
    // set once its array exists, so a failed copy leaves the count at its initial value.
    if (source->nTables != 0) {
        memory->tables =
            copyRecordArray(source->tables, source->nTables, CopyDbTableInfo, FreeDbTableInfo);
        memory->nTables = source->nTables;
    }
    if (source->nRequiredFields != 0) {
        // Only reports null entries; the copy that follows runs over the full count either way.
        for (uint32_t reqFieldN = 0;
             source->requiredFields != nullptr && reqFieldN < source->nRequiredFields; ++reqFieldN)
            ZXDB_CHECK(source->requiredFields[reqFieldN] != nullptr,
                       "requiredFields[reqFieldN] != NULL", "dbapi");
        memory->requiredFields = copyRecordArray(source->requiredFields, source->nRequiredFields,
                                                 CopyDbFieldInfo, FreeDbFieldInfoStrings);
        memory->nRequiredFields = source->nRequiredFields;
        for (uint32_t i = 0; i < memory->nRequiredFields; ++i)
            relinkField(memory, memory->requiredFields[i]);
    }
    if (source->linkTree != nullptr)
        memory->linkTree = zxdb::heap::newCopy(source->linkTree, CopyDbLinkTreeNode);
    if (source->recordSelection != nullptr) {
        // The tree is copied first and relinked afterwards, as its field ranges need the copied
        // tables.
        memory->recordSelection = zxdb::heap::newCopy(source->recordSelection, CopyDbRangeInfo);
        RelinkDbRangeInfoTables(memory, memory->recordSelection);
    }
    if (source->groupSelection != nullptr)
        memory->groupSelection = zxdb::heap::newCopy(source->groupSelection, CopyDbRangeInfo);
    if (source->nSortFields != 0) {
        memory->sortFields = copyRecordArray(source->sortFields, source->nSortFields,
                                             zxdb::copySortField, zxdb::releaseSortFieldContents);
        memory->nSortFields = source->nSortFields;
    }
    if (source->nGroupFields != 0) {
        memory->groupFields =
            copyRecordArray(source->groupFields, source->nGroupFields, zxdb::copyGroupField,
                            zxdb::releaseGroupFieldContents);
        memory->nGroupFields = source->nGroupFields;
    }
    copyParameters(memory, source);
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbQueryDefinition, selectDistinct)))
        memory->selectDistinct = source->selectDistinct;
    // The size test must stand before the read of nTopNInfos, which a source of size 114 does not
    // have.
    if (zxdb::sizeCovers(source, ZXDB_FIELD_END(DbQueryDefinition, topNInfos)) &&
        source->nTopNInfos != 0) {
        memory->topNInfos = copyRecordArray(source->topNInfos, source->nTopNInfos, CopyDbTopNInfo,
                                            zxdb::releaseTopNInfoFields);
        memory->nTopNInfos = source->nTopNInfos;
    }
}

} // namespace

extern "C" DbQueryDefinition* InitDbQueryDefinition(DbQueryDefinition* memory) {
    return zxdb::freshRecord(memory);
}

extern "C" DbQueryDefinition* CopyDbQueryDefinition(DbQueryDefinition* memory,
                                                    const DbQueryDefinition* source) {
    InitDbQueryDefinition(memory);
    if (source == nullptr)
        return memory;
    // Has to follow the initialisation, which prepares the record anew. A copy of a 112-byte
    // definition thus says 112 itself, and copying that copy again skips the same late fields.
    memory->size = source->size;
    return zxdb::heap::fillOrRelease(
        memory, [&] { copyFields(memory, source); }, FreeDbQueryDefinition);
}

// Walks And and Or nodes down to the field ranges and changes the tree in place. Fields whose
// alias has no table in the definition stay as they are, and an unknown node kind is reported and
// left alone.
extern "C" void RelinkDbRangeInfoTables(const DbQueryDefinition* definition, DbRangeInfo* node) {
    if (definition == nullptr || node == nullptr)
        return;
    switch (node->nodeKind) {
    case DbRangeNode_None:
    case DbRangeNode_Empty:
        break;
    case DbRangeNode_And:
    case DbRangeNode_Or:
        for (uint32_t i = 0; node->children != nullptr && i < node->nChildren; ++i)
            RelinkDbRangeInfoTables(definition, node->children[i]);
        break;
    case DbRangeNode_FieldRange:
        if (node->fieldRange != nullptr)
            relinkField(definition, node->fieldRange->field);
        break;
    default:
        ZXDB_REPORT("FALSE", "dbapi");
        break;
    }
}

// Reads the TopN fields whatever `size` says: definitions made here always span the whole
// record, the fields a shorter one lacks being empty.
extern "C" void FreeDbQueryDefinition(DbQueryDefinition* definition) {
    if (definition == nullptr)
        return;
    zxdb::heap::releaseRecordArray(definition->tables, definition->nTables, FreeDbTableInfo);
    definition->nTables = 0;
    // The node's contents go first and the node itself second, since the contents can no longer be
    // reached once the node is freed. The selections below follow the same order.
    if (definition->linkTree != nullptr) {
        FreeDbLinkTreeNode(definition->linkTree);
        zxdb::heap::release(definition->linkTree);
    }
    zxdb::heap::releaseRecordArray(definition->requiredFields, definition->nRequiredFields,
                                   FreeDbFieldInfoStrings);
    definition->nRequiredFields = 0;
    for (DbRangeInfo** selection : {&definition->recordSelection, &definition->groupSelection}) {
        if (*selection != nullptr) {
            FreeDbRangeInfo(*selection);
            zxdb::heap::release(*selection);
        }
    }
    zxdb::heap::releaseRecordArray(definition->sortFields, definition->nSortFields,
                                   zxdb::releaseSortFieldContents);
    definition->nSortFields = 0;
    zxdb::heap::releaseRecordArray(definition->groupFields, definition->nGroupFields,
                                   zxdb::releaseGroupFieldContents);
    definition->nGroupFields = 0;
    // Both parallel arrays are released by nParameters, so it may be zeroed only after the second
    // one.
    zxdb::heap::releaseRecordArray(definition->parameters, definition->nParameters,
                                   FreeDbParameter);
    zxdb::heap::releaseRecordArray(definition->parameterValues, definition->nParameters,
                                   FreeDbValue);
    definition->nParameters = 0;
    zxdb::heap::releaseRecordArray(definition->topNInfos, definition->nTopNInfos,
                                   zxdb::releaseTopNInfoFields);
    definition->nTopNInfos = 0;
}
