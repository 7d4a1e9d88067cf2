// gmock classes over the element interfaces of the query and server-function collections:
// links, range nodes, TopN settings, sort fields, indexes, parameter values, rowset columns,
// server-function categories, functions, arguments and type-mapping entries. Each is a
// ComFake: create it with new and hold it in a CComPtr.
#ifndef ZX_TESTS_MOCKQUERYITEMS_H
#define ZX_TESTS_MOCKQUERYITEMS_H

#include "comfake.h"
#include "iqeindex.h"
#include "iqelink.h"
#include "iqeparametervalue.h"
#include "iqerangeinfonode.h"
#include "iqerowsetcolumn.h"
#include "iqeserverfunction.h"
#include "iqeserverfunctionargument.h"
#include "iqeserverfunctioncategory.h"
#include "iqesortfield.h"
#include "iqetopninfo.h"
#include "iqetypemappingitem.h"

#include <gmock/gmock.h>

namespace zxtest {

// Lets a test script the element objects of a query through gmock: the accessors and methods are
// mocks whose behaviour comes from ON_CALL or EXPECT_CALL. The classes hold no state of their own,
// so a value given to a put_ method comes back from the matching get_ only if the test's actions
// connect the two. A call without an action returns gmock's default of 0, which is S_OK, and
// leaves the out parameter untouched; a getter whose result matters needs an action that writes
// through the pointer. The override marks tie each mock to its interface, so a signature changed
// there stops the compile here.
class MockLink : public ComFake<IQELink> {
public:
    // By COM's rules the caller releases the interface it receives, so an action must AddRef what
    // it writes, for example with CComPtr::CopyTo. Without that, the object is released once too
    // often.
    MOCK_METHOD(HRESULT, get_FromField, (IQEField**), (override));
    MOCK_METHOD(HRESULT, put_FromField, (IQEField*), (override));
    MOCK_METHOD(HRESULT, get_ToField, (IQEField**), (override));
    MOCK_METHOD(HRESULT, put_ToField, (IQEField*), (override));
    MOCK_METHOD(HRESULT, get_LinkOperator, (QELinkOperatorEnum*), (override));
    MOCK_METHOD(HRESULT, put_LinkOperator, (QELinkOperatorEnum), (override));
    MOCK_METHOD(HRESULT, get_JoinType, (QEJoinTypeEnum*), (override));
    MOCK_METHOD(HRESULT, put_JoinType, (QEJoinTypeEnum), (override));
    MOCK_METHOD(HRESULT, get_EnforceJoin, (QETableJoinEnforcedEnum*), (override));
    MOCK_METHOD(HRESULT, put_EnforceJoin, (QETableJoinEnforcedEnum), (override));
};

// Trees are built by scripting get_ChildNodes on the group nodes. The plan runner's local test
// reads get_NodeType first, then the children of an And or Or node, or the field, value and
// operator of a field range node.
class MockRangeInfoNode : public ComFake<IQERangeInfoNode> {
public:
    MOCK_METHOD(HRESULT, get_NodeType, (QERangeNodeTypeEnum*), (override));
    MOCK_METHOD(HRESULT, put_NodeType, (QERangeNodeTypeEnum), (override));
    MOCK_METHOD(HRESULT, get_Field, (IQEField**), (override));
    MOCK_METHOD(HRESULT, put_Field, (IQEField*), (override));
    MOCK_METHOD(HRESULT, get_Operator, (QERangeOperatorEnum*), (override));
    MOCK_METHOD(HRESULT, put_Operator, (QERangeOperatorEnum), (override));
    MOCK_METHOD(HRESULT, get_Value, (VARIANT*), (override));
    // The VARIANT arrives by value as a shallow copy whose string, array or object still belongs
    // to the caller. An action that keeps it past the call must use VariantCopy.
    MOCK_METHOD(HRESULT, put_Value, (VARIANT), (override));
    MOCK_METHOD(HRESULT, get_ChildNodes, (IQERangeInfoNodes**), (override));
    MOCK_METHOD(HRESULT, AppendANDedCriteria, (IQERangeInfoNode*), (override));
    MOCK_METHOD(HRESULT, AppendORedCriteria, (IQERangeInfoNode*), (override));
};

class MockTopNInfo : public ComFake<IQETopNInfo> {
public:
    MOCK_METHOD(HRESULT, get_GroupField, (IQEField**), (override));
    MOCK_METHOD(HRESULT, put_GroupField, (IQEField*), (override));
    MOCK_METHOD(HRESULT, get_SummaryField, (IQESummaryField**), (override));
    MOCK_METHOD(HRESULT, put_SummaryField, (IQESummaryField*), (override));
    // True is VARIANT_TRUE, which is -1; an action that writes 1 fails a comparison with
    // VARIANT_TRUE.
    MOCK_METHOD(HRESULT, get_DoTopN, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_DoTopN, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_NumberToDo, (LONG*), (override));
    MOCK_METHOD(HRESULT, put_NumberToDo, (LONG), (override));
    MOCK_METHOD(HRESULT, get_IncludeTies, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_IncludeTies, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_IncludeOthers, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_IncludeOthers, (VARIANT_BOOL), (override));
};

class MockSortField : public ComFake<IQESortField> {
public:
    MOCK_METHOD(HRESULT, get_Field, (IQEField**), (override));
    MOCK_METHOD(HRESULT, put_Field, (IQEField*), (override));
    MOCK_METHOD(HRESULT, get_Ascending, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_Ascending, (VARIANT_BOOL), (override));
};

// There are no put_ methods here, so the getters' actions are the only source of the index's
// content.
class MockIndex : public ComFake<IQEIndex> {
public:
    MOCK_METHOD(HRESULT, get_table, (IQETable**), (override));
    // The caller frees the string, so each call needs its own SysAllocString. One BSTR handed out
    // by a repeated action would be freed twice after two calls.
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_Fields, (IQEFields**), (override));
    MOCK_METHOD(HRESULT, get_IsPrimaryKey, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_HasUniqueValues, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, Update, (IQEIndex*, VARIANT_BOOL*), (override));
};

