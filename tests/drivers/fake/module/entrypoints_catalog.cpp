// Tables, fields, parameters, indexes, keys, aliases, server functions and data-file probes.
#include "entrypointsupport.h"

#include <algorithm>
#include <cstdint>

using namespace zxfake;

namespace {

// The qualified name wins over the plain one when both are set. A null record gives an empty key.
std::u16string tableKey(const DbTableInfo* table) {
    if (!table)
        return u"";
    return textOf(table->qualifiedName ? table->qualifiedName : table->tableName);
}

// The optional lists the module has nothing for: 13, or an empty list when a rule asks for 0.
template <class T>
DbResult emptyList(EntryPoint entryPoint, DbConnectionHandle connection, const DbTableInfo* table,
                   uint32_t* outCount, T*** outArray, DbErrorInfo** err) {
    // The key is put into the call before any check, so a refused call still carries the table it
    // was made for.
    FakeCall call(entryPoint, err, {.handle = connection, .text = tableKey(table)});
    DbResult result = call.start(DbErr_NotImplemented);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        // The record size is checked whatever the result is, so a scripted failure does not hide a
        // caller's wrong size.
        state.checkSize(entryPoint, "DbTableInfo", table, sizeof(DbTableInfo));
        // The connection is looked up only while the result is still success; a failure set by a
        // rule is returned unchanged.
        if (result == DbErr_NoError && !state.connection(connection, entryPoint))
            result = DbErr_InvalidArgument;
        if (result == DbErr_NoError && outCount && outArray) {
            *outCount = 0;
            *outArray = nullptr;
        }
    }
    return call.finish(result);
}

// DbFetchTableInfo and DbFetchTableInfoEx.
DbResult tableInfo(EntryPoint entryPoint, DbConnectionHandle connection, const DbChar* tableName,
                   const DbTableInfoOptions* options, DbTableInfo** outTable, DbErrorInfo** err) {
    // Both entry points share this path. The plain one passes null options, which puts 0 into
    // arg1.
    FakeCall call(entryPoint, err,
                  {.handle = connection,
                   .arg1 = options ? options->optionWord : 0u,
                   .text = textOf(tableName)});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        // Limited to the Ex form, as the plain form has no options to check.
        if (entryPoint == EntryPoint::DbFetchTableInfoEx)
            state.checkSize(entryPoint, "DbTableInfoOptions", options, sizeof(DbTableInfoOptions));
        // An unknown name gives a null table and is answered as an invalid argument, like a bad
        // connection or a null out pointer.
        auto table = state.findTable(textOf(tableName));
        if (!state.connection(connection, entryPoint) || !outTable || !table) {
            result = DbErr_InvalidArgument;
        } else {
            *outTable =
                DriverRecords(state.memory)
                    .tableInfo(*table, call.recordSize(sizeof(DbTableInfo), kOldestTableInfo));
            // Marks the finished record as handed out, with its kind and the entry point it came
            // from. The DriverRecords above is a temporary, but the record lives in state.memory
            // and outlasts it.
            state.memory.handOut(*outTable, ZxFakeKind_TableInfo, entryPoint);
        }
    }
    return call.finish(result);
}

// The parameters of a table (DbFetchTableParameters); 13 for a table without any.
DbResult tableParameters(DbConnectionHandle connection, const DbTableInfo* tableRecord,
                         uint32_t* outCount, DbParameter*** outArray, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbFetchTableParameters, err,
                  {.handle = connection, .text = tableKey(tableRecord)});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableInfo", tableRecord, sizeof(DbTableInfo));
        auto table = state.findTable(tableKey(tableRecord));
        // Runs before the argument check, so a table without parameters reports 13 even when the
        // out pointers are null. A result set by a rule skips this step and can turn the call into
        // a success with an empty list.
        if (result == DbErr_NoError && (!table || table->parameters.empty()) &&
            !call.has(ZxFake_Result))
            result = DbErr_NotImplemented;
        if (result == DbErr_NoError &&
            (!state.connection(connection, call.entryPoint()) || !outCount || !outArray))
            result = DbErr_InvalidArgument;
        if (result == DbErr_NoError) {
            // table can be null here when a rule forced success for an unknown table. The count is
            // then 0 and the lambda that reads the table does not run.
            const size_t count = table ? table->parameters.size() : 0;
            const uint32_t size = call.recordSize(sizeof(DbParameter), kOldestParameter);
            DriverRecords records(state.memory);
            // nullEntry() picks the index that is left null in the array; the count still includes
            // that entry.
            auto* array = records.array<DbParameter>(count, call.nullEntry(), [&](size_t i) {
                return records.parameter(table->parameters[i], size);
            });
            handOutArray(call, ZxFakeKind_ParameterList, array, uint32_t(count), outArray,
                         outCount);
        }
    }
    return call.finish(result);
}

