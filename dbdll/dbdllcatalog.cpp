// DbDll: the driver calls about the catalog: tables, qualifiers, fields, indexes, parameters,
// foreign keys, child tables, aliases and expressions.
#include "dbdll.h"

#include "dbdllcall.h"
#include "dbqualifierchain.h"

#include "zxdb_shared/zxdb_dbdllcommon.h"

using NQLib500::SWCharString;

namespace {

// A copied field must not point at a table of the driver's, which goes back to the driver with
// the list: it points at the caller's table, or at none.
void pointFieldsAt(DbRecordList<DbFieldInfo>& fields, size_t from, const DbTableInfo* table) {
    // Starting at from leaves earlier entries alone; 0 covers the whole list. A null table clears
    // the pointers. The const_cast is there only because the field's member is not const: nothing
    // is written through it here.
    for (size_t i = from; i < fields.size(); ++i)
        fields[i]->table = const_cast<DbTableInfo*>(table);
}

} // namespace

// Delivers copies that the caller owns, through the path most list calls here share: callDriver
// checks the module and entry point and chooses the thread, fetchList copies the records, and the
// driver's array goes back before the call returns. The lambdas capture by reference, which holds
// on the worker too because the caller's frame waits there. After DbErr_OutOfMemory the list can
// hold the records copied so far, so go by the result and not by the size.
DbResult DbDll::fetchTableList(DbConnectionHandle connection, const DbTableListOptions* options,
                               const DbTableQualifier* parent, uint8_t directOnly,
                               DbRecordList<DbTableInfo>& outTables, DbErrorInfo** err) {
    // Cleared before callDriver, which can return without ever running the lambda, for instance
    // with DbErr_NotImplemented. The caller then finds an empty list and not the tables of an
    // earlier call.
    outTables.clear();
    return callDriver<DbFetchTableListRequest>(
        DbCallRules::fetchTableList, err,
        [&](DbErrorInfo** callErr) {
            return fetchList(
                callErr, outTables,
                [&](uint32_t* count, DbTableInfo*** array, DbErrorInfo** location) {
                    // This entry point takes array before count, the reverse of the order in which
                    // fetchList hands them over. The qualifier call does the same, while fields,
                    // indexes, parameters and foreign keys take count first.
                    return dllModule->pfnDbFetchTableList(connection, options, parent, directOnly,
                                                          array, count, location);
                },
                [&](uint32_t count, DbTableInfo** array) {
                    // The release takes the count by address, unlike the other list releases here.
                    // It is the address of this lambda's own copy, so a change the driver makes to
                    // it reaches nobody.
                    return HandBackToDriver(dllModule->pfnDbFreeTableList, &count, array);
                },
                // A single table is kept as it is; the driver has filtered it already.
                [&](uint32_t count, const DbTableInfo& table) {
                    // Here count is the length of the driver's array, null entries included. With
                    // options given, an array of one table keeps it untested, while an array of
                    // two holding one null entry still tests the other table. Without options
                    // every table is kept.
                    return !options || count <= 1 ||
                           MatchTableListOptions(options, table.tableType, table.tableName,
                                                 nullptr);
                });
        },
        &DbDllModule::pfnDbFetchTableList);
}

// Turns the names into a chain of qualifier records and passes its last link as the parent to
// fetchTableList, which does the rest.
DbResult DbDll::fetchTableListForQualifiers(DbConnectionHandle connection,
                                            const DbTableListOptions* options,
                                            const std::vector<SWCharString>& qualifierNames,
                                            uint8_t directOnly,
                                            DbRecordList<DbTableInfo>& outTables,
                                            DbErrorInfo** err) {
    outTables.clear();
    // The driver gets a pointer into this chain, so it has to stay in this frame until
    // fetchTableList has returned, also when the call is carried to the worker.
    DbQualifierChain chain;
    if (!chain.build(qualifierNames))
        return DbErr_OutOfMemory;
    // If the chain cannot be built, this is never reached: the driver is not called, err is left
    // untouched and the list is already empty.
    return fetchTableList(connection, options, chain.last(), directOnly, outTables, err);
}

