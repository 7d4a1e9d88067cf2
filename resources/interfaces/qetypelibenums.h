// The type library's enumerations that only the engine's interfaces use. Those whose numbers
// also travel to drivers live in zxdb_qeenums.h, which this header brings in.
#ifndef ZXQE_QETYPELIBENUMS_H
#define ZXQE_QETYPELIBENUMS_H

#include "zxdb_shared/zxdb_qeenums.h"

// Saved-data formats: one archive kind, and for the binary archive the layers around it.
enum QESaveFormatEnum {
    QESaveFormat_Default = 0,
    QESaveFormat_Tslv = 1,
    QESaveFormat_Xml = 2,
    QESaveFormat_CompressData = 0x10000,
    QESaveFormat_EncryptData = 0x20000,
    QESaveFormat_Base64Encode = 0x40000
};

// Save options: by default a table writes only its fields, parameters and indexes that other
// saved objects registered; with complete table information it writes all of them.
enum QESaveOptionEnum { QESave_Default = 0, QESave_CompleteTableInfo = 1 };

enum QEConnectionStateEnum {
    QEConnectionOpen = 0,
    QEConnectionClosed = 1,
    QEConnectionOpening = 2,
    QEConnectionOpenDesignOnly = 3
};

// Bits of the options of IQEConnection::Open.
enum QEOpenConnectionOptionEnum {
    QEOpenConnection_Default = 0,
    QEOpenConnection_Asynchronous = 1,
    QEOpenConnection_DesignOnly = 2,
    QEOpenConnection_InitializeOnly = 4
};

// The outcome an event reports.
enum QEEventStatusEnum {
    QEEventStatus_Ok = 0,
    QEEventStatus_Error = 1,
    QEEventStatus_Canceled = 2
};

enum QERowsetStateEnum { QERowsetOpen = 0, QERowsetClosed = 1, QERowsetOpening = 2 };

// The move a rowset's move events announce.
enum QEMoveTypeEnum {
    QEMoveFirst = 0,
    QEMoveNext = 1,
    QEMovePrevious = 2,
    QEMoveLast = 3,
    QEMoveToBookmark = 4
};

// How a parent in a rowset hierarchy combines the rows of its child rowsets.
enum QEChildLookupOrderEnum {
    QEChildLookup_AllCombinations = 1,
    QEChildLookup_AllAtOnce = 2,
    QEChildLookup_OneAtATime = 3,
    QEChildLookup_AllAtOnce_BackwardCompatible = 4
};

// Bits of what a rowset's XML export writes.
enum QERowsetXmlOptionEnum {
    QERowsetXml_IncludeSchema = 1,
    QERowsetXml_IncludeData = 2,
    QERowsetXml_IncludeRowNumbers = 4,
    QERowsetXml_IncludeChildRowsets = 8
};

// Bits of what saving a rowset writes: those of the XML export, and the export itself.
enum QEEncapsulateRowsetOptionEnum {
    QEEncapsulateRowset_IncludeSchema = 1,
    QEEncapsulateRowset_IncludeData = 2,
    QEEncapsulateRowset_IncludeRowNumbers = 4,
    QEEncapsulateRowset_IncludeChildRowsets = 8,
    QEEncapsulateRowset_DynamicXmlSchema = 16
};

// Bits of the options with which a rowset is opened.
enum QEOpenRowsetOptionEnum {
    QEOpenRowset_Default = 0,
    QEOpenRowset_Asynchronous = 1,
    QEOpenRowset_CreateHierarchical = 2,
    QEOpenRowset_CreateComposite = 4,
    QEOpenRowset_QueryInfoType = 8,
    QEOpenRowset_CommandTextType = 16,
    QEOpenRowset_AttachToRowsetType = 32,
    QEOpenRowset_ScrollableCursorRequired = 64,
    QEOpenRowset_BookmarksRequired = 128,
    QEOpenRowset_CaseSensitiveStringData = 256,
    QEOpenRowset_ForSchemaOnly = 512
};

// What a resynchronisation changed, as bits; MinimallyModified never comes with Modified.
enum QEChangeTypeEnum {
    QEChange_None = 0,
    QEChange_Added = 1,
    QEChange_Removed = 2,
    QEChange_Modified = 4,
    QEChange_Reordered = 8,
    QEChanged_MinimallyModified = 16
};

// Bits that leave parts of a table out of its resynchronisation.
enum QEResyncOptionEnum {
    QEResyncOptions_Default = 0,
    QEResyncOptions_SkipFields = 1,
    QEResyncOptions_SkipParameters = 2,
    QEResyncOptions_SkipIndexes = 4
};

enum QEDataSourceAvailabilityEnum {
    QEDataSourceAvailabilityUnknown = 0,
    QEDataSourceAvailable = 1,
    QEDataSourceNotAvailable = 2
};

enum QEExplorerNodeTypeEnum {
    QEExplorerNode_Root = 0,
    QEExplorerNode_CurrentConnections = 1,
    QEExplorerNode_DatabaseType = 2,
    QEExplorerNode_Connection = 3,
    QEExplorerNode_Qualifier = 4,
    QEExplorerNode_Table = 5
};

// When the user is asked for a parameter's value.
enum QEParameterPromptingTimeEnum {
    QEParameterSchemaFetchingPrompting = 0,
    QEParameterDataFetchingPrompting = 1,
    QEParameterExternalUsage = 2
};

// How the default values of a parameter are listed to the user.
enum QEParameterSortOrderEnum {
    QEParameterNoSort = 0,
    QEParameterAlphabeticalAscending = 1,
    QEParameterAlphabeticalDescending = 2,
    QEParameterNumericalAscending = 3,
    QEParameterNumericalDescending = 4
};

enum QEParameterSortMethodEnum {
    QEParameterSortBasedOnValue = 0,
    QEParameterSortBasedOnDescription = 1
};

enum QEParameterDefaultValueDisplayTypeEnum {
    QEParameterDescriptionOnly = 0,
    QEParameterDescriptionAndValue = 1
};

// Which side of a link must always find a partner row.
enum QETableJoinEnforcedEnum {
    QETableJoinEnforcedNotEnforced = 1,
    QETableJoinEnforcedFrom = 2,
    QETableJoinEnforcedTo = 4,
    QETableJoinEnforcedBoth = 8
};

// What one side of a link node holds.
enum QELinkOperandTypeEnum {
    QELinkSubtreeOperand = 0,
    QELinkFieldOperand = 1,
    QELinkLiteralOperand = 2,
    QELinkUnknownOperand = 3
};

#endif