// The names of the qualifier path that ends at the parent, the top first.
std::vector<std::u16string> pathOf(const DbTableQualifier* parent) {
    // Follows the parent links upwards and inserts at the front: for a qualifier B whose parent is
    // A, the loop sees B, then A, and returns {A, B}. A null parent gives an empty path.
    std::vector<std::u16string> path;
    for (; parent; parent = parent->parent)
        path.insert(path.begin(), textOf(parent->qualifierName));
    return path;
}

// The scripted qualifiers below the path: the top-level trees for an empty path; null when no
// qualifier has the path.
const std::vector<FakeQualifier>* qualifiersBelow(const std::vector<FakeQualifier>& top,
                                                  const std::vector<std::u16string>& path) {
    // Goes down one level per name. For the path {A, B} it finds A among the top trees, then B
    // among A's children, and returns B's children. Names are compared exactly and the first match
    // is taken. The result points into the scripted tree, so the caller has to keep the state
    // locked while using it.
    const std::vector<FakeQualifier>* level = &top;
    for (const std::u16string& name : path) {
        auto found = std::find_if(level->begin(), level->end(),
                                  [&](const FakeQualifier& q) { return q.name == name; });
        if (found == level->end())
            return nullptr;
        // A leaf gives an empty list, which is not the same as the null for an unknown path.
        level = &found->children;
    }
    return level;
}

// Whether a table lies below the path (directly below it with directOnly).
bool isBelow(const FakeTable& table, const std::vector<std::u16string>& path, bool directOnly) {
    // The size test also protects the comparison below, which reads path.size() entries from the
    // table's qualifiers. For a table at {A, B} and the path {A}, directOnly fails as 2 is not 1;
    // without it, 2 is enough and the prefix matches. A table exactly at the path counts as below
    // it.
    if (directOnly ? table.qualifiers.size() != path.size() : table.qualifiers.size() < path.size())
        return false;
    return std::equal(path.begin(), path.end(), table.qualifiers.begin());
}

// DbCanOpenDataFile and DbCanAttachToRowset: the scripted score, 0 by default.
DbResult score(EntryPoint entryPoint, uint32_t arg1, std::u16string text, uint32_t* outScore,
               DbErrorInfo** err) {
    // No connection takes part in these calls, so neither the lock nor a lookup is needed here.
    FakeCall call(entryPoint, err, {.arg1 = arg1, .text = std::move(text)});
    DbResult result = call.start(DbErr_NoError);
    // On failure the caller's score is left as it was. A null outScore is accepted and the call
    // still succeeds.
    if (result == DbErr_NoError && outScore)
        *outScore = call.answer(0);
    return call.finish(result);
}

} // namespace

