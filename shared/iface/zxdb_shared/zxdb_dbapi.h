/* Helpers of the driver-interface records: initialisers, deep copies, free helpers and setters.
   Plain C.
   - Initialisers write `size` and the defaults into memory the caller provides and return it.
   - Copies take that memory and a source (null: only the defaults), copy deeply and return the
     memory. They read a field of the source only when its `size` covers all of the field's
     bytes, and give the copy the current size (the query definition keeps the source's) with
     the defaults elsewhere. Pointers marked "not owned" are copied as they are.
   - Free helpers release what a record holds, not the record itself, and leave the released
     pointers null.
   Everything these helpers allocate comes from the C heap (malloc/free). Allocation failure
   throws std::bad_alloc: no helper returns a half-built record. */
#ifndef ZXDB_SHARED_ZXDB_DBAPI_H
#define ZXDB_SHARED_ZXDB_DBAPI_H

#include "zxdb_shared/zxdb_query.h"
#include "zxdb_shared/zxdb_records.h"
#include "zxdb_shared/zxdb_types.h"

ZX_EXTERN_C_BEGIN

/* ---- Initialisers ---------------------------------------------------------------------- */

DbErrorInfo* InitDbErrorInfo(DbErrorInfo* memory, uint32_t errorCode, const DbChar* message);
DbInitInfo* InitDbInitInfo(DbInitInfo* memory);
DbTableListOptions* InitDbTableListOptions(DbTableListOptions* memory);
DbTableInfoOptions* InitDbTableInfoOptions(DbTableInfoOptions* memory);
DbMatchLogonOptions* InitDbMatchLogonOptions(DbMatchLogonOptions* memory);
DbConnectionParameterOptions*
InitDbConnectionParameterOptions(DbConnectionParameterOptions* memory);
DbReadOptions* InitDbReadOptions(DbReadOptions* memory);
DbClientBinding* InitDbClientBinding(DbClientBinding* memory);
DbFieldInfo* InitDbFieldInfo(DbFieldInfo* memory);
/* Also gives the record an empty property collection. */
DbTableInfo* InitDbTableInfo(DbTableInfo* memory);
DbTableQualifier* InitDbTableQualifier(DbTableQualifier* memory);
DbParameter* InitDbParameter(DbParameter* memory);
/* Also gives the record an empty property collection. */
DbLogonInfo* InitDbLogonInfo(DbLogonInfo* memory);
DbQueryDefinition* InitDbQueryDefinition(DbQueryDefinition* memory);
DbSortField* InitDbSortField(DbSortField* memory);
DbGroupField* InitDbGroupField(DbGroupField* memory);
DbRangeInfo* InitDbRangeInfo(DbRangeInfo* memory);
DbFieldRange* InitDbFieldRange(DbFieldRange* memory);
DbTopNInfo* InitDbTopNInfo(DbTopNInfo* memory);
DbQueryOptions* InitDbQueryOptions(DbQueryOptions* memory);
/* Zero-filled. */
DbQueryModifications* InitDbQueryModifications(DbQueryModifications* memory);

/* ---- Copies ---------------------------------------------------------------------------- */

/* The whole chain from `other` on; each further link is a new heap record. */
DbErrorInfo* CopyDbErrorInfo(DbErrorInfo* memory, const DbErrorInfo* other);
/* optionFlag only from a caller's size of 10. */
DbTableInfoOptions* CopyDbTableInfoOptions(DbTableInfoOptions* memory,
                                           const DbTableInfoOptions* caller);
/* fieldId from size 80, fieldLineage from 84; `table` copied as it is. */
DbFieldInfo* CopyDbFieldInfo(DbFieldInfo* memory, const DbFieldInfo* source);
/* Fields from offset 72 on by the source's size; the copy owns its binary data
   (canFreeBinaryData 1) and always has a property collection. */
DbTableInfo* CopyDbTableInfo(DbTableInfo* memory, const DbTableInfo* source);
/* Children copied recursively (a null child gives an empty node); the copies' `parent` fields
   stay null; qualifierText from size 48. */
DbTableQualifier* CopyDbTableQualifier(DbTableQualifier* memory, const DbTableQualifier* source);
DbIndexInfo* CopyDbIndexInfo(DbIndexInfo* memory, const DbIndexInfo* source);
/* Always gives the copy a key-column record (an empty one when the source has none). */
DbForeignKeyInfo* CopyDbForeignKeyInfo(DbForeignKeyInfo* memory, const DbForeignKeyInfo* source);
DbForeignKeyColumns* CopyDbForeignKeyColumns(DbForeignKeyColumns* memory,
                                             const DbForeignKeyColumns* source);
