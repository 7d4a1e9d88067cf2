// The tags of saved records and collections: a 16-bit id, which the binary archive stores, and
// a name, which the XML archive uses as the element name. Ids 1 to 33 tag object records, 1001
// to 1023 collections. "TopNInfos" carries 1023 like "ParentChildQUIDMapping"; only the latter
// is ever written or read under that id.
#ifndef ZXQE_PERSIST_QEPERSISTTAG_H
#define ZXQE_PERSIST_QEPERSISTTAG_H

#include <cstddef>
#include <cstdint>

// Gives each saved record and collection one identity in two forms, a number and a name, so the
// same constant serves both archive formats. The tags are constants built at compile time, and a
// table of pointers to them lets code walk them all without knowing their variables. An archive
// takes a tag when a record or collection is opened, and fills one in when a record header is
// read. Both halves are part of the stored data, so changing an id or a name changes what existing
// saves mean.
struct QEPersistTag {
    // Counts characters without the terminating zero, so the array below has 256 elements. A
    // longer literal in a tag definition does not compile.
    static constexpr size_t kMaxNameLength = 255;

    // A tag filled by the XML archive is identified by its name, so code that handles both formats
    // cannot rely on this number alone.
    uint16_t id;
    // At most kMaxNameLength characters and a terminating zero; empty in a tag read from the
    // binary archive.
    char16_t name[kMaxNameLength + 1];
};

// The literal fills only the start of the array and the rest is zeroed: "Session" takes elements 0
// to 6, and 7 to 255 are zero. As an inline variable each tag is one object across the whole
// program, so its address is the same in every source file.
inline constexpr QEPersistTag kQETagSession{1, u"Session"};
inline constexpr QEPersistTag kQETagConnection{2, u"Connection"};
inline constexpr QEPersistTag kQETagTable{3, u"Table"};
inline constexpr QEPersistTag kQETagDatabaseField{4, u"DatabaseField"};
inline constexpr QEPersistTag kQETagExpressionField{5, u"ExpressionField"};
inline constexpr QEPersistTag kQETagSummaryField{6, u"SummaryField"};
inline constexpr QEPersistTag kQETagParameter{7, u"Parameter"};
inline constexpr QEPersistTag kQETagIndex{8, u"Index"};
inline constexpr QEPersistTag kQETagProperty{9, u"Property"};
inline constexpr QEPersistTag kQETagLink{10, u"Link"};
inline constexpr QEPersistTag kQETagValue{11, u"Value"};
inline constexpr QEPersistTag kQETagSingleValue{12, u"SingleValue"};
inline constexpr QEPersistTag kQETagRangeValue{13, u"RangeValue"};
inline constexpr QEPersistTag kQETagMultipleValues{14, u"MultipleValues"};
inline constexpr QEPersistTag kQETagDefaultValue{15, u"DefaultValue"};
inline constexpr QEPersistTag kQETagRowset{16, u"Rowset"};
inline constexpr QEPersistTag kQETagRowsetInfo{17, u"RowsetInfo"};
inline constexpr QEPersistTag kQETagRowsetColumn{18, u"RowsetColumn"};
inline constexpr QEPersistTag kQETagRowsetData{19, u"RowsetData"};
inline constexpr QEPersistTag kQETagRow{20, u"Row"};
inline constexpr QEPersistTag kQETagRowsetDataEnd{21, u"RowsetDataEnd"};
inline constexpr QEPersistTag kQETagQueryInfo{22, u"QueryInfo"};
inline constexpr QEPersistTag kQETagSortField{23, u"SortField"};
inline constexpr QEPersistTag kQETagRangeInfoNode{24, u"RangeInfoNode"};
inline constexpr QEPersistTag kQETagParameterValue{25, u"ParameterValue"};
// This name is also the beginning of "RangeInfoNode" and "RangeInfoNodes", so names must be
// compared up to the terminating zero, not by prefix.
inline constexpr QEPersistTag kQETagRangeInfo{26, u"RangeInfo"};
inline constexpr QEPersistTag kQETagGroupRangeInfo{27, u"GroupRangeInfo"};
inline constexpr QEPersistTag kQETagQueryOptions{28, u"QueryOptions"};
inline constexpr QEPersistTag kQETagQueryModifications{29, u"QueryModifications"};
inline constexpr QEPersistTag kQETagSessionEnd{30, u"SessionEnd"};
inline constexpr QEPersistTag kQETagOmnivarConnection{31, u"OmnivarConnection"};
inline constexpr QEPersistTag kQETagTopNInfo{32, u"TopNInfo"};
inline constexpr QEPersistTag kQETagDefaultValueDesc{33, u"DefaultValueDesc"};
// Collection ids start here, leaving 34 to 1000 unused. A collection's id cannot be computed from
// that of its elements: Connection is 2 and Connections 1001, but Table is 3 and Tables 1004.
inline constexpr QEPersistTag kQETagConnections{1001, u"Connections"};
inline constexpr QEPersistTag kQETagProperties{1002, u"Properties"};
inline constexpr QEPersistTag kQETagLogonProperties{1003, u"LogonProperties"};
inline constexpr QEPersistTag kQETagTables{1004, u"Tables"};
inline constexpr QEPersistTag kQETagQualifiers{1005, u"Qualifiers"};
inline constexpr QEPersistTag kQETagFields{1006, u"Fields"};
inline constexpr QEPersistTag kQETagParameters{1007, u"Parameters"};
inline constexpr QEPersistTag kQETagIndexes{1008, u"Indexes"};
inline constexpr QEPersistTag kQETagExpressionFields{1009, u"ExpressionFields"};
inline constexpr QEPersistTag kQETagSummaryFields{1010, u"SummaryFields"};
inline constexpr QEPersistTag kQETagValues{1011, u"Values"};
inline constexpr QEPersistTag kQETagLinks{1012, u"Links"};
inline constexpr QEPersistTag kQETagRowsetColumns{1013, u"RowsetColumns"};
inline constexpr QEPersistTag kQETagColumnValues{1014, u"ColumnValues"};
inline constexpr QEPersistTag kQETagQueryInfos{1015, u"QueryInfos"};
inline constexpr QEPersistTag kQETagRequiredFields{1016, u"RequiredFields"};
inline constexpr QEPersistTag kQETagSortFields{1017, u"SortFields"};
inline constexpr QEPersistTag kQETagGroupFields{1018, u"GroupFields"};
inline constexpr QEPersistTag kQETagDetailFields{1019, u"DetailFields"};
inline constexpr QEPersistTag kQETagRangeInfoNodes{1020, u"RangeInfoNodes"};
inline constexpr QEPersistTag kQETagParameterValues{1021, u"ParameterValues"};
inline constexpr QEPersistTag kQETagConnectionParameters{1022, u"ConnectionParameters"};
// Stands before the other holder of 1023 in the table too, so a front-to-back search by id stops
// at this one.
inline constexpr QEPersistTag kQETagParentChildQUIDMapping{1023, u"ParentChildQUIDMapping"};
// Only the name tells this tag from the one before it.
inline constexpr QEPersistTag kQETagTopNInfos{1023, u"TopNInfos"};