ZXDB_EXPORT DbResult DbFetchTableQualifiers(DbConnectionHandle connection,
                                            const DbTableListOptions* options,
                                            const DbTableQualifier* parent,
                                            DbTableQualifier*** outArray, uint32_t* outCount,
                                            DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbFetchTableQualifiers, err,
                  {.handle = connection, .text = parent ? textOf(parent->qualifierName) : u""});
    // The default result depends on whether qualifiers are scripted, so the state is read before
    // start(). The lock is given up in between and taken again for the answer.
    bool scripted = false;
    {
        auto lock = call.lock();
        scripted = !call.state().qualifiers.empty();
    }
    DbResult result = call.start(scripted ? DbErr_NoError : DbErr_NotImplemented);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableListOptions", options,
                        sizeof(DbTableListOptions));
        state.checkSize(call.entryPoint(), "DbTableQualifier", parent, sizeof(DbTableQualifier));
        if (result == DbErr_NoError && !state.connection(connection, call.entryPoint()))
            result = DbErr_InvalidArgument;
        // Null out pointers do not fail this call; it succeeds without writing an answer.
        // Otherwise both values are cleared first, so that an empty level has a defined reply.
        if (result == DbErr_NoError && outArray && outCount) {
            *outArray = nullptr;
            *outCount = 0;
            // An unknown path and a qualifier without children both end in a count of 0 and thus
            // in success with an empty list.
            const auto* below = qualifiersBelow(state.qualifiers, pathOf(parent));
            const size_t count = below ? below->size() : 0;
            DriverRecords records(state.memory);
            // Each entry is a complete tree, since qualifier() also builds the children. They
            // arrive with this one call and are freed along with their top record.
            auto* array = records.array<DbTableQualifier>(count, call.nullEntry(), [&](size_t i) {
                return records.qualifier((*below)[i], nullptr);
            });
            // array() gives null for a count of 0. The cleared out values then stand, and nothing
            // is handed out.
            if (array)
                handOutArray(call, ZxFakeKind_TableQualifiers, array, uint32_t(count), outArray,
                             outCount);
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchTableList(DbConnectionHandle connection,
                                      const DbTableListOptions* options,
                                      const DbTableQualifier* parent, uint8_t directOnly,
                                      DbTableInfo*** outArray, uint32_t* outCount,
                                      DbErrorInfo** err) {
    // The name pattern and directOnly are put into the call for the rules and the record of calls;
    // the pattern does not narrow the list built below.
    FakeCall call(EntryPoint::DbFetchTableList, err,
                  {.handle = connection,
                   .arg1 = directOnly,
                   .text = options ? textOf(options->matchTableName) : u""});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableListOptions", options,
                        sizeof(DbTableListOptions));
        state.checkSize(call.entryPoint(), "DbTableQualifier", parent, sizeof(DbTableQualifier));
        // Unlike the qualifier list, this call refuses null out pointers.
        if (!state.connection(connection, call.entryPoint()) || !outArray || !outCount) {
            result = DbErr_InvalidArgument;
        } else {
            // Every table below the qualifiers asked for, otherwise unfiltered: the engine
            // filters lists of more than one table itself.
            // Without any qualifier scripted, every table stands everywhere.
            const bool placed = !state.qualifiers.empty() ||
                                std::any_of(state.tables.begin(), state.tables.end(),
                                            [](const auto& t) { return !t->qualifiers.empty(); });
            std::vector<std::shared_ptr<const FakeTable>> tables;
            // Empty without a parent. Together with directOnly that leaves the tables that have no
            // qualifiers at all.
            const std::vector<std::u16string> path = pathOf(parent);
            // A table is listed if nothing is placed, if the whole database is asked for (no
            // parent and not directOnly), or if it lies below the path. With tables at {A} and {A,
            // B}, the parent A gives both, and with directOnly just the first.
            for (const auto& table : state.tables) {
                if (!placed || (!parent && !directOnly) || isBelow(*table, path, directOnly != 0))
                    tables.push_back(table);
            }
            // One size is taken for the whole list, so its records are all equally long.
            const uint32_t size = call.recordSize(sizeof(DbTableInfo), kOldestTableInfo);
            DriverRecords records(state.memory);
            auto* array =
                records.array<DbTableInfo>(tables.size(), call.nullEntry(), [&](size_t i) {
                    return records.tableInfo(*tables[i], size);
                });
            // Also called for an empty list, with a null array and a count of 0.
            handOutArray(call, ZxFakeKind_TableList, array, uint32_t(tables.size()), outArray,
                         outCount);
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchTableInfo(DbConnectionHandle connection, const DbChar* tableName,
                                      DbTableInfo** outTable, DbErrorInfo** err) {
    // Null options mean that the shared path does no options check and reports 0 as arg1.
    return tableInfo(EntryPoint::DbFetchTableInfo, connection, tableName, nullptr, outTable, err);
}

ZXDB_EXPORT DbResult DbFetchTableInfoEx(DbConnectionHandle connection, const DbChar* tableName,
                                        const DbTableInfoOptions* options, DbTableInfo** outTable,
                                        DbErrorInfo** err) {
    return tableInfo(EntryPoint::DbFetchTableInfoEx, connection, tableName, options, outTable, err);
}

ZXDB_EXPORT DbResult DbCheckValidAlias(DbConnectionHandle connection, const DbTableInfo* table,
                                       DbChar** outAlias, DbErrorInfo** err) {
    // The call's text is the alias proposed by the caller, or empty without a table record.
    FakeCall call(EntryPoint::DbCheckValidAlias, err,
                  {.handle = connection, .text = table ? textOf(table->alias) : u""});
    // outAlias is written only when the call succeeds and the rule has a text. In other cases the
    // caller's pointer is left as it was, so it should be set to null before the call.
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableInfo", table, sizeof(DbTableInfo));
        if (result == DbErr_NoError && !state.connection(connection, call.entryPoint()))
            result = DbErr_InvalidArgument;
        // Valid as proposed unless the rule names the only valid alias.
        if (result == DbErr_NoError && call.text())
            answerText(call, u"", outAlias);
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchChildTableAndFieldList(DbConnectionHandle connection,
                                                   const DbTableInfo* table,
                                                   DbTableInfo*** outTables,
                                                   uint32_t* outTableCount,
                                                   DbFieldInfo**** outFieldLists,
                                                   uint32_t** outFieldCounts, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbFetchChildTableAndFieldList, err,
                  {.handle = connection, .text = tableKey(table)});
    std::u16string key(tableKey(table));
    // Lowers A to Z only, so "Orders" looks up "orders" while other letters keep their case. The
    // keys of childTables have to be stored in the same form to be found.
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    // A table with child tables scripted gets them; otherwise the fake acts as a driver that
    // derives none.
    bool scripted = false;
    {
        auto lock = call.lock();
        scripted = call.state().childTables.contains(key);
    }
    // The lock is free again here. The answer below looks the key up a second time instead of
    // keeping an iterator from the first block.
    DbResult result = call.start(scripted ? DbErr_NoError : DbErr_NotImplemented);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableInfo", table, sizeof(DbTableInfo));
        // All four out pointers are needed, because tables, count, field lists and field counts
        // are one reply.
        if (result == DbErr_NoError &&
            (!outTables || !outTableCount || !outFieldLists || !outFieldCounts ||
             !state.connection(connection, call.entryPoint())))
            result = DbErr_InvalidArgument;
        if (result == DbErr_NoError) {
            // The key can be missing even on success, when a rule asks for 0 on a table without
            // child tables. The empty vector then stands in, so the rest of the code needs no
            // special case.
            const auto found = state.childTables.find(key);
            const std::vector<std::shared_ptr<const FakeTable>> none;
            const auto& children = found != state.childTables.end() ? found->second : none;
            DriverRecords records(state.memory);
            const uint32_t size = call.recordSize(sizeof(DbTableInfo), kOldestTableInfo);
            // Only the table array has a null entry on request. The field lists and their counts
            // are filled for each child, including one whose table entry is null.
            DbTableInfo** tables = records.array<DbTableInfo>(
                children.size(), call.nullEntry(),
                [&](size_t i) { return records.tableInfo(*children[i], size); });
            // lists and counts run parallel to tables: index i describes child i in all three.
            // They stay null when there are no children.
            DbFieldInfo*** lists = nullptr;
            uint32_t* counts = nullptr;
            if (!children.empty()) {
                lists = state.memory.allocateArray<DbFieldInfo**>(children.size());
                counts = state.memory.allocateArray<uint32_t>(children.size());
                for (size_t i = 0; i < children.size(); ++i) {
                    const FakeTable& child = *children[i];
                    // A child without fields gets a count of 0 and a null list, which is what
                    // array() returns for it.
                    counts[i] = uint32_t(child.fields.size());
                    // These fields are made at the current full size, whatever size the table
                    // records have. They also carry no table pointer, as opposed to those from
                    // DbFetchTableFields.
                    lists[i] = records.array<DbFieldInfo>(child.fields.size(), SIZE_MAX, [&](size_t f) {
                        return records.fieldInfo(child.fields[f], nullptr, sizeof(DbFieldInfo));
                    });
                }
            }
            *outFieldLists = lists;
            *outFieldCounts = counts;
            // The field arrays are already in the caller's pointers at this point; this adds the
            // tables and the count that holds for all three arrays.
            handOutArray(call, ZxFakeKind_ChildTables, tables, uint32_t(children.size()),
                         outTables, outTableCount);
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchTableFields(DbConnectionHandle connection,
                                        const DbTableInfo* tableRecord, uint32_t nParameters,
                                        DbParameter** parameters, DbValue** values,
                                        uint32_t* outCount, DbFieldInfo*** outArray,
                                        DbErrorInfo** err) {
    // With parameters, their text is added to the table key after " | ", so a rule or a test can
    // tell calls on one table apart by their values. Without any, the text is the bare key.
    FakeCall call(EntryPoint::DbFetchTableFields, err,
                  {.handle = connection,
                   .arg1 = nParameters,
                   .text = nParameters ? std::u16string(tableKey(tableRecord)) + u" | " +
                                             parameterArrayText(nParameters, parameters, values)
                                       : std::u16string(tableKey(tableRecord))});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbTableInfo", tableRecord, sizeof(DbTableInfo));
        auto table = state.findTable(tableKey(tableRecord));
        // A table that is not scripted is an error here, whereas one without fields is a success
        // with an empty list.
        if (!state.connection(connection, call.entryPoint()) || !table || !outCount || !outArray) {
            result = DbErr_InvalidArgument;
        } else {
            const uint32_t size = call.recordSize(sizeof(DbFieldInfo), kOldestFieldInfo);
            // The field record has a non-const table pointer, which is the reason for the cast.
            // Each field points to the caller's own table record, so that record has to live as
            // long as the pointer is used.
            auto* owner = const_cast<DbTableInfo*>(tableRecord);
            DriverRecords records(state.memory);
            auto* array =
                records.array<DbFieldInfo>(table->fields.size(), call.nullEntry(), [&](size_t i) {
                    return records.fieldInfo(table->fields[i], owner, size);
                });
            // The count is that of the scripted fields, with an entry left null on request
            // included.
            handOutArray(call, ZxFakeKind_FieldList, array, uint32_t(table->fields.size()),
                         outArray, outCount);
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchTableParameters(DbConnectionHandle connection, const DbTableInfo* table,
                                            uint32_t* outCount, DbParameter*** outArray,
                                            DbErrorInfo** err) {
    // A thin wrapper: the checks and the choice between a list and 13 are in tableParameters().
    return tableParameters(connection, table, outCount, outArray, err);
}

ZXDB_EXPORT DbResult DbFetchTableIndexes(DbConnectionHandle connection, const DbTableInfo* table,
                                         uint32_t* outCount, DbIndexInfo*** outArray,
                                         DbErrorInfo** err) {
    // Scripted tables have no part in the answer. The table record is used for the size check and
    // the call's text.
    return emptyList(EntryPoint::DbFetchTableIndexes, connection, table, outCount, outArray, err);
}

ZXDB_EXPORT DbResult DbGetForeignKeyInfo(DbConnectionHandle connection,
                                         const DbTableInfo* primaryKeyTable,
                                         const DbTableInfo* foreignKeyTable, uint32_t* outCount,
                                         DbForeignKeyInfo*** outArray, DbErrorInfo** err) {
    (void)foreignKeyTable;
    // Only the primary key table is checked for its size and named in the call; the foreign key
    // table has no influence on the result.
    return emptyList(EntryPoint::DbGetForeignKeyInfo, connection, primaryKeyTable, outCount,
                     outArray, err);
}

ZXDB_EXPORT DbResult DbCanOpenDataFile(const DbChar* path, const DbChar* currentDirectory,
                                       const DbChar* language, uint32_t* outScore,
                                       DbErrorInfo** err) {
    (void)currentDirectory;
    (void)language;
    // The path is what a rule can match on. The directory and the language do not reach the call.
    return score(EntryPoint::DbCanOpenDataFile, 0, textOf(path), outScore, err);
}

ZXDB_EXPORT DbResult DbCanAttachToRowset(const VARIANT* rowsetInfo, const DbChar* language,
                                         uint32_t* outScore, DbErrorInfo** err) {
    (void)language;
    // The variant's type goes into arg1, or 0 for a null variant. Its content is not read.
    return score(EntryPoint::DbCanAttachToRowset, rowsetInfo ? rowsetInfo->vt : 0u, u"", outScore,
                 err);
}

ZXDB_EXPORT DbResult DbGetServerFunctionInfo(DbConnectionHandle connection, uint32_t selection,
                                             DbServerFunctionList** outList, DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetServerFunctionInfo, err,
                  {.handle = connection, .arg1 = selection});
    // The default is 13, so the list below is built only when a rule asks for success. The
    // selection is just recorded as arg1 and does not change the list.
    DbResult result = call.start(DbErr_NotImplemented);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        // Checked before the list is built, so a refused call allocates no records.
        if (!state.connection(connection, call.entryPoint()) || !outList) {
            result = DbErr_InvalidArgument;
        } else {
            *outList = DriverRecords(state.memory).serverFunctions();
            // Only the top record is handed out by name; freeServerFunctions() reaches the rest
            // through it.
            state.memory.handOut(*outList, ZxFakeKind_ServerFunctionInfo, call.entryPoint());
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbParseExpressionOnServer(DbConnectionHandle connection, DbFieldInfo* ioField,
                                               uint32_t nTables, DbTableInfo** tables,
                                               DbErrorInfo** err) {
    (void)tables;
    FakeCall call(EntryPoint::DbParseExpressionOnServer, err,
                  {.handle = connection,
                   .arg1 = nTables,
                   .text = ioField ? textOf(ioField->expressionText) : u""});
    DbResult result = call.start(DbErr_NotImplemented);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        // Checked before the field is written to, and also when the call is about to fail.
        state.checkSize(call.entryPoint(), "DbFieldInfo", ioField, sizeof(DbFieldInfo));
        if (result == DbErr_NoError &&
            (!state.connection(connection, call.entryPoint()) || !ioField))
            result = DbErr_InvalidArgument;
        // The answer goes into the caller's own field, so there is no new record to free. A rule
        // can set the value type, with QENumberValue as the default; the field size is 8 in both
        // cases, and the other members are left as they were.
        if (result == DbErr_NoError) {
            ioField->valueType = call.answer(QENumberValue);
            ioField->fieldSize = 8;
        }
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbBuildFullyQualifiedTableName(DbConnectionHandle connection,
                                                    const DbChar* catalog, const DbChar* schema,
                                                    const DbChar* table, DbChar** outText,
                                                    DbErrorInfo** err) {
    // Joins the parts that are given with dots and skips null and empty ones: a null catalog, "s"
    // and "t" give "s.t", and "c", "" and "t" give "c.t". No quoting is done, so a dot inside a
    // part looks like a separator in the result.
    std::u16string name;
    for (const DbChar* part : {catalog, schema, table}) {
        if (part && *part) {
            if (!name.empty())
                name += u'.';
            name += part;
        }
    }
    // The joined name is the call's text and, further down, also the default answer, so it has to
    // be complete before the call begins.
    FakeCall call(EntryPoint::DbBuildFullyQualifiedTableName, err,
                  {.handle = connection, .text = name});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        // An unknown connection fails the call before outText is touched.
        if (call.state().connection(connection, call.entryPoint()))
            answerText(call, name, outText);
        else
            result = DbErr_InvalidArgument;
    }
    return call.finish(result);
}
