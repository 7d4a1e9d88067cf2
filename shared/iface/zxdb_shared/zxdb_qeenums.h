/* The engine's enumerations whose numbers travel in driver records and arguments. They are the
   type library's enumerations too: the engine's interface headers include this header instead
   of declaring them again, so each number is written down once. Record fields keep them in
   32-bit words (uint32_t), never in the enum types, whose size C leaves open. */
#ifndef ZXDB_SHARED_ZXDB_QEENUMS_H
#define ZXDB_SHARED_ZXDB_QEENUMS_H

/* Value types. 12 is not a member; 255 means unspecified and is the default everywhere. */
typedef enum QEValueTypeEnum {
    QEInt8sValue = 0,
    QEInt8uValue = 1,
    QEInt16sValue = 2,
    QEInt16uValue = 3,
    QEInt32sValue = 4,
    QEInt32uValue = 5,
    QENumberValue = 6,
    QECurrencyValue = 7,
    QEBooleanValue = 8,
    QEDateValue = 9,
    QETimeValue = 10,
    QEStringValue = 11,
    QEMemoValue = 13,
    QEBlobValue = 14,
    QEDatetimeValue = 15,
    QEDecimalValue = 16,
    QEInt64sValue = 17,
    QEInt64uValue = 18,
    QEPointerValue = 100,
    QEInterfacePtrValue = 101,
    QESameAsInputValue = 250,
    QEUnknownValue = 255
} QEValueTypeEnum;

typedef enum QEFieldKindEnum {
    QEFieldKind_Unknown = 0,
    QEFieldKind_Database = 1,
    QEFieldKind_Expression = 2,
    QEFieldKind_SummaryField = 3,
    QEFieldKind_Parameter = 4
} QEFieldKindEnum;

/* Table types 1 to 7; 0 is unknown. */
typedef enum QETableTypeEnum {
    QETableType_BaseTable = 1,
    QETableType_View = 2,
    QETableType_SystemTable = 3,
    QETableType_Synonym = 4,
    QETableType_StoredProc = 5,
    QETableType_Alias = 6,
    QETableType_RowsetTable = 7
} QETableTypeEnum;

/* Join types are bits, so that a capability can announce a set of them. */
typedef enum QEJoinTypeEnum {
    QEUnknownJoin = 0,
    QEInnerJoin = 1,
    QELeftOuterJoin = 2,
    QERightOuterJoin = 4,
    QEFullOuterJoin = 8,
    QEUnionJoin = 16,
    QECrossJoin = 32,
    QEParallelJoin = 64,
    QESeriesJoin = 128,
    QEProductJoin = 256,
    QETableRelationJoin = 512
} QEJoinTypeEnum;

/* Link operators of join conditions, bits as the join types. */
typedef enum QELinkOperatorEnum {
    QEAndLink = 1,
    QEOrLink = 2,
    QEEqualLink = 4,
    QENotEqualLink = 8,
    QELessThanLink = 16,
    QELessThanOrEqualLink = 32,
    QEGreaterThanLink = 64,
    QEGreaterThanOrEqualLink = 128,
    QEPlusLink = 256,
    QEMinusLink = 512,
    QEMultiplyLink = 1024,
    QEDivideLink = 2048,
    QEUnknownLink = 4096
} QELinkOperatorEnum;

/* Selection operators: each even value negates the odd value below it. */
typedef enum QERangeOperatorEnum {
    QESelectIfEqual = 1,
    QESelectIfNotEqual = 2,
    QESelectIfLessThan = 3,
    QESelectIfNotLessThan = 4,
    QESelectIfGreaterThan = 5,
    QESelectIfNotGreaterThan = 6,
    QESelectIfLike = 7,
    QESelectIfNotLike = 8,
    QESelectIfStartWith = 9,
    QESelectIfNotStartWith = 10,
    QESelectIfIsNull = 11,
    QESelectIfNotIsNull = 12
} QERangeOperatorEnum;

/* Kinds of selection nodes; a driver selection node may also have kind 5 (no content). */
typedef enum QERangeNodeTypeEnum {
    QERange_UnspecifiedNode = 0,
    QERange_AndNode = 1,
    QERange_OrNode = 2,
    QERange_FieldRangeNode = 3
} QERangeNodeTypeEnum;

/* Parameter directions 1 to 5; 0 is unspecified. */
typedef enum QEParameterDirectionEnum {
    QEInputParameter = 1,
    QEOutputParameter = 2,
    QEInputOutputParameter = 3,
    QEReturnValueParameter = 4,
    QEReturnColumnParameter = 5
} QEParameterDirectionEnum;

/* Property attribute bits. */
typedef enum QEPropertyAttributeEnum {
    QEPropAttribute_Default = 0,
    QEPropAttribute_ReadOnlyValue = 1,
    QEPropAttribute_ReadOnlyMembers = 2,
    QEPropAttribute_DoNotPersist = 4,
    QEPropAttribute_Password = 8,
    QEPropAttribute_SystemProperty = 16,
    QEPropAttribute_MandatoryValue = 32,
    QEPropAttribute_InternalProperty = 64
} QEPropertyAttributeEnum;

typedef enum QESummaryOpTypeEnum {
    QESummaryOp_None = 0,
    QESummaryOp_Sum = 1,
    QESummaryOp_Average = 2,
    QESummaryOp_Max = 3,
    QESummaryOp_Min = 4,
    QESummaryOp_Count = 5,
    QESummaryOp_DistinctCount = 6,
    QESummaryOp_StandardDev = 7,
    QESummaryOp_PopStandardDev = 8,
    QESummaryOp_Variance = 9,
    QESummaryOp_PopVariance = 10
} QESummaryOpTypeEnum;

/* Attribute bits of a server function. */
typedef enum QEServerFunctionAttributeEnum {
    QEServerFn_Default = 0,
    QEServerFn_HasKeyword = 1,
    QEServerFn_IsFromOdbc = 2,
    QEServerFn_NoParentheses = 4,
    QEServerFn_InfiniteParams = 8,
    QEServerFn_Overloaded = 16
} QEServerFunctionAttributeEnum;

/* Bits of the option word of the logon-match options. */
typedef enum QEMatchConnectionOptionEnum {
    QEMatchConnection_Default = 0,
    QEMatchConnection_MatchAuthentication = 1
} QEMatchConnectionOptionEnum;

/* The session's "Runtime Location", handed to the driver at initialisation. */
typedef enum QERuntimeLocationEnum {
    QERuntimeLocation_Unknown = 0,
    QERuntimeLocation_Client = 1,
    QERuntimeLocation_Server = 2
} QERuntimeLocationEnum;

#endif