// Same path as fetchTableList, but without a filter: options only go to the driver, and every
// non-null qualifier it returns is copied.
DbResult DbDll::fetchTableQualifiers(DbConnectionHandle connection,
                                     const DbTableListOptions* options,
                                     const DbTableQualifier* parent,
                                     DbRecordList<DbTableQualifier>& outQualifiers,
                                     DbErrorInfo** err) {
    outQualifiers.clear();
    return callDriver<DbFetchTableQualifiersRequest>(
        DbCallRules::fetchTableQualifiers, err,
        [&](DbErrorInfo** callErr) {
            return fetchList(
                callErr, outQualifiers,
                [&](uint32_t* count, DbTableQualifier*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbFetchTableQualifiers(connection, options, parent, array,
                                                                count, location);
                },
                [&](uint32_t count, DbTableQualifier** array) {
                    return HandBackToDriver(dllModule->pfnDbFreeTableQualifiers, count, array);
                },
                kKeepEveryRecord);
        },
        &DbDllModule::pfnDbFetchTableQualifiers);
}

// The counterpart of fetchTableListForQualifiers: the last link of the chain is the parent whose
// qualifiers are fetched, and the chain has to outlive the call in the same way.
DbResult DbDll::fetchTableQualifiersForNames(DbConnectionHandle connection,
                                             const DbTableListOptions* options,
                                             const std::vector<SWCharString>& qualifierNames,
                                             DbRecordList<DbTableQualifier>& outQualifiers,
                                             DbErrorInfo** err) {
    outQualifiers.clear();
    DbQualifierChain chain;
    if (!chain.build(qualifierNames))
        return DbErr_OutOfMemory;
    return fetchTableQualifiers(connection, options, chain.last(), outQualifiers, err);
}

// Fetches one table through whichever of two entry points the driver has. Success does not promise
// a record: if the driver reports no error but returns null, takeRecord accepts that and outTable
// stays empty, so callers must test it.
DbResult DbDll::fetchTableInfo(DbConnectionHandle connection, const SWCharString& tableName,
                               const DbTableInfoOptions* options,
                               DbRecordPtr<DbTableInfo>& outTable, DbErrorInfo** err) {
    outTable.reset();
    return callDriver<DbFetchTableInfoRequest>(
        DbCallRules::fetchTableInfo, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbTableInfo* returned = nullptr;
            DbResult code;
            // callDriver is given both entry points and goes on if either exists, so this choice
            // must be made again here. A driver with only pfnDbFetchTableInfo passes that check
            // and lands in the else branch, where options have no effect because that entry point
            // does not take them.
            if (dllModule->pfnDbFetchTableInfoEx) {
                const DbTableInfoOptions exOptions(options);
                code = dllModule->pfnDbFetchTableInfoEx(connection, tableName.c_str(), &exOptions,
                                                        &returned, driverError.location());
            } else {
                code = dllModule->pfnDbFetchTableInfo(connection, tableName.c_str(), &returned,
                                                      driverError.location());
            }
            // Has to come before takeRecord: the code decides there whether the record is copied
            // or only handed back.
            code = driverError.result(code);
            // A record returned with a failure goes back as well.
            const DbResult copied = takeRecord(returned, outTable, dllModule->pfnDbFreeTableInfo,
                                               code == DbErr_NoError);
            // The driver's failure comes first. The copy's result matters only after a successful
            // call, where it can be DbErr_OutOfMemory.
            return code != DbErr_NoError ? code : copied;
        },
        &DbDllModule::pfnDbFetchTableInfoEx, &DbDllModule::pfnDbFetchTableInfo);
}