class MockParameterValue : public ComFake<IQEParameterValue> {
public:
    MOCK_METHOD(HRESULT, get_Parameter, (IQEParameter**), (override));
    MOCK_METHOD(HRESULT, put_Parameter, (IQEParameter*), (override));
    MOCK_METHOD(HRESULT, get_Value, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, put_Value, (VARIANT), (override));
};

// The null flag and the value are scripted separately; a test of a null column has to make both
// agree.
class MockRowsetColumn : public ComFake<IQERowsetColumn> {
public:
    MOCK_METHOD(HRESULT, get_Rowset, (IQERowset**), (override));
    MOCK_METHOD(HRESULT, get_Field, (IQEField**), (override));
    MOCK_METHOD(HRESULT, get_Value, (VARIANT*), (override));
    MOCK_METHOD(HRESULT, get_UsingClientBindingInfo, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, get_IsCurrentValueNull, (VARIANT_BOOL*), (override));
};

class MockServerFunctionCategory : public ComFake<IQEServerFunctionCategory> {
public:
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_ServerFunctions, (IQEServerFunctions**), (override));
};

// The category name is independent of the get_Name of any MockServerFunctionCategory that lists
// this function, so a test that uses both must script the same text twice.
class MockServerFunction : public ComFake<IQEServerFunction> {
public:
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_ReturnType, (QEValueTypeEnum*), (override));
    MOCK_METHOD(HRESULT, get_Arguments, (IQEServerFunctionArguments**), (override));
    MOCK_METHOD(HRESULT, get_Attributes, (LONG*), (override));
    MOCK_METHOD(HRESULT, get_TypeMappingInfo, (IQETypeMappingItems**), (override));
    MOCK_METHOD(HRESULT, get_TypeMappingArgumentIndex, (LONG*), (override));
    MOCK_METHOD(HRESULT, get_CategoryName, (BSTR*), (override));
};

class MockServerFunctionArgument : public ComFake<IQEServerFunctionArgument> {
public:
    MOCK_METHOD(HRESULT, get_Name, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_DataType, (QEValueTypeEnum*), (override));
};

class MockTypeMappingItem : public ComFake<IQETypeMappingItem> {
public:
    MOCK_METHOD(HRESULT, get_NativeTypeName, (BSTR*), (override));
    MOCK_METHOD(HRESULT, get_MappedType, (QEValueTypeEnum*), (override));
};

} // namespace zxtest

#endif