// Every tag above, in the order of their ids.
inline constexpr const QEPersistTag* kQEPersistTags[] = {
    &kQETagSession,
    &kQETagConnection,
    &kQETagTable,
    &kQETagDatabaseField,
    &kQETagExpressionField,
    &kQETagSummaryField,
    &kQETagParameter,
    &kQETagIndex,
    &kQETagProperty,
    &kQETagLink,
    &kQETagValue,
    &kQETagSingleValue,
    &kQETagRangeValue,
    &kQETagMultipleValues,
    &kQETagDefaultValue,
    &kQETagRowset,
    &kQETagRowsetInfo,
    &kQETagRowsetColumn,
    &kQETagRowsetData,
    &kQETagRow,
    &kQETagRowsetDataEnd,
    &kQETagQueryInfo,
    &kQETagSortField,
    &kQETagRangeInfoNode,
    &kQETagParameterValue,
    &kQETagRangeInfo,
    &kQETagGroupRangeInfo,
    &kQETagQueryOptions,
    &kQETagQueryModifications,
    &kQETagSessionEnd,
    &kQETagOmnivarConnection,
    &kQETagTopNInfo,
    &kQETagDefaultValueDesc,
    &kQETagConnections,
    &kQETagProperties,
    &kQETagLogonProperties,
    &kQETagTables,
    &kQETagQualifiers,
    &kQETagFields,
    &kQETagParameters,
    &kQETagIndexes,
    &kQETagExpressionFields,
    &kQETagSummaryFields,
    &kQETagValues,
    &kQETagLinks,
    &kQETagRowsetColumns,
    &kQETagColumnValues,
    &kQETagQueryInfos,
    &kQETagRequiredFields,
    &kQETagSortFields,
    &kQETagGroupFields,
    &kQETagDetailFields,
    &kQETagRangeInfoNodes,
    &kQETagParameterValues,
    &kQETagConnectionParameters,
    &kQETagParentChildQUIDMapping,
    &kQETagTopNInfos,
};
// Comes to 57: 33 record tags and 24 collection tags, one more than there are distinct ids. It is
// a number of entries, not the highest id. Record id n stands at index n - 1 and collection id n
// at n - 968, so 1001 is at index 33; the last entry, at 56, is the exception. A new tag is
// counted only once its address is in the table.
inline constexpr size_t kQEPersistTagCount = sizeof(kQEPersistTags) / sizeof(kQEPersistTags[0]);

#endif