// The copied fields refer to the caller's table and do not own it, so table must outlive outFields
// or the pointers must be set anew. The parameters and values go to the driver as they stand.
DbResult DbDll::fetchTableFields(DbConnectionHandle connection, const DbTableInfo* table,
                                 uint32_t nParameters, DbParameter** parameters, DbValue** values,
                                 DbRecordList<DbFieldInfo>& outFields, DbErrorInfo** err) {
    outFields.clear();
    const DbResult result = callDriver<DbFetchTableFieldsRequest>(
        DbCallRules::fetchTableFields, err,
        [&](DbErrorInfo** callErr) {
            return fetchList(
                callErr, outFields,
                [&](uint32_t* count, DbFieldInfo*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbFetchTableFields(
                        connection, table, nParameters, parameters, values, count, array, location);
                },
                [&](uint32_t count, DbFieldInfo** array) {
                    return HandBackToDriver(dllModule->pfnDbFreeFieldList, count, array);
                },
                kKeepEveryRecord);
        },
        &DbDllModule::pfnDbFetchTableFields);
    // Runs whatever the result is, because running out of memory midway can leave copied fields in
    // the list whose pointers still come from the driver. The list was cleared at the start, so 0
    // reaches all of them.
    pointFieldsAt(outFields, 0, table);
    return result;
}

// Follows fetchTableFields, except that no pointer in the copies is set afterwards.
DbResult DbDll::fetchTableIndexes(DbConnectionHandle connection, const DbTableInfo* table,
                                  DbRecordList<DbIndexInfo>& outIndexes, DbErrorInfo** err) {
    outIndexes.clear();
    return callDriver<DbFetchTableIndexesRequest>(
        DbCallRules::fetchTableIndexes, err,
        [&](DbErrorInfo** callErr) {
            return fetchList(
                callErr, outIndexes,
                [&](uint32_t* count, DbIndexInfo*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbFetchTableIndexes(connection, table, count, array,
                                                             location);
                },
                [&](uint32_t count, DbIndexInfo** array) {
                    return HandBackToDriver(dllModule->pfnDbFreeIndexList, count, array);
                },
                kKeepEveryRecord);
        },
        &DbDllModule::pfnDbFetchTableIndexes);
}

// Goes through takeParameterList and not fetchList: the array is copied as a whole by
// copyParameterList and handed back through pfnDbFreeParametersList. A failure of the driver call
// takes precedence over one of the copying.
DbResult DbDll::fetchTableParameters(DbConnectionHandle connection, const DbTableInfo* table,
                                     DbRecordList<DbParameter>& outParameters, DbErrorInfo** err) {
    outParameters.clear();
    return callDriver<DbFetchTableParametersRequest>(
        DbCallRules::fetchTableParameters, err,
        [&](DbErrorInfo** callErr) {
            return takeParameterList(
                outParameters,
                [&](uint32_t* count, DbParameter*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbFetchTableParameters(connection, table, count, array,
                                                                location);
                },
                callErr);
        },
        &DbDllModule::pfnDbFetchTableParameters);
}

// Neither table is checked here: a null reaches the driver as it is, and what it means is the
// driver's affair.
DbResult DbDll::getForeignKeyInfo(DbConnectionHandle connection, const DbTableInfo* primaryKeyTable,
                                  const DbTableInfo* foreignKeyTable,
                                  DbRecordList<DbForeignKeyInfo>& outKeys, DbErrorInfo** err) {
    outKeys.clear();
    return callDriver<DbGetForeignKeyInfoRequest>(
        DbCallRules::getForeignKeyInfo, err,
        [&](DbErrorInfo** callErr) {
            return fetchList(
                callErr, outKeys,
                [&](uint32_t* count, DbForeignKeyInfo*** array, DbErrorInfo** location) {
                    return dllModule->pfnDbGetForeignKeyInfo(
                        connection, primaryKeyTable, foreignKeyTable, count, array, location);
                },
                [&](uint32_t count, DbForeignKeyInfo** array) {
                    return HandBackToDriver(dllModule->pfnDbFreeForeignKeyInfoList, count, array);
                },
                kKeepEveryRecord);
        },
        &DbDllModule::pfnDbGetForeignKeyInfo);
}