/* A null array entry gives an empty record of its kind. */
DbServerFunctionList* CopyDbServerFunctionList(DbServerFunctionList* memory,
                                               const DbServerFunctionList* source);
DbServerFunctionCategory* CopyDbServerFunctionCategory(DbServerFunctionCategory* memory,
                                                       const DbServerFunctionCategory* source);
DbServerFunction* CopyDbServerFunction(DbServerFunction* memory, const DbServerFunction* source);
/* Each 16-bit field from offset 64 on only when the source's size reaches past it. */
DbParameter* CopyDbParameter(DbParameter* memory, const DbParameter* source);
/* Binary data from size 30, the value from size 40 (an empty value when the source has none);
   the copy always has a property collection and owns its binary data. */
DbLogonInfo* CopyDbLogonInfo(DbLogonInfo* memory, const DbLogonInfo* source);
/* Keeps the source's size. selectDistinct from size 114, the TopN records from size 128. The
   required fields and the record selection are pointed at the copy's own tables (by alias);
   the join tree, the group selection and the sort, group and TopN fields keep pointing at the
   source's tables, so the source must outlive the copy. Parameter values are kept only for
   input and input/output parameters. */
DbQueryDefinition* CopyDbQueryDefinition(DbQueryDefinition* memory,
                                         const DbQueryDefinition* source);
/* Content by node kind; an invalid kind is reported and copied without content. */
DbRangeInfo* CopyDbRangeInfo(DbRangeInfo* memory, const DbRangeInfo* source);
/* Always gives the copy a field record (an empty one when the source has none). */
DbFieldRange* CopyDbFieldRange(DbFieldRange* memory, const DbFieldRange* source);
/* Always gives the copy two field records (empty ones for absent source fields). */
DbTopNInfo* CopyDbTopNInfo(DbTopNInfo* memory, const DbTopNInfo* source);
/* Points the fields of the field ranges below `node` at the definition's table of the same
   alias, where there is one. */
void RelinkDbRangeInfoTables(const DbQueryDefinition* definition, DbRangeInfo* node);

/* ---- Free helpers ---------------------------------------------------------------------- */

/* The rest of the chain (each link released and freed) and the message. */
void FreeDbErrorInfo(DbErrorInfo* info);
/* searchPath and tempPath. */
void FreeDbInitInfoStrings(DbInitInfo* info);
/* matchTableName and matchOwnerName. */
void FreeDbTableListOptionsStrings(DbTableListOptions* options);
/* The binding's fieldName. */
void FreeDbBuffer(DbClientBinding* binding);
void FreeDbFieldInfoStrings(DbFieldInfo* field);
/* binaryData only when canFreeBinaryData is not 0. */
void FreeDbTableInfo(DbTableInfo* table);
void FreeDbTableQualifier(DbTableQualifier* qualifier);
void FreeDbIndexInfo(DbIndexInfo* index);
void FreeDbForeignKeyInfo(DbForeignKeyInfo* key);
/* Every category of the list with everything below it; the list record stays. */
void FreeDbServerFunctionCategories(DbServerFunctionList* list);
void FreeDbParameter(DbParameter* parameter);
void FreeDbLogonInfo(DbLogonInfo* logon);
void FreeDbRangeInfo(DbRangeInfo* node);
void FreeDbQueryDefinition(DbQueryDefinition* definition);
/* The modifications record of the options and its strings; the pointer is set to null. */
void FreeDbQueryModifications(DbQueryOptions* options);

/* ---- Setters --------------------------------------------------------------------------- */

/* Replaces the alias by a copy of `alias` (null stays null). */
void SetDbTableInfoAlias(DbTableInfo* table, const DbChar* alias);
/* Replaces fieldName by a copy of `fieldName` and sets bindingKind to DbBinding_ByName. */
void SetDbBindingString(DbClientBinding* binding, const DbChar* fieldName);

ZX_EXTERN_C_END

#ifdef __cplusplus
/* The same release for both records whose strings sit at offsets 24 and 32. */
inline void FreeDbInitInfoStrings(DbTableListOptions* options) {
    FreeDbTableListOptionsStrings(options);
}
#endif

#endif
