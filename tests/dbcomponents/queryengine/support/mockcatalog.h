// gmock classes over the catalog interfaces that engine code reads through their COM faces:
// connections, tables, fields, expression fields, parameters, properties, explorer nodes and
// foreign keys.
// Each is a ComFake (a real reference count; create it with new and hold it in a CComPtr), and
// textOf() makes a BSTR getter answer a fixed text.
#ifndef ZX_TESTS_MOCKCATALOG_H
#define ZX_TESTS_MOCKCATALOG_H

#include "comfake.h"
#include "iqeconnection.h"
#include "iqeexplorernode.h"
#include "iqeexpressionfield.h"
#include "iqeforeignkeyinfo.h"
#include "iqeparameter.h"
#include "iqeproperty.h"
#include "iqetable.h"

#include "win/oleauto.h"

#include <gmock/gmock.h>

namespace zxtest {

// An action for a BSTR getter: a new BSTR of the text, S_OK.
inline auto textOf(const char16_t* text) {
    // The lambda keeps the pointer, not a copy of the text, so the text must outlive the mock that
    // holds the action. A u"..." literal does; the c_str() of a temporary string does not.
    return [text](BSTR* out) {
        *out = SysAllocString(text);
        // A fresh BSTR is made at each call because the caller owns what a BSTR getter gives and
        // frees it; one shared BSTR would be freed twice by two reads. The copy ends at the first
        // null character, and a null text gives a null BSTR, still with S_OK.
        return S_OK;
    };
}

// The methods of IQEField, over any interface derived from it.
template <class I, class... Bases>
class MockFieldOf : public ComFake<I, Bases...> {
public:
    // A method with no action set returns gmock's default for an integer type, 0, which is S_OK,
    // and leaves the out parameter untouched. Code under test then sees a success with whatever
    // its variable held before, so a getter whose failure matters needs an explicit Return of an
    // error. This differs from the inherited IDispatch methods and get_Session, which answer
    // E_NOTIMPL.
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Description, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_IsConstant, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_DataType, (QEValueTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_FieldSize, (LONG*), (override));
    MOCK_METHOD(HRESULT, get_FieldKind, (QEFieldKindEnum*), (override));
    MOCK_METHOD(HRESULT, get_FullName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Attributes, (LONG*), (override));
    MOCK_METHOD(HRESULT, get_Precision, (LONG*), (override));
    MOCK_METHOD(HRESULT, get_Id, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_CanBeProcessedOnServer, (VARIANT_BOOL*), (override));
    // Nothing links a setter to its getter: a value put here is not what
    // get_CanBeProcessedOnServer answers later. A test that needs the round trip has to store the
    // value in an action of its own.
    MOCK_METHOD(HRESULT, put_CanBeProcessedOnServer, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, put_Description, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_FieldLineage, (ULONG*), (override));
    // The reserved slots belong to the interface and are pure like the others, so the mock stays
    // abstract unless they are overridden too. Their order here is free, as the interface's own
    // declaration fixes the vtable order.
    MOCK_METHOD(HRESULT, reserved3, (), (override));
    MOCK_METHOD(HRESULT, reserved2, (), (override));
    MOCK_METHOD(HRESULT, reserved1, (), (override));
};

class MockField : public MockFieldOf<IQEField> {};

// IQEField is named a second time for QueryInterface: it compares the asked IID only with those of
// IUnknown, I, the listed bases, IDispatch and IQEBase. Without it a query for IQEField would give
// E_NOINTERFACE, although the object derives from it.
class MockExpressionField : public MockFieldOf<IQEExpressionField, IQEField> {
public:
    // An interface pointer handed out needs an AddRef in the action, since the caller releases it.
    // With SetArgPointee on a raw pointer, a mock held by one CComPtr has the count 1, the
    // caller's Release takes it to 0, and the mock deletes itself while the test still points at
    // it.
    MOCK_METHOD(HRESULT, get_Connection, (IQEConnection**), (override));
    MOCK_METHOD(HRESULT, get_Tables, (IQETables**), (override));
    MOCK_METHOD(HRESULT, get_ExpressionText, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_IsParsed, (VARIANT_BOOL*), (override));
    // Parse and get_IsParsed are independent here: a call of Parse changes no answer, so a test
    // that models parsing has to change the getters' answers itself, for example from an action on
    // Parse.
    MOCK_METHOD(HRESULT, Parse, (), (override));
};

// As with the expression field, IQEField is listed so that code holding the parameter as another
// interface can query it for the field's face and reach the field methods mocked in MockFieldOf.
class MockParameter : public MockFieldOf<IQEParameter, IQEField> {
public:
    // The lower-case "table", like "direction" and "promptingTime" below, is the interface's
    // spelling. With override, a corrected capital would fail to compile instead of adding an
    // unrelated method.
    MOCK_METHOD(HRESULT, get_table, (IQETable**), (override));
    MOCK_METHOD(HRESULT, get_direction, (QEParameterDirectionEnum*), (override));
    MOCK_METHOD(HRESULT, get_GroupNumber, (USHORT*), (override));
    MOCK_METHOD(HRESULT, get_promptingTime, (QEParameterPromptingTimeEnum*), (override));
    MOCK_METHOD(HRESULT, get_IsNullable, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_AllowsMultipleValues, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_AllowsRanges, (VARIANT_BOOL*), (override));
    // This is a different method from get_AllowDiscreteValues below, which has a setter as well.
    // An action set on one leaves the other at its default, so a test must script the one the code
    // under test reads.
    MOCK_METHOD(HRESULT, get_AllowsDiscreteValues, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsPartOfGroup, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsMutuallyExclusiveGroup, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsRadioButton, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsCheckBox, (VARIANT_BOOL*), (override));
    // The caller clears the VARIANT it gets, so an action giving a string or an array must make a
    // new copy for each call. Assigning the same VARIANT twice would leave the second reader with
    // freed content.
    MOCK_METHOD(HRESULT, get_DefaultValue, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, Update, (IQEParameter*, VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_DefaultValueDescriptions, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_DefaultValueDescriptions, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_MinimumValue, (VARIANT*), (override));
    // The VARIANT arrives by value, but a BSTR or array in it still belongs to the caller. An
    // action that keeps the value past the call has to copy it with VariantCopy, not by plain
    // assignment.
    MOCK_METHOD(HRESULT, put_MinimumValue, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_MaximumValue, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_MaximumValue, (VARIANT), (override));
    MOCK_METHOD(HRESULT, put_promptingTime, (QEParameterPromptingTimeEnum), (override));
    MOCK_METHOD(HRESULT, get_AllowDiscreteValues, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_AllowDiscreteValues, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_AllowCustomCurrentValues, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_AllowCustomCurrentValues, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_EditMask, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_EditMask, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_DefaultValueSortOrder, (QEParameterSortOrderEnum*), (override));
    MOCK_METHOD(HRESULT, put_DefaultValueSortOrder, (QEParameterSortOrderEnum), (override));
    MOCK_METHOD(HRESULT, get_DefaultValueSortMethod, (QEParameterSortMethodEnum*), (override));
    MOCK_METHOD(HRESULT, put_DefaultValueSortMethod, (QEParameterSortMethodEnum), (override));
    MOCK_METHOD(HRESULT, get_DefaultValueDisplayType, (QEParameterDefaultValueDisplayTypeEnum*),
                (override));
    MOCK_METHOD(HRESULT, put_DefaultValueDisplayType, (QEParameterDefaultValueDisplayTypeEnum),
                (override));
    MOCK_METHOD(HRESULT, get_PromptGroupReference, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupReference, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_PromptGroupConstraintName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupConstraintName, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_PromptGroupConstraintDescription, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupConstraintDescription, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_PromptGroupConstraintMandatory, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupConstraintMandatory, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_PromptGroupConstraintStartingLevel, (LONG*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupConstraintStartingLevel, (LONG), (override));
    MOCK_METHOD(HRESULT, get_PromptGroupConstraintFinishingLevel, (LONG*), (override));
    MOCK_METHOD(HRESULT, put_PromptGroupConstraintFinishingLevel, (LONG), (override));
};

// Only IQEConnection is named, so a query for a connection-point container gives E_NOINTERFACE:
// event sinks cannot be advised on this mock as they can on a real connection.
class MockConnection : public ComFake<IQEConnection> {
public:
    MOCK_METHOD(HRESULT, Open, (QEOpenConnectionOptionEnum), (override));
    MOCK_METHOD(HRESULT, Close, (), (override));
    MOCK_METHOD(HRESULT, Cancel, (), (override));
    // Open and Close do not move this state. A test of code that checks the state around an Open
    // scripts both, for example with an action on Open that changes what this getter answers.
    MOCK_METHOD(HRESULT, get_State, (QEConnectionStateEnum*), (override));
    MOCK_METHOD(HRESULT, OpenUsedChildren, (IQEConnections*, QEOpenConnectionOptionEnum),
                (override));
    MOCK_METHOD(HRESULT, get_Hidden, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_Hidden, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_CurrentDirectory, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_CurrentDirectory, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_ChildConnections, (IQEConnections**), (override));
    // Separate from get_ChildConnections: an expectation on one is not met by a call of the other,
    // which lets a test tell which of the two the code used.
    MOCK_METHOD(HRESULT, get_ChildConnectionsNoLoad, (IQEConnections**), (override));
    MOCK_METHOD(HRESULT, get_ConnectionsUsed, (IQEQueryInfo*, IQEConnections**), (override));
    // The first argument goes in and the second comes out, so the result is set through argument
    // 1, as in get_UsedFieldsInFilters.
    MOCK_METHOD(HRESULT, get_HiddenFields, (IQEFields*, IQEFields**), (override));
    MOCK_METHOD(HRESULT, get_UsedFieldsInFilters, (IQEFields*, IQEFields**), (override));
    MOCK_METHOD(HRESULT, get_NativeConnectionPtr, (IUnknown**), (override));
    MOCK_METHOD(HRESULT, get_DatabaseDLL, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_DatabaseDLL, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_DatabaseType, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_ServerName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_LogonProperties, (IQEProperties**), (override));
    MOCK_METHOD(HRESULT, get_ConnectionString, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_ConnectionString, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_BinaryLogonData, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_BinaryLogonData, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_LogonUIProperties, (IQEProperties**), (override));
    MOCK_METHOD(HRESULT, HandleDbLogonUIRequest, (VARIANT, BSTR, IQEProperties*, IQEProperties**),
                (override));
    // textOf() makes an action of one BSTR* and does not fit this two-argument method directly;
    // WithArg<1>(textOf(u"...")) passes it only the out parameter. Also, a BSTR given as the
    // expected first argument is compared by address, so matching by content needs a matcher that
    // reads the text.
    MOCK_METHOD(HRESULT, get_Password, (BSTR, BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Properties, (IQEProperties**), (override));
    MOCK_METHOD(HRESULT, get_ConnectionParameters, (IQEParameters**), (override));
    MOCK_METHOD(HRESULT, ResyncConnectionParameters, (QEChangeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, SetConnectionParameterValues, (IQEParameterValues*), (override));
    // Of the eleven arguments the made parameter is the last, so an action reaches it as argument
    // 10, counting from 0.
    MOCK_METHOD(HRESULT, MakeConnectionParameter,
                (BSTR, BSTR, QEParameterDirectionEnum, QEValueTypeEnum, LONG, LONG, VARIANT_BOOL,
                 VARIANT_BOOL, VARIANT_BOOL, VARIANT, IQEParameter**),
                (override));
    MOCK_METHOD(HRESULT, get_UsedConnectionParameters, (LONG, IQEFields*, IQEParameters**),
                (override));
    MOCK_METHOD(HRESULT, MatchesConnection,
                (IQEConnection*, QEMatchConnectionOptionEnum, VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_PropertiesForQuery, (IQEQueryInfo*, IQEProperties**), (override));
    MOCK_METHOD(HRESULT, SetProperties, (IKZXConnectionInfo*), (override));
    MOCK_METHOD(HRESULT, CheckForChanges, (IQEFields*, VARIANT_BOOL*), (override));
    // There are two results, and an action that sets only argument 0 leaves the second as the
    // caller had it, though the call succeeds.
    MOCK_METHOD(HRESULT, CheckDataSourceAvailability,
                (QEDataSourceAvailabilityEnum*, QEDataSourceAvailabilityEnum*), (override));
    MOCK_METHOD(HRESULT, get_Tables, (IQETables**), (override));
    MOCK_METHOD(HRESULT, MakeTable,
                (BSTR, BSTR, BSTR, BSTR, QETableTypeEnum, VARIANT_BOOL, IQETable**), (override));
    // The built name is the fourth argument, so textOf() needs WithArg<3> here.
    MOCK_METHOD(HRESULT, BuildFullyQualifiedTableName, (BSTR, BSTR, BSTR, BSTR*), (override));
    MOCK_METHOD(HRESULT, Resync, (QEChangeTypeEnum*, QEChangeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, CreateExpressionField,
                (BSTR, BSTR, QEValueTypeEnum, LONG, LONG, LONG, IQEExpressionField**), (override));
    MOCK_METHOD(HRESULT, get_ExpressionFields, (IQEFields**), (override));
    MOCK_METHOD(HRESULT, GetForeignKeyInfo, (VARIANT, VARIANT, IQEForeignKeyInfoItems**),
                (override));
    MOCK_METHOD(HRESULT, get_ServerFunctionCategories,
                (VARIANT_BOOL, VARIANT_BOOL, IQEServerFunctionCategories**), (override));
    MOCK_METHOD(HRESULT, OpenRowset, (VARIANT, QEOpenRowsetOptionEnum, VARIANT, IQERowset**),
                (override));
    MOCK_METHOD(HRESULT, OpenRowsetWithBindingInfo,
                (VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum, VARIANT, IQERowset**), (override));
    // The extra VARIANT_BOOL stands before the rowset, which moves the out parameter from argument
    // 5 in OpenRowsetWithBindingInfo to argument 6. An action written for one does not carry over
    // to the other by index.
    MOCK_METHOD(HRESULT, OpenRowsetWithBindingInfoEx,
                (VARIANT, BSTR, VARIANT, QEOpenRowsetOptionEnum, VARIANT, VARIANT_BOOL,
                 IQERowset**),
                (override));
};

// A mock checks its expectations in its destructor, which runs when the last reference goes. A
// leaked reference therefore delays that check past the test, and gmock reports the object as
// leaked at exit.
class MockTable : public ComFake<IQETable> {
public:
    // An action that holds a CComPtr to the connection keeps a reference as long as this mock
    // lives. If the connection's own actions hold this table in the same way, neither count
    // reaches 0 and neither mock is destroyed; one direction has to use a raw pointer, with an
    // AddRef at each call.
    MOCK_METHOD(HRESULT, get_Connection, (IQEConnection**), (override));
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_QualifiedName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_NQualifiers, (LONG*), (override));
    // The index comes first, so use WithArg<1>(textOf(u"...")) for the text, with one expectation
    // per index. The number of them is not derived: get_NQualifiers must be scripted to agree.
    MOCK_METHOD(HRESULT, get_NthQualifier, (LONG, BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Description, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Alias, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_Alias, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_Type, (QETableTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_Fields, (IQEFields**), (override));
    MOCK_METHOD(HRESULT, get_Parameters, (IQEParameters**), (override));
    MOCK_METHOD(HRESULT, get_Indexes, (IQEIndexes**), (override));
    // Unlike the connection's Resync, this one takes parameter values first and has four results,
    // in arguments 1 to 4. ResyncEx below keeps these positions and adds its option at the end,
    // but is a separate method with its own expectations.
    MOCK_METHOD(HRESULT, Resync,
                (IQEParameterValues*, QEChangeTypeEnum*, QEChangeTypeEnum*, QEChangeTypeEnum*,
                 QEChangeTypeEnum*),
                (override));
    MOCK_METHOD(HRESULT, get_IsFlat, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsLinkable, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_Rowset, (VARIANT, IQERowset**), (override));
    MOCK_METHOD(HRESULT, MakeCopy, (IQETable**), (override));
    MOCK_METHOD(HRESULT, MakeField,
                (BSTR, BSTR, QEValueTypeEnum, QEFieldKindEnum, LONG, LONG, IQEField**), (override));
    MOCK_METHOD(HRESULT, MakeParameter,
                (BSTR, BSTR, QEParameterDirectionEnum, QEValueTypeEnum, LONG, LONG, VARIANT_BOOL,
                 VARIANT_BOOL, VARIANT_BOOL, VARIANT, IQEParameter**),
                (override));
    MOCK_METHOD(HRESULT, get_RowsetCommandText, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_RowsetCommandText, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_ExternalIndexes, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_ExternalIndexes, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_MaintainPre9Behaviour, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_MaintainPre9Behaviour, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, ResyncParameters, (QEChangeTypeEnum*, QEChangeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_OverriddenQualifiedTableName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_OverriddenQualifiedTableName, (BSTR), (override));
    // One more BSTR than MakeField has, which moves the made field from argument 6 to argument 7.
    MOCK_METHOD(HRESULT, MakeFieldWithId,
                (BSTR, BSTR, BSTR, QEValueTypeEnum, QEFieldKindEnum, LONG, LONG, IQEField**),
                (override));
    MOCK_METHOD(HRESULT, get_TableId, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_FileName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_FileName, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_BinaryData, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_BinaryData, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_CurrentFields, (IQEFields**), (override));
    MOCK_METHOD(HRESULT, ResyncEx,
                (IQEParameterValues*, QEChangeTypeEnum*, QEChangeTypeEnum*, QEChangeTypeEnum*,
                 QEChangeTypeEnum*, QEResyncOptionEnum),
                (override));
    MOCK_METHOD(HRESULT, get_RowsetWithBindingInfo, (VARIANT, VARIANT, IQERowset**), (override));
    MOCK_METHOD(HRESULT, ChangeConnection, (IQEConnection*), (override));
    MOCK_METHOD(HRESULT, get_ChildTables, (IQETables**), (override));
    MOCK_METHOD(HRESULT, get_Properties, (IQEProperties**), (override));
    MOCK_METHOD(HRESULT, UpdateFields, (IQEFields*, QEChangeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_RowsetWithBindingInfoEx, (VARIANT, VARIANT, VARIANT_BOOL, IQERowset**),
                (override));
};

// The mock stores no name or value: code that creates a property, fills it and reads it back needs
// the getters scripted, or gets S_OK with nothing written.
class MockProperty : public ComFake<IQEProperty> {
public:
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_LocalizedName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Description, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_Name, (BSTR), (override));
    MOCK_METHOD(HRESULT, put_LocalizedName, (BSTR), (override));
    MOCK_METHOD(HRESULT, put_Description, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_Value, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_Value, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_DataType, (QEValueTypeEnum*), (override));
    MOCK_METHOD(HRESULT, put_DataType, (QEValueTypeEnum), (override));
    MOCK_METHOD(HRESULT, get_Attributes, (LONG*), (override));
    MOCK_METHOD(HRESULT, put_Attributes, (LONG), (override));
    // Left unscripted, this gives S_OK and leaves the caller's pointer as it was, usually null.
    // Code that looks only at the HRESULT would then use a null collection.
    MOCK_METHOD(HRESULT, get_ChildProperties, (IQEProperties**), (override));
};

class MockExplorerNode : public ComFake<IQEExplorerNode> {
public:
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Description, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Type, (QEExplorerNodeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_DatabaseDLL, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Connection, (IQEConnection**), (override));
    MOCK_METHOD(HRESULT, get_table, (IQETable**), (override));
    // An expected flag has to be VARIANT_TRUE, which is -1. A plain true becomes 1 in the
    // comparison, and 1 does not match -1.
    MOCK_METHOD(HRESULT, get_ChildNodes, (VARIANT_BOOL, IQEExplorerNodes**), (override));
    MOCK_METHOD(HRESULT, RefreshChildNodes, (), (override));
};

class MockForeignKeyInfo : public ComFake<IQEForeignKeyInfo> {
public:
    MOCK_METHOD(HRESULT, get_PrimaryKeyName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_ForeignKeyName, (BSTR*), (override));
    // The two tables and their field collections are scripted one by one, and nothing checks that
    // they agree; a test keeps the fields of both sides matched in number and order itself.
    MOCK_METHOD(HRESULT, get_PrimaryKeyTable, (IQETable**), (override));
    MOCK_METHOD(HRESULT, get_ForeignKeyTable, (IQETable**), (override));
    MOCK_METHOD(HRESULT, get_PrimaryKeyFields, (IQEFields**), (override));
    MOCK_METHOD(HRESULT, get_ForeignKeyFields, (IQEFields**), (override));
    // Without an action the caller's enum variable keeps its earlier value, so a test that depends
    // on the join type or the link operator sets both explicitly.
    MOCK_METHOD(HRESULT, get_JoinType, (QEJoinTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_LinkOperator, (QELinkOperatorEnum*), (override));
};

} // namespace zxtest

#endif
