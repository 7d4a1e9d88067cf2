/* The driver-interface layout as documented for driver writers: the size of every record and
   the offset of every field. Both the C and the C++ side of the layout test expand it:
   SIZE(type, bytes) and FIELD(record, field, offset). */
#ifndef ZXDB_TEST_LAYOUT_ROWS_H
#define ZXDB_TEST_LAYOUT_ROWS_H

/* clang-format off */
#define ZXDB_TEST_LAYOUT_ROWS(SIZE, FIELD) \
    SIZE(DbChar, 2) \
    SIZE(VARIANT, 24) \
    SIZE(DECIMAL, 16) \
    SIZE(CY, 8) \
    SIZE(HGLOBAL, 8) \
    SIZE(DbErrorInfo, 32) \
    FIELD(DbErrorInfo, next, 0) \
    FIELD(DbErrorInfo, errorCode, 8) \
    FIELD(DbErrorInfo, message, 16) \
    FIELD(DbErrorInfo, nativeError, 24) \
    SIZE(DbInitInfo, 56) \
    FIELD(DbInitInfo, size, 0) \
    FIELD(DbInitInfo, callback, 8) \
    FIELD(DbInitInfo, runtimeLocation, 16) \
    FIELD(DbInitInfo, searchPath, 24) \
    FIELD(DbInitInfo, tempPath, 32) \
    FIELD(DbInitInfo, threadSafeMode, 40) \
    FIELD(DbInitInfo, reserved1, 44) \
    FIELD(DbInitInfo, reserved2, 48) \
    SIZE(DbLogonOptions, 16) \
    FIELD(DbLogonOptions, size, 0) \
    FIELD(DbLogonOptions, asynchronous, 4) \
    FIELD(DbLogonOptions, designOnly, 6) \
    FIELD(DbLogonOptions, initializeOnly, 8) \
    SIZE(DbTableListOptions, 56) \
    FIELD(DbTableListOptions, size, 0) \
    FIELD(DbTableListOptions, includeBaseTables, 4) \
    FIELD(DbTableListOptions, includeViews, 6) \
    FIELD(DbTableListOptions, includeSystemTables, 8) \
    FIELD(DbTableListOptions, includeSynonyms, 10) \
    FIELD(DbTableListOptions, includeStoredProcedures, 12) \
    FIELD(DbTableListOptions, includeAliases, 14) \
    FIELD(DbTableListOptions, maxNTables, 16) \
    FIELD(DbTableListOptions, matchTableName, 24) \
    FIELD(DbTableListOptions, matchOwnerName, 32) \
    FIELD(DbTableListOptions, reserved1, 40) \
    FIELD(DbTableListOptions, reserved2, 44) \
    FIELD(DbTableListOptions, reserved3, 48) \
    SIZE(DbTableInfoOptions, 16) \
    FIELD(DbTableInfoOptions, size, 0) \
    FIELD(DbTableInfoOptions, optionWord, 4) \
    FIELD(DbTableInfoOptions, optionFlag, 8) \
    SIZE(DbMatchLogonOptions, 16) \
    FIELD(DbMatchLogonOptions, size, 0) \
    FIELD(DbMatchLogonOptions, optionWord, 4) \
    SIZE(DbConnectionParameterOptions, 8) \
    FIELD(DbConnectionParameterOptions, size, 0) \
    SIZE(DbReadOptions, 8) \
    FIELD(DbReadOptions, size, 0) \
    FIELD(DbReadOptions, readFlag, 4) \
    SIZE(DbClientBinding, 48) \
    FIELD(DbClientBinding, size, 0) \
    FIELD(DbClientBinding, bindingKind, 4) \
    FIELD(DbClientBinding, ordinal, 8) \
    FIELD(DbClientBinding, fieldName, 16) \
    FIELD(DbClientBinding, nameIndex, 28) \
    FIELD(DbClientBinding, bufferLocation, 32) \
    FIELD(DbClientBinding, bufferSize, 40) \
    FIELD(DbClientBinding, bufferType, 44) \
    SIZE(DbFieldInfo, 88) \
    FIELD(DbFieldInfo, size, 0) \
    FIELD(DbFieldInfo, table, 8) \
    FIELD(DbFieldInfo, fieldKind, 16) \
    FIELD(DbFieldInfo, fieldName, 24) \
    FIELD(DbFieldInfo, expressionText, 32) \
    FIELD(DbFieldInfo, summaryOperation, 40) \
    FIELD(DbFieldInfo, description, 48) \
    FIELD(DbFieldInfo, valueType, 56) \
    FIELD(DbFieldInfo, fieldSize, 60) \
    FIELD(DbFieldInfo, attributes, 64) \
    FIELD(DbFieldInfo, precision, 68) \
    FIELD(DbFieldInfo, fieldId, 72) \
    FIELD(DbFieldInfo, fieldLineage, 80) \
    SIZE(DbTableInfo, 136) \
    FIELD(DbTableInfo, size, 0) \
    FIELD(DbTableInfo, tableName, 8) \
    FIELD(DbTableInfo, description, 16) \
    FIELD(DbTableInfo, qualifiedName, 24) \
    FIELD(DbTableInfo, nQualifiers, 32) \
    FIELD(DbTableInfo, qualifiers, 40) \
    FIELD(DbTableInfo, tableType, 48) \
    FIELD(DbTableInfo, alias, 56) \
    FIELD(DbTableInfo, isFlat, 64) \
    FIELD(DbTableInfo, isLinkable, 66) \
    FIELD(DbTableInfo, externalIndexes, 72) \
    FIELD(DbTableInfo, maintainPre9Behaviour, 80) \
    FIELD(DbTableInfo, fileName, 88) \
    FIELD(DbTableInfo, binaryData, 96) \
    FIELD(DbTableInfo, binaryDataLength, 104) \
    FIELD(DbTableInfo, canFreeBinaryData, 108) \
    FIELD(DbTableInfo, qualifierDetails, 112) \
    FIELD(DbTableInfo, noOwner, 120) \
    FIELD(DbTableInfo, noCatalog, 122) \
    FIELD(DbTableInfo, properties, 128) \
    SIZE(DbTableQualifier, 48) \
    FIELD(DbTableQualifier, size, 0) \
    FIELD(DbTableQualifier, qualifierName, 8) \
    FIELD(DbTableQualifier, parent, 16) \
    FIELD(DbTableQualifier, nChildren, 24) \
    FIELD(DbTableQualifier, children, 32) \
    FIELD(DbTableQualifier, qualifierText, 40) \
    SIZE(DbIndexInfo, 40) \
    FIELD(DbIndexInfo, size, 0) \
    FIELD(DbIndexInfo, indexName, 8) \
    FIELD(DbIndexInfo, nFields, 16) \
    FIELD(DbIndexInfo, fieldNames, 24) \
    FIELD(DbIndexInfo, isPrimaryKey, 32) \
    FIELD(DbIndexInfo, hasUniqueValues, 34) \
    SIZE(DbForeignKeyInfo, 40) \
    FIELD(DbForeignKeyInfo, size, 0) \
    FIELD(DbForeignKeyInfo, primaryKeyName, 8) \
    FIELD(DbForeignKeyInfo, foreignKeyName, 16) \
    FIELD(DbForeignKeyInfo, keyColumns, 24) \
    FIELD(DbForeignKeyInfo, joinType, 32) \
    FIELD(DbForeignKeyInfo, linkOperator, 36) \
    SIZE(DbForeignKeyColumns, 48) \
    FIELD(DbForeignKeyColumns, size, 0) \
    FIELD(DbForeignKeyColumns, foreignKeyTableName, 8) \
    FIELD(DbForeignKeyColumns, primaryKeyTableName, 16) \
    FIELD(DbForeignKeyColumns, nColumns, 24) \
    FIELD(DbForeignKeyColumns, foreignKeyColumnNames, 32) \
    FIELD(DbForeignKeyColumns, primaryKeyColumnNames, 40) \
    SIZE(DbServerFunctionList, 16) \
    FIELD(DbServerFunctionList, size, 0) \
    FIELD(DbServerFunctionList, nCategories, 4) \
    FIELD(DbServerFunctionList, categories, 8) \
    SIZE(DbServerFunctionCategory, 32) \
    FIELD(DbServerFunctionCategory, size, 0) \
    FIELD(DbServerFunctionCategory, categoryName, 8) \
    FIELD(DbServerFunctionCategory, nFunctions, 16) \
    FIELD(DbServerFunctionCategory, functions, 24) \
    SIZE(DbServerFunction, 48) \
    FIELD(DbServerFunction, size, 0) \
    FIELD(DbServerFunction, functionName, 8) \
    FIELD(DbServerFunction, returnType, 16) \
    FIELD(DbServerFunction, nArguments, 20) \
    FIELD(DbServerFunction, arguments, 24) \
    FIELD(DbServerFunction, typeMapping, 32) \
    FIELD(DbServerFunction, attributes, 40) \
    SIZE(DbServerFunctionArgument, 24) \
    FIELD(DbServerFunctionArgument, size, 0) \
    FIELD(DbServerFunctionArgument, argumentName, 8) \
    FIELD(DbServerFunctionArgument, valueType, 16) \
    SIZE(DbTypeMappingList, 24) \
    FIELD(DbTypeMappingList, size, 0) \
    FIELD(DbTypeMappingList, nItems, 4) \
    FIELD(DbTypeMappingList, items, 8) \
    FIELD(DbTypeMappingList, argumentIndex, 16) \
    SIZE(DbTypeMappingItem, 24) \
    FIELD(DbTypeMappingItem, size, 0) \
    FIELD(DbTypeMappingItem, nativeTypeName, 8) \
    FIELD(DbTypeMappingItem, mappedType, 16) \
    SIZE(DbParameter, 80) \
    FIELD(DbParameter, size, 0) \
    FIELD(DbParameter, parameterName, 8) \
    FIELD(DbParameter, description, 16) \
    FIELD(DbParameter, direction, 24) \
    FIELD(DbParameter, valueType, 28) \
    FIELD(DbParameter, fieldSize, 32) \
    FIELD(DbParameter, attributes, 36) \
    FIELD(DbParameter, precision, 40) \
    FIELD(DbParameter, isNullable, 44) \
    FIELD(DbParameter, allowsMultipleValues, 46) \
    FIELD(DbParameter, allowsRanges, 48) \
    FIELD(DbParameter, defaultValue, 56) \
    FIELD(DbParameter, allowDiscreteValues, 64) \
    FIELD(DbParameter, isPartOfGroup, 66) \
    FIELD(DbParameter, groupNumber, 68) \
    FIELD(DbParameter, isMutuallyExclusiveGroup, 70) \
    FIELD(DbParameter, isRadioButton, 72) \
    FIELD(DbParameter, isCheckBox, 74) \
    FIELD(DbParameter, allowCustomValues, 76) \
    SIZE(DbLogonInfo, 40) \
    FIELD(DbLogonInfo, size, 0) \
    FIELD(DbLogonInfo, logonProperties, 8) \
    FIELD(DbLogonInfo, binaryData, 16) \
    FIELD(DbLogonInfo, binaryDataLength, 24) \
    FIELD(DbLogonInfo, canFreeBinaryData, 28) \
    FIELD(DbLogonInfo, value, 32) \
    SIZE(DbQueryDefinition, 128) \
    FIELD(DbQueryDefinition, size, 0) \
    FIELD(DbQueryDefinition, nTables, 4) \
    FIELD(DbQueryDefinition, tables, 8) \
    FIELD(DbQueryDefinition, nRequiredFields, 16) \
    FIELD(DbQueryDefinition, requiredFields, 24) \
    FIELD(DbQueryDefinition, linkTree, 32) \
    FIELD(DbQueryDefinition, recordSelection, 40) \
    FIELD(DbQueryDefinition, groupSelection, 48) \
    FIELD(DbQueryDefinition, nSortFields, 56) \
    FIELD(DbQueryDefinition, sortFields, 64) \
    FIELD(DbQueryDefinition, nGroupFields, 72) \
    FIELD(DbQueryDefinition, groupFields, 80) \
    FIELD(DbQueryDefinition, nParameters, 88) \
    FIELD(DbQueryDefinition, parameters, 96) \
    FIELD(DbQueryDefinition, parameterValues, 104) \
    FIELD(DbQueryDefinition, selectDistinct, 112) \
    FIELD(DbQueryDefinition, nTopNInfos, 116) \
    FIELD(DbQueryDefinition, topNInfos, 120) \
    SIZE(DbSortField, 24) \
    FIELD(DbSortField, size, 0) \
    FIELD(DbSortField, field, 8) \
    FIELD(DbSortField, ascending, 16) \
    SIZE(DbGroupField, 16) \
    FIELD(DbGroupField, size, 0) \
    FIELD(DbGroupField, field, 8) \
    SIZE(DbRangeInfo, 32) \
    FIELD(DbRangeInfo, size, 0) \
    FIELD(DbRangeInfo, nodeKind, 4) \
    FIELD(DbRangeInfo, nChildren, 8) \
    FIELD(DbRangeInfo, children, 16) \
    FIELD(DbRangeInfo, fieldRange, 24) \
    SIZE(DbFieldRange, 32) \
    FIELD(DbFieldRange, size, 0) \
    FIELD(DbFieldRange, field, 8) \
    FIELD(DbFieldRange, rangeOperator, 16) \
    FIELD(DbFieldRange, values, 24) \
    SIZE(DbTopNInfo, 48) \
    FIELD(DbTopNInfo, size, 0) \
    FIELD(DbTopNInfo, groupField, 8) \
    FIELD(DbTopNInfo, summaryField, 16) \
    FIELD(DbTopNInfo, doTopN, 24) \
    FIELD(DbTopNInfo, numberToDo, 28) \
    FIELD(DbTopNInfo, includeTies, 32) \
    FIELD(DbTopNInfo, includeOthers, 34) \
    SIZE(DbQueryOptions, 32) \
    FIELD(DbQueryOptions, size, 0) \
    FIELD(DbQueryOptions, maxRecordsToRead, 4) \
    FIELD(DbQueryOptions, asynchronous, 8) \
    FIELD(DbQueryOptions, scrollable, 10) \
    FIELD(DbQueryOptions, useBookmarks, 12) \
    FIELD(DbQueryOptions, rangeIncludesParentLink, 14) \
    FIELD(DbQueryOptions, queryModifications, 16) \
    FIELD(DbQueryOptions, useRobustPlan, 24) \
    FIELD(DbQueryOptions, maintainPre9Behaviour, 26) \
    FIELD(DbQueryOptions, linkOrderingEnforced, 28) \
    SIZE(DbQueryModifications, 72) \
    FIELD(DbQueryModifications, overrideFrom, 0) \
    FIELD(DbQueryModifications, fromPrefix, 8) \
    FIELD(DbQueryModifications, fromSuffix, 16) \
    FIELD(DbQueryModifications, overrideWhere, 24) \
    FIELD(DbQueryModifications, wherePrefix, 32) \
    FIELD(DbQueryModifications, whereSuffix, 40) \
    FIELD(DbQueryModifications, overrideOrderBy, 48) \
    FIELD(DbQueryModifications, orderByPrefix, 56) \
    FIELD(DbQueryModifications, orderBySuffix, 64) \
    SIZE(DbPropertyCollection, 16) \
    FIELD(DbPropertyCollection, size, 0) \
    FIELD(DbPropertyCollection, nProperties, 4) \
    FIELD(DbPropertyCollection, propertyArray, 8) \
    SIZE(DbProperty, 64) \
    FIELD(DbProperty, size, 0) \
    FIELD(DbProperty, propertyName, 8) \
    FIELD(DbProperty, localizedName, 16) \
    FIELD(DbProperty, description, 24) \
    FIELD(DbProperty, valueType, 32) \
    FIELD(DbProperty, value, 40) \
    FIELD(DbProperty, attributes, 48) \
    FIELD(DbProperty, childProperties, 56) \
    SIZE(DbValue, 24) \
    FIELD(DbValue, size, 0) \
    FIELD(DbValue, kind, 4) \
    FIELD(DbValue, valueType, 8) \
    FIELD(DbValue, content, 16) \
    SIZE(DbRangeValue, 40) \
    FIELD(DbRangeValue, size, 0) \
    FIELD(DbRangeValue, start, 8) \
    FIELD(DbRangeValue, startInclusive, 16) \
    FIELD(DbRangeValue, end, 24) \
    FIELD(DbRangeValue, endInclusive, 32) \
    SIZE(DbValueList, 16) \
    FIELD(DbValueList, size, 0) \
    FIELD(DbValueList, count, 4) \
    FIELD(DbValueList, values, 8) \
    SIZE(DbLinkTreeNode, 88) \
    FIELD(DbLinkTreeNode, size, 0) \
    FIELD(DbLinkTreeNode, joinType, 4) \
    FIELD(DbLinkTreeNode, fromSide, 8) \
    FIELD(DbLinkTreeNode, toSide, 16) \
    FIELD(DbLinkTreeNode, table, 24) \
    FIELD(DbLinkTreeNode, reserved1, 32) \
    FIELD(DbLinkTreeNode, linkCondition, 40) \
    FIELD(DbLinkTreeNode, parent, 48) \
    FIELD(DbLinkTreeNode, fromSideVisited, 56) \
    FIELD(DbLinkTreeNode, toSideVisited, 58) \
    FIELD(DbLinkTreeNode, joinVisited, 60) \
    FIELD(DbLinkTreeNode, nodeKind, 64) \
    FIELD(DbLinkTreeNode, tag, 72) \
    FIELD(DbLinkTreeNode, reserved2, 80) \
    SIZE(DbLinkCondition, 80) \
    FIELD(DbLinkCondition, size, 0) \
    FIELD(DbLinkCondition, linkOperator, 4) \
    FIELD(DbLinkCondition, left, 8) \
    FIELD(DbLinkCondition, right, 16) \
    FIELD(DbLinkCondition, value, 24) \
    FIELD(DbLinkCondition, reserved, 32) \
    FIELD(DbLinkCondition, parent, 40) \
    FIELD(DbLinkCondition, ownerJoin, 48) \
    FIELD(DbLinkCondition, leftVisited, 56) \
    FIELD(DbLinkCondition, rightVisited, 58) \
    FIELD(DbLinkCondition, nodeVisited, 60) \
    FIELD(DbLinkCondition, nodeKind, 64) \
    FIELD(DbLinkCondition, tag, 72) \
    SIZE(DbDateTime, 12) \
    FIELD(DbDateTime, julianDay, 0) \
    FIELD(DbDateTime, seconds, 4) \
    FIELD(DbDateTime, nanoseconds, 8)
/* clang-format on */

#endif