// Returns two lists that match by index: outFieldLists[i] holds the fields of outTables[i]. If the
// driver returns no field lists at all, outFieldLists stays empty while outTables may not. One
// release covers all four values of the driver, which is why this does not go through fetchList.
DbResult DbDll::fetchChildTables(DbConnectionHandle connection, const DbTableInfo* table,
                                 DbRecordList<DbTableInfo>& outTables,
                                 std::vector<DbRecordList<DbFieldInfo>>& outFieldLists,
                                 DbErrorInfo** err) {
    outTables.clear();
    outFieldLists.clear();
    return callDriver<DbFetchChildTablesRequest>(
        DbCallRules::fetchChildTables, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbTableInfo** tables = nullptr;
            uint32_t tableCount = 0;
            DbFieldInfo*** fieldLists = nullptr;
            uint32_t* fieldCounts = nullptr;
            DbResult result = driverError.result(dllModule->pfnDbFetchChildTableAndFieldList(
                connection, table, &tables, &tableCount, &fieldLists, &fieldCounts,
                driverError.location()));
            if (result == DbErr_NoError && tables) {
                // The exception is caught inside the lambda so that the release below still runs.
                // Left to callHere, it would give the same result code but skip handing the arrays
                // back.
                try {
                    // With the room reserved, appending a table at the end of the loop does not
                    // have to grow the list, so it cannot fail after its field list has already
                    // been appended.
                    outTables.reserve(tableCount);
                    for (uint32_t i = 0; i < tableCount && result == DbErr_NoError; ++i) {
                        if (!tables[i]) {
                            QE_ASSERT(false);
                            // Skips the field list along with the table, which keeps the two lists
                            // in step. Driver tables A, null, B give outTables A, B and the field
                            // lists of A, B, although B has index 2 in the driver's arrays and 1
                            // in the results.
                            continue;
                        }
                        DbRecordPtr<DbTableInfo> child = CopyDbRecord<DbTableInfo>(tables[i]);
                        if (!child) {
                            result = DbErr_OutOfMemory;
                            break;
                        }
                        if (fieldLists) {
                            DbRecordList<DbFieldInfo> fields;
                            DbFieldInfo** dllFields = fieldLists[i];
                            QE_ASSERT(fieldCounts != NULL);
                            QE_ASSERT(dllFields != NULL);
                            // A missing count array or field array counts as no fields. An empty
                            // list is still appended for the table, so the indexes go on matching.
                            const uint32_t nFields = fieldCounts && dllFields ? fieldCounts[i] : 0;
                            fields.reserve(nFields);
                            for (uint32_t j = 0; j < nFields; ++j) {
                                // A null field is passed over without an assertion, so a list can
                                // be shorter than the count the driver gave.
                                if (!dllFields[j])
                                    continue;
                                DbRecordPtr<DbFieldInfo> field =
                                    CopyDbRecord<DbFieldInfo>(dllFields[j]);
                                if (!field) {
                                    result = DbErr_OutOfMemory;
                                    // Leaves the inner loop only. The table and the fields copied
                                    // so far are still appended, and then the outer loop ends
                                    // because result is no longer DbErr_NoError. After
                                    // DbErr_OutOfMemory the last list may therefore be incomplete.
                                    break;
                                }
                                // The field must refer to the copied table, as the driver's own
                                // goes back below. Moving child into outTables later hands over
                                // the pointer and leaves the record at its address, so this stays
                                // valid for as long as outTables keeps the record.
                                field->table = child.get();
                                fields.push_back(std::move(field));
                            }
                            outFieldLists.push_back(std::move(fields));
                        }
                        // Comes last because the move empties child, which the fields above still
                        // needed.
                        outTables.push_back(std::move(child));
                    }
                } catch (const std::bad_alloc&) {
                    result = DbErr_OutOfMemory;
                }
            }
            // Asks for any of the three pointers and not for success: a driver that fails after
            // filling only some of them gets those back too.
            if (tables || fieldLists || fieldCounts) {
                if (dllModule->pfnDbFreeChildTableAndFieldList) {
                    // Anything the release reports goes back unread with the call's chain.
                    dllModule->pfnDbFreeChildTableAndFieldList(
                        &tables, &tableCount, &fieldLists, &fieldCounts, driverError.location());
                } else {
                    QE_ASSERT(false);
                }
            }
            return result;
        },
        &DbDllModule::pfnDbFetchChildTableAndFieldList);
}

// Asks the driver for an alias of the table. This is the one call here that ignores the error
// location it is given, so err can be filled only by what callDriver does around it, such as a
// failed initialization.
DbResult DbDll::checkValidAlias(DbConnectionHandle connection, const DbTableInfo* table,
                                SWCharString& outAlias, DbErrorInfo** err) {
    outAlias.clear();
    return callDriver<DbCheckValidAliasRequest>(
        DbCallRules::checkValidAlias, err,
        [&](DbErrorInfo**) {
            // A refused alias is an answer, not a failure: no error information.
            DbDriverError driverError(*this, nullptr);
            DbChar* text = nullptr;
            const DbResult code =
                dllModule->pfnDbCheckValidAlias(connection, table, &text, driverError.location());
            // The raw code is tested and returned without driverError.result, so nothing is
            // converted. A chain the driver did set is freed when driverError goes out of scope.
            if (code != DbErr_NoError) {
                takeText(text, outAlias, false);
                return code;
            }
            // The result of handing the text back becomes the result; a driver without the
            // release entry point keeps its text, and the answer stands.
            const DbResult freed = takeText(text, outAlias);
            // Both conditions are needed: a release entry point that exists may itself return
            // DbErr_NotImplemented, and that is passed on. The lambda names no return type, so its
            // returns must all agree in type, which the explicit conversion ensures.
            if (freed == DbErr_NotImplemented && !dllModule->pfnDbFreeString)
                return DbResult(DbErr_NoError);
            return freed;
        },
        &DbDllModule::pfnDbCheckValidAlias);
}

// Leaves joining and quoting the three parts to the driver. None of them is checked here, so an
// empty catalog or schema arrives as an empty string and not as null.
DbResult DbDll::buildFullyQualifiedTableName(DbConnectionHandle connection,
                                             const SWCharString& catalog,
                                             const SWCharString& schema,
                                             const SWCharString& tableName, SWCharString& outText,
                                             DbErrorInfo** err) {
    outText.clear();
    return callDriver<DbBuildFullyQualifiedTableNameRequest>(
        DbCallRules::buildFullyQualifiedTableName, err,
        [&](DbErrorInfo** callErr) {
            DbDriverError driverError(*this, callErr);
            DbChar* text = nullptr;
            // The code is converted first because it decides, as the last argument of takeText,
            // whether the text is kept in outText.
            const DbResult code = driverError.result(dllModule->pfnDbBuildFullyQualifiedTableName(
                connection, catalog.c_str(), schema.c_str(), tableName.c_str(), &text,
                driverError.location()));
            // Handed back like every text a driver returns.
            takeText(text, outText, code == DbErr_NoError);
            return code;
        },
        &DbDllModule::pfnDbBuildFullyQualifiedTableName);
}

// Nothing is copied or handed back: ioField and tables are the caller's own records, and the
// driver works on them directly, so they must stay valid until the call returns. callEntryPoint
// adds the error location after the listed arguments, whose order must therefore be that of the
// entry point.
DbResult DbDll::parseExpressionOnServer(DbConnectionHandle connection, DbFieldInfo* ioField,
                                        uint32_t nTables, DbTableInfo** tables, DbErrorInfo** err) {
    return callEntryPoint<DbParseExpressionOnServerRequest,
                          &DbDllModule::pfnDbParseExpressionOnServer>(
        DbCallRules::parseExpressionOnServer, err, connection, ioField, nTables, tables);
}
