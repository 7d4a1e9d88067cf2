// The family of collection classes, one row per class (and per creator flag where it matters):
// the interfaces each answers and for which it gives error information, whether Add is refused
// as read-only, its schema (or none), and how an element is looked up by name.
#include "../rowset/rowsettesting.h"
#include "enginemodule.h"
#include "mockcatalog.h"
#include "mockqueryitems.h"
#include "raisedtesting.h"

#include "qeconnections.h"
#include "qeerrors.h"
#include "qeexplorernodes.h"
#include "qefields.h"
#include "qeforeignkeyinfoitems.h"
#include "qeindexes.h"
#include "qelinks.h"
#include "qeobjects.h"
#include "qeparameters.h"
#include "qeparametervalues.h"
#include "qeproperties.h"
#include "qerangeinfonodes.h"
#include "qerowsetcolumns.h"
#include "qerowsets.h"
#include "qeserverfunctionarguments.h"
#include "qeserverfunctioncategories.h"
#include "qeserverfunctions.h"
#include "qesession.h"
#include "qesortfields.h"
#include "qetables.h"
#include "qetopninfos.h"
#include "qetypemappingitems.h"
#include "simpleqetables.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using Columns = std::vector<std::pair<std::u16string, QEValueTypeEnum>>;

// Expected from Add on a read-only collection and from Remove on a sort-field collection set
// read-only, each time together with the message below.
constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);
constexpr char16_t kReadOnlyMessage[] =
    u"This property is currently in a read-only state and cannot be modified.";

// A collection made by one row, reached through the template's operations.
struct Made {
    // The only reference a Made holds. The functions below capture the class pointer without
    // counting it, so they may be called only while this member is set.
    CComPtr<IUnknown> collection;
    // Calls the public Add, which obeys the read-only flag.
    std::function<HRESULT(IUnknown*)> add;
    // Calls the class's own append, which also fills collections that refuse Add. The lookup and
    // row tests depend on this for the read-only classes.
    std::function<HRESULT(IUnknown*)> append;
    // The schema is reachable in two ways, and both are checked: this one builds the rowset a
    // caller would get, while describe returns the table name and the columns as plain data.
    std::function<HRESULT(IQEConnection*, IQERowset**)> build;
    std::function<HRESULT(NQLib500::SWCharString&, Columns&)> describe;
    // Item by a name; empty for a class without name lookup.
    std::function<HRESULT(const char16_t*, IUnknown**)> itemByName;
};

// The operations of a collection class C over interface I and element T; made holds one
// reference, which the result takes over.
template <class I, class T, class C>
Made wrap(C* made) {
    Made result;
    EXPECT_NE(nullptr, made);
    // After a failed creation the result stays empty. The tests stop at their ASSERT on the
    // collection before they reach one of the unset functions.
    if (!made)
        return result;
    // QueryInterface adds a reference for the result, and the Release after it gives up the one
    // received from the creator. The order matters: released first, the object could be destroyed
    // before the result holds it.
    static_cast<I*>(made)->QueryInterface(IID_IUnknown,
                                          reinterpret_cast<void**>(&result.collection));
    static_cast<I*>(made)->Release();
    result.add = [made](IUnknown* element) {
        CComQIPtr<T> typed(element);
        return made->Add(typed.p);
    };
    result.append = [made](IUnknown* element) {
        CComQIPtr<T> typed(element);
        return made->append(typed.p);
    };
    result.build = [made](IQEConnection* connection, IQERowset** rowset) {
        return made->BuildSchemaRowset(connection, rowset);
    };
    result.describe = [made](NQLib500::SWCharString& table, Columns& columns) {
        // describeSchema fills two parallel lists. A difference in length is reported, and the
        // loop stops at the shorter one, so it never reads past an end. Pairs are added to
        // whatever columns already holds, so callers pass an empty list.
        std::vector<NQLib500::SWCharString> names;
        std::vector<QEValueTypeEnum> types;
        const HRESULT hr = made->describeSchema(table, names, types);
        EXPECT_EQ(names.size(), types.size());
        for (size_t i = 0; i < names.size() && i < types.size(); ++i)
            columns.emplace_back(std::u16string(names[i].view()), types[i]);
        return hr;
    };
    // Decided at compile time: a class that has a getName for its element type can be searched by
    // name. For the others itemByName stays empty, and the lookup part of the test is skipped.
    if constexpr (requires(C * c, T * t) { c->getName(t); }) {
        result.itemByName = [made](const char16_t* name, IUnknown** found) {
            // The smart pointer collects the reference and Detach hands it on, so the caller owns
            // what it finds. When nothing is found the caller gets null.
            CComPtr<T> item;
            const HRESULT hr = static_cast<I*>(made)->get_Item(CComVariant(name), &item);
            *found = item.Detach();
            return hr;
        };
    }
    return result;
}

// The operations of the collection that create(&collection, args...) makes.
template <class I, class T, class C, class... Params, class... Args>
Made collectionOf(HRESULT (*create)(C**, Params...), Args&&... args) {
    // Params comes from the creator's signature and Args from the call, deduced separately. That
    // lets arguments such as nullptr, false or a text literal convert to the creator's parameter
    // types; a single pack would give conflicting deductions.
    C* collection = nullptr;
    EXPECT_EQ(S_OK, create(&collection, std::forward<Args>(args)...));
    return wrap<I, T>(collection);
}

// A BSTR getter's action that answers the text.
auto text(const char16_t* value) {
    return zxtest::textOf(value);
}
// An object getter's action that hands out the object with a reference.
template <class O>
auto object(CComPtr<O> held) {
    // The action keeps its own reference, so the object lives as long as the mock that hands it
    // out, even after the local variable in the setup has gone. Each call adds one more reference,
    // which belongs to the caller.
    return [held](O** out) {
        *out = held;
        held->AddRef();
        return S_OK;
    };
}

// A stand-in of element interface M whose lookup key (set up by keyed) is the text.
template <class M, class Setup>
std::function<CComPtr<IUnknown>(const char16_t*)> standIn(Setup keyed) {
    // Returns a factory, not an element: every call makes a new object with the given key. The
    // lookup test needs this to have two different elements whose keys differ only in case.
    return [keyed](const char16_t* key) {
        CComPtr<M> element(new NiceMock<M>);
        keyed(*element, key);
        CComPtr<IUnknown> unknown;
        // Returned as IUnknown, the COM identity of the object. Pointers to different interfaces
        // of one object may differ, but this one can be compared to tell whether two are the same.
        element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        return unknown;
    };
}
template <class M>
std::function<CComPtr<IUnknown>(const char16_t*)> plainStandIn() {
    // Ignores the key, so it suits only classes that cannot be searched by name. In a searchable
    // class the lookup would find none of these elements.
    return standIn<M>([](M&, const char16_t*) {});
}

// The expectations for one class in one creation mode. A class whose behaviour depends on a
// creator flag has a row for each setting, with its own name.
struct Case {
    // Used in failure traces and also as the key into samples(). A row with a schema therefore
    // needs an entry of exactly the same name there, apart from CQETables, which the row test
    // skips.
    const char* name;
    const IID* iid;
    // False for links and TopN infos, which have to answer E_NOINTERFACE when asked for IQEBase.
    bool answersQEBase;
    // Whether Add is refused on the collection as make creates it. append is expected to succeed
    // either way.
    bool readOnly;
    // Null: the class has no schema and BuildSchemaRowset answers E_NOTIMPL.
    const char16_t* schemaTable;
    // Names and types in schema order. They are compared as a whole list, so moving a column is a
    // failure just as removing one is. An empty list next to a schema name means a schema without
    // columns.
    Columns columns;
    // Makes a fresh collection on each call, so tests and rows share no state.
    std::function<Made(CQESession*)> make;
    // A stand-in element with the given lookup key; null where Add needs none (read-only).
    std::function<CComPtr<IUnknown>(const char16_t*)> element;
    // Item by a name that is not there: a connection's tables ask the connection, whose
    // table catalog does not fetch yet.
    HRESULT absentName = DISP_E_BADINDEX;
};

// Shared by the connection's tables and both rows of simple tables, so a changed column has to be
// changed in both classes.
const Columns kTableColumns = {{u"Name", QEStringValue},
                               {u"QualifiedName", QEStringValue},
                               {u"Qualifiers", QEStringValue},
                               {u"Description", QEStringValue},
                               {u"Alias", QEStringValue},
                               {u"Type", QEInt32sValue},
                               {u"IsFlat", QEBooleanValue},
                               {u"IsLinkable", QEBooleanValue},
                               {u"RowsetCommandText", QEStringValue},
                               {u"ExternalIndexes", QEStringValue}};
// The last four columns concern special kinds of field. A plain database field leaves IsParsed and
// the two summary columns empty.
const Columns kFieldColumns = {{u"Name", QEStringValue},
                               {u"Description", QEStringValue},
                               {u"IsConstant", QEBooleanValue},
                               {u"DataType", QEInt32sValue},
                               {u"FieldSize", QEInt32sValue},
                               {u"FieldKind", QEInt32sValue},
                               {u"FullName", QEStringValue},
                               {u"Attributes", QEInt32sValue},
                               {u"Precision", QEInt32sValue},
                               {u"TableName", QEStringValue},
                               {u"ExpressionText", QEStringValue},
                               {u"IsParsed", QEBooleanValue},
                               {u"SummaryOperation", QEInt32sValue},
                               {u"SummarizedField", QEStringValue}};

// Tables are looked up by their qualified name, not by the plain name.
const auto tableKeyed = [](zxtest::MockTable& table, const char16_t* key) {
    ON_CALL(table, get_QualifiedName(_)).WillByDefault(text(key));
};
// Fields are looked up by the plain name and not by FullName, unlike rowset columns further down.
const auto fieldKeyed = [](zxtest::MockField& field, const char16_t* key) {
    ON_CALL(field, get_Name(_)).WillByDefault(text(key));
};

// A function record without arguments, for creating an empty argument collection. It stands at
// namespace scope because the creator needs its address and the lambda in the case table captures
// nothing.
DbServerFunction noArguments{48, nullptr, 255, 0, nullptr, nullptr, 0};
// An empty mapping list that serves the type-mapping collection in the same way.
DbTypeMappingList noMappings{24, 0, nullptr, 0};

std::vector<Case> cases() {
    return {
        {"CQEConnections",
         &IID_IQEConnections,
         true,
         false,
         u"QEConnections",
         {{u"DatabaseDLL", QEStringValue},
          {u"DatabaseType", QEStringValue},
          {u"ServerName", QEStringValue},
          {u"ConnectionString", QEStringValue},
          {u"State", QEInt32sValue},
          {u"CurrentDirectory", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEConnections, IQEConnection>(&CQEConnections::Create, s);
         },
         plainStandIn<zxtest::MockConnection>()},
        {"CQEErrors",
         &IID_IQEErrors,
         true,
         true,
         u"QEErrors",
         {{u"ErrorCode", QEInt32sValue},
          {u"ErrorMessage", QEStringValue},
          {u"NativeError", QEInt32sValue}},
         [](CQESession* s) {
             // This collection is not created empty: it starts with one error built from these
             // arguments. The expected rows in samples() therefore list an error that nobody
             // appends.
             return collectionOf<IQEErrors, IQEError>(&CQEErrors::Create, s, "test", 1, E_FAIL,
                                                      u"failed", false);
         },
         nullptr},
        {"CQEExplorerNodes",
         &IID_IQEExplorerNodes,
         true,
         true,
         u"QEExplorerNodes",
         {{u"Name", QEStringValue},
          {u"Type", QEInt32sValue},
          {u"DatabaseDLL", QEStringValue},
          {u"Table", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEExplorerNodes, IQEExplorerNode>(&CQEExplorerNodes::Create, s);
         },
         nullptr},
        {"CQEForeignKeyInfoItems",
         &IID_IQEForeignKeyInfoItems,
         true,
         true,
         u"QEForeignKeyInfoItems",
         {{u"PrimaryKeyName", QEStringValue},
          {u"ForeignKeyName", QEStringValue},
          {u"PrimaryKeyTable", QEStringValue},
          {u"ForeignKeyTable", QEStringValue},
          {u"Ordinal", QEInt32uValue},
          {u"PrimaryKeyField", QEStringValue},
          {u"ForeignKeyField", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEForeignKeyInfoItems, IQEForeignKeyInfo>(
                 &CQEForeignKeyInfoItems::Create, s);
         },
         nullptr},
        {"CQELinks",
         &IID_IQELinks,
         false,
         false,
         u"QELinks",
         {{u"FromField", QEStringValue},
          {u"ToField", QEStringValue},
          {u"LinkOperator", QEInt32sValue},
          {u"JoinType", QEInt32sValue}},
         [](CQESession* s) {
             return collectionOf<IQELinks, IQELink>(&CQELinks::CreateInstance, s);
         },
         plainStandIn<zxtest::MockLink>()},
        {"CQEObjects",
         &IID_IQEObjects,
         true,
         true,
         nullptr,
         {},
         [](CQESession* s) { return collectionOf<IQEObjects, IQEBase>(&CQEObjects::Create, s); },
         nullptr},
        {"CQERangeInfoNodes",
         &IID_IQERangeInfoNodes,
         true,
         false,
         nullptr,
         {},
         [](CQESession* s) {
             return collectionOf<IQERangeInfoNodes, IQERangeInfoNode>(
                 &CQERangeInfoNodes::CreateInstance, s);
         },
         plainStandIn<zxtest::MockRangeInfoNode>()},
        {"CQERowsets",
         &IID_IQERowsets,
         true,
         false,
         nullptr,
         {},
         [](CQESession* s) {
             return collectionOf<IQERowsets, IQERowset>(&CQERowsets::CreateInstance, s);
         },
         nullptr},
        {"CQETopNInfos",
         &IID_IQETopNInfos,
         false,
         false,
         u"QETopNInfos",
         {},
         [](CQESession* s) {
             // Has a schema name but no columns, which differs from having no schema: the rowset
             // is built and has rows, yet the rows have no cells.
             return collectionOf<IQETopNInfos, IQETopNInfo>(&CQETopNInfos::CreateInstance, s);
         },
         plainStandIn<zxtest::MockTopNInfo>()},
        {"CQETables", &IID_IQETables, true, true, u"QETables", kTableColumns,
         [](CQESession* s) {
             // The null is the connection. Without one the collection can be created, described
             // and filled by append, but its schema rows cannot be tested, and the row test leaves
             // this class out.
             return collectionOf<IQETables, IQETable>(&CQETables::Create, s, nullptr);
         },
         standIn<zxtest::MockTable>(tableKeyed)},
        {"CSimpleQETables", &IID_IQETables, true, false, u"QETables", kTableColumns,
         [](CQESession* s) {
             // The first flag after the session makes the collection read-only. It is false here
             // and true in the next row, and that is the whole difference between the two.
             return collectionOf<IQETables, IQETable>(&CSimpleQETables::Create, s, false, false);
         },
         standIn<zxtest::MockTable>(tableKeyed)},
        {"CSimpleQETables created read-only", &IID_IQETables, true, true, u"QETables",
         kTableColumns,
         [](CQESession* s) {
             return collectionOf<IQETables, IQETable>(&CSimpleQETables::Create, s, true, false);
         },
         standIn<zxtest::MockTable>(tableKeyed)},
        {"CQEFields", &IID_IQEFields, true, false, u"QEFields", kFieldColumns,
         [](CQESession* s) {
             return collectionOf<IQEFields, IQEField>(&CQEFields::Create, s, false, false);
         },
         standIn<zxtest::MockField>(fieldKeyed)},
        {"CQEFields created read-only", &IID_IQEFields, true, true, u"QEFields", kFieldColumns,
         [](CQESession* s) {
             return collectionOf<IQEFields, IQEField>(&CQEFields::Create, s, true, false);
         },
         standIn<zxtest::MockField>(fieldKeyed)},
        {"CQEIndexes",
         &IID_IQEIndexes,
         true,
         true,
         u"QEIndexes",
         {{u"Name", QEStringValue},
          {u"TableName", QEStringValue},
          {u"IsPrimaryKey", QEBooleanValue},
          {u"HasUniqueValues", QEBooleanValue},
          {u"Ordinal", QEInt32uValue},
          {u"FieldName", QEStringValue}},
         [](CQESession* s) { return collectionOf<IQEIndexes, IQEIndex>(&CQEIndexes::Create, s); },
         standIn<zxtest::MockIndex>([](zxtest::MockIndex& index, const char16_t* key) {
             ON_CALL(index, get_Name(_)).WillByDefault(text(key));
         })},
        {"CQEParameters",
         &IID_IQEParameters,
         true,
         true,
         u"QEParameters",
         {{u"Name", QEStringValue},
          {u"Description", QEStringValue},
          {u"IsConstant", QEBooleanValue},
          {u"DataType", QEInt32sValue},
          {u"FieldSize", QEInt32sValue},
          {u"FieldKind", QEInt32sValue},
          {u"FullName", QEStringValue},
          {u"Attributes", QEInt32sValue},
          {u"Precision", QEInt32sValue},
          {u"TableName", QEStringValue},
          {u"Direction", QEInt32sValue},
          {u"IsNullable", QEBooleanValue},
          {u"AllowsMultipleValues", QEBooleanValue},
          {u"AllowsRanges", QEBooleanValue},
          {u"DefaultValue", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEParameters, IQEParameter>(&CQEParameters::CreateInstance, s);
         },
         standIn<zxtest::MockParameter>([](zxtest::MockParameter& p, const char16_t* key) {
             ON_CALL(p, get_Name(_)).WillByDefault(text(key));
         })},
        {"CQEParameterValues",
         &IID_IQEParameterValues,
         true,
         false,
         u"QEParameterValues",
         {{u"ParameterName", QEStringValue}, {u"Value", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEParameterValues, IQEParameterValue>(
                 &CQEParameterValues::CreateInstance, s);
         },
         standIn<zxtest::MockParameterValue>([](zxtest::MockParameterValue& v,
                                                const char16_t* key) {
             // The lookup key sits one object further on: a value is found by the name of its
             // parameter. The action for get_Parameter keeps the parameter alive after this
             // function returns.
             CComPtr<zxtest::MockParameter> parameter(new NiceMock<zxtest::MockParameter>);
             ON_CALL(*parameter, get_Name(_)).WillByDefault(text(key));
             ON_CALL(v, get_Parameter(_)).WillByDefault(object(CComPtr<IQEParameter>(parameter.p)));
         })},
        {"CQEProperties",
         &IID_IQEProperties,
         true,
         false,
         u"QEProperties",
         {{u"Name", QEStringValue},
          {u"LocalizedName", QEStringValue},
          {u"Description", QEStringValue},
          {u"Value", QEStringValue},
          {u"DataType", QEInt32sValue},
          {u"Attributes", QEInt32sValue}},
         [](CQESession* s) {
             return collectionOf<IQEProperties, IQEProperty>(&CQEProperties::Create, s, false, true,
                                                             false);
         },
         standIn<zxtest::MockProperty>([](zxtest::MockProperty& p, const char16_t* key) {
             ON_CALL(p, get_Name(_)).WillByDefault(text(key));
         })},
        {"CQERowsetColumns",
         &IID_IQERowsetColumns,
         true,
         true,
         u"QERowsetColumns",
         {{u"FieldName", QEStringValue}, {u"Value", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQERowsetColumns, IQERowsetColumn>(
                 &CQERowsetColumns::CreateInstance, s, std::span<CQERowsetColumn* const>(),
                 nullptr);
         },
         // The key is the FullName of the column's field.
         standIn<zxtest::MockRowsetColumn>(
             [](zxtest::MockRowsetColumn& column, const char16_t* key) {
                 CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
                 ON_CALL(*field, get_FullName(_)).WillByDefault(text(key));
                 // A decoy. The real key is in FullName, so a lookup that used Name would see
                 // "plain" for each column and find nothing.
                 ON_CALL(*field, get_Name(_)).WillByDefault(text(u"plain"));
                 ON_CALL(column, get_Field(_)).WillByDefault(object(CComPtr<IQEField>(field.p)));
             })},
        {"CQEServerFunctionArguments",
         &IID_IQEServerFunctionArguments,
         true,
         true,
         nullptr,
         {},
         [](CQESession* s) {
             return collectionOf<IQEServerFunctionArguments, IQEServerFunctionArgument>(
                 &CQEServerFunctionArguments::Create, s, &noArguments);
         },
         standIn<zxtest::MockServerFunctionArgument>(
             [](zxtest::MockServerFunctionArgument& a, const char16_t* key) {
                 ON_CALL(a, get_Name(_)).WillByDefault(text(key));
             })},
        {"CQEServerFunctionCategories",
         &IID_IQEServerFunctionCategories,
         true,
         true,
         u"QEServerFunctionCategories",
         {{u"CategoryName", QEStringValue}},
         [](CQESession* s) {
             return collectionOf<IQEServerFunctionCategories, IQEServerFunctionCategory>(
                 &CQEServerFunctionCategories::Create, s, nullptr);
         },
         standIn<zxtest::MockServerFunctionCategory>(
             [](zxtest::MockServerFunctionCategory& g, const char16_t* key) {
                 ON_CALL(g, get_Name(_)).WillByDefault(text(key));
             })},
        {"CQEServerFunctions",
         &IID_IQEServerFunctions,
         true,
         true,
         u"QEServerFunctions",
         {{u"CategoryName", QEStringValue},
          {u"FunctionName", QEStringValue},
          {u"ReturnType", QEInt32sValue},
          {u"ArgumentOrdinal", QEInt32sValue},
          {u"ArgumentName", QEStringValue},
          {u"ArgumentType", QEInt32sValue}},
         [](CQESession* s) {
             return collectionOf<IQEServerFunctions, IQEServerFunction>(&CQEServerFunctions::Create,
                                                                        s, nullptr);
         },
         standIn<zxtest::MockServerFunction>(
             [](zxtest::MockServerFunction& f, const char16_t* key) {
                 ON_CALL(f, get_Name(_)).WillByDefault(text(key));
             })},
        {"CQESortFields",
         &IID_IQESortFields,
         true,
         false,
         u"QESortFields",
         {{u"FieldName", QEStringValue}, {u"Ascending", QEBooleanValue}},
         [](CQESession* s) {
             return collectionOf<IQESortFields, IQESortField>(&CQESortFields::CreateInstance, s);
         },
         // The key is the Name of the sort field's field, not its FullName.
         standIn<zxtest::MockSortField>([](zxtest::MockSortField& sort, const char16_t* key) {
             CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
             ON_CALL(*field, get_Name(_)).WillByDefault(text(key));
             // The reverse of the decoy used for rowset columns: here Name carries the key, and a
             // lookup by FullName would see only "T.full".
             ON_CALL(*field, get_FullName(_)).WillByDefault(text(u"T.full"));
             ON_CALL(sort, get_Field(_)).WillByDefault(object(CComPtr<IQEField>(field.p)));
         })},
        {"CQETypeMappingItems",
         &IID_IQETypeMappingItems,
         true,
         true,
         nullptr,
         {},
         [](CQESession* s) {
             return collectionOf<IQETypeMappingItems, IQETypeMappingItem>(
                 &CQETypeMappingItems::Create, s, &noMappings);
         },
         standIn<zxtest::MockTypeMappingItem>(
             [](zxtest::MockTypeMappingItem& m, const char16_t* key) {
                 // The key is the native type name, the one text these items are searched by.
                 ON_CALL(m, get_NativeTypeName(_)).WillByDefault(text(key));
             })},
    };
}

// Gives each test its own engine module, session and connection, and checks at the end that no
// object is left. module_ is declared first, so it is destroyed after the pointers to objects that
// depend on it.
class CollectionClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERTs run in order of dependence: objects need the module, and the connection
        // needs the session.
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        // A plain pointer to the session's class for the creators, without a reference of its own.
        // It is valid only while session_ is set, which is why TearDown clears it first.
        owner_ = static_cast<CQESession*>(session_.p);
        ASSERT_EQ(S_OK, session_->CreateConnection(&connection_));
    }
    void TearDown() override {
        // Drops error information a test may have left, so that it does not reach the next one.
        zxtest::takeRaised();
        // The connection goes before the session that made it. Both have to be released before the
        // lock count is read, or they would be counted as left over.
        connection_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CComPtr<IQEConnection> connection_;
    CQESession* owner_ = nullptr;
};

// Runs each row through identity, Add, schema and name lookup in turn. The steps build on one
// another, because elements put in by Add are still there when the lookup takes place.
TEST_F(CollectionClassesTest, EachClassHasItsIdentityFlagsSchemaAndLookupKey) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Stand-ins outlive the collection: some classes hold their elements without a
        // reference.
        std::vector<CComPtr<IUnknown>> elements;
        Made made = c.make(owner_);
        ASSERT_TRUE(made.collection);

        // Identity: the collection interface, IQEBase (except links and TopN) and IDispatch
        // are one face; error information only for the collection interface.
        CComPtr<IUnknown> face;
        // The pointer obtained here is the reference for the comparisons with IQEBase and
        // IDispatch below.
        ASSERT_EQ(S_OK, made.collection->QueryInterface(*c.iid, reinterpret_cast<void**>(&face)));
        CComPtr<IUnknown> base;
        EXPECT_EQ(c.answersQEBase ? S_OK : E_NOINTERFACE,
                  made.collection->QueryInterface(IID_IQEBase, reinterpret_cast<void**>(&base)));
        if (c.answersQEBase) {
            EXPECT_EQ(face.p, base.p);
        }
        CComPtr<IUnknown> dispatch;
        EXPECT_EQ(S_OK, made.collection->QueryInterface(IID_IDispatch,
                                                        reinterpret_cast<void**>(&dispatch)));
        EXPECT_EQ(face.p, dispatch.p);
        CComQIPtr<ISupportErrorInfo> support(made.collection.p);
        ASSERT_TRUE(support);
        EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(*c.iid));
        // IQEBase and IDispatch may well be answered by QueryInterface and still get S_FALSE here.
        // Being available and having rich error information are separate questions.
        EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQEBase));
        EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));

        // Add: refused with message 122 when read-only, before the element is looked at.
        if (c.readOnly) {
            // A null element is passed when the row has no factory. Since the expected answer is
            // the read-only refusal all the same, a check for null ahead of the flag would be
            // noticed.
            CComPtr<IUnknown> element = c.element ? c.element(u"x") : nullptr;
            EXPECT_EQ(kChangeRefused, made.add(element));
            EXPECT_EQ(kReadOnlyMessage, zxtest::takeRaised().message);
        } else if (c.element) {
            // Kept in the list above as well as in the collection. This "x" is still in a writable
            // collection when the lookup keys are added.
            elements.push_back(c.element(u"x"));
            EXPECT_EQ(S_OK, made.add(elements.back()));
        }

        // Schema: the rowset's name and the columns, or E_NOTIMPL without error information.
        CComPtr<IQERowset> rowset;
        // Built before the lookup elements are added. Only the success, the name and the described
        // columns matter here; the row contents have a test of their own.
        const HRESULT built = made.build(connection_, &rowset);
        NQLib500::SWCharString table;
        Columns columns;
        const HRESULT described = made.describe(table, columns);
        if (!c.schemaTable) {
            EXPECT_EQ(E_NOTIMPL, built);
            EXPECT_EQ(E_NOTIMPL, described);
            // Having no schema is reported by the return code alone, without raised error
            // information.
            EXPECT_FALSE(zxtest::takeRaised().present);
        } else {
            // An ASSERT, because the next lines use the rowset.
            ASSERT_EQ(S_OK, built);
            BSTR name = nullptr;
            rowset->get_Name(&name);
            EXPECT_EQ(c.schemaTable, zxtest::takeText(name));
            EXPECT_EQ(S_OK, described);
            EXPECT_EQ(c.columns, columns);
            // Closed and released before the collection gets more elements, so no rowset over the
            // old content stays open.
            rowset->Close();
            rowset = nullptr;
        }

        // Lookup: trimmed and lower-cased; the older of two equal names first.
        if (made.itemByName) {
            ASSERT_TRUE(c.element);
            // Adds two keys that differ only in case and one unrelated key, in this order. append
            // is used so that read-only collections can be filled too.
            for (const char16_t* key : {u"Amount", u"amount", u"Other"}) {
                elements.push_back(c.element(key));
                EXPECT_EQ(S_OK, made.append(elements.back()));
            }
            CComPtr<IUnknown> found;
            // " AMOUNT " matches both "Amount" and "amount" once it is trimmed and lower-cased.
            // The one appended first must win.
            EXPECT_EQ(S_OK, made.itemByName(u" AMOUNT ", &found));
            CComPtr<IUnknown> foundIdentity;
            if (found) {
                found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&foundIdentity));
            }
            // Counted from the end because the list may start with "x". With it there are 4
            // entries and 4 - 3 = 1 is "Amount"; without it there are 3 and the position is 0.
            EXPECT_EQ(elements[elements.size() - 3].p, foundIdentity.p);
            CComPtr<IUnknown> missing;
            EXPECT_EQ(c.absentName, made.itemByName(u"absent", &missing));
        }
        made = Made();
        zxtest::takeRaised();
    }
}

// ---- The rows and cells of each schema ----

using Row = std::vector<std::string>;
using Elements = std::vector<CComPtr<IUnknown>>;

// A cell as the expected rows write it: 'text', a number (u before an unsigned one), true /
// false, or - when empty. The schema rowset gives each cell in its column's type.
std::string show(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return "-";
    case VT_BSTR:
        // A null BSTR counts as empty text and shows as two quotes. That is not the same as an
        // empty cell, which shows as a dash.
        return "'" + NQLib500::SWCharString(v.bstrVal ? v.bstrVal : u"").toUtf8() + "'";
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_UI4:
        return "u" + std::to_string(v.ulVal);
    case VT_BOOL:
        // Only -1 and 0 are proper VARIANT_BOOL values. Another one, such as 1, shows as "bool?"
        // and so cannot pass for true.
        return v.boolVal == VARIANT_TRUE ? "true" : v.boolVal == VARIANT_FALSE ? "false" : "bool?";
    default:
        // A type no column should deliver is printed by its number, so the failure message shows
        // what came instead.
        return "vt " + std::to_string(v.vt);
    }
}
// Writes an expected text cell as show does, quotes included. T("") is a cell holding an empty
// text, not a missing value.
std::string T(const char* text) {
    return std::string("'") + text + "'";
}
std::string N(int64_t number) {
    // Narrowed to 32 signed bits to match a VT_I4 cell. E_FAIL, 0x80004005, is therefore expected
    // as "-2147467259".
    return std::to_string(int32_t(number));
}
std::string U(uint32_t number) {
    return "u" + std::to_string(number);
}
// What show gives for VT_EMPTY. A getter that fails leads to this in some columns and to an empty
// text, 0 or false in others, and the samples below fix which.
const std::string kEmptyCell = "-";

// A getter's action that writes the value.
template <class V>
auto gives(V value) {
    // The parameter type is left open, so one action fits getters of numbers, flags and
    // enumerations.
    return [value](auto* out) {
        *out = value;
        return S_OK;
    };
}
// A VARIANT getter's action for a 32-bit integer or a text.
auto variantOf(int32_t number) {
    // Sets the type and the value without clearing the VARIANT first, so the caller has to pass an
    // empty one.
    return [number](VARIANT* out) {
        out->vt = VT_I4;
        out->lVal = number;
        return S_OK;
    };
}
auto variantOf(const char16_t* text) {
    // Allocates a new string on each call, and the caller has to free it. Sharing one string among
    // calls would free it twice.
    return [text](VARIANT* out) {
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocString(text);
        return S_OK;
    };
}
// Returns the error and leaves the output untouched. The cell then shows what the schema code
// makes of a failed getter.
const auto fails = ::testing::Return(E_FAIL);

template <class M>
CComPtr<M> mock() {
    return CComPtr<M>(new NiceMock<M>);
}
template <class M>
CComPtr<IUnknown> unknownOf(const CComPtr<M>& element) {
    CComPtr<IUnknown> unknown;
    // The expected collections and the append functions work on IUnknown, so the mocks are passed
    // on through their identity.
    element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown;
}

// Two separate names, because the schemas differ in the one they show: foreign keys show the plain
// name, while indexes, explorer nodes and parameters show the qualified one.
CComPtr<zxtest::MockTable> tableNamed(const char16_t* name, const char16_t* qualifiedName) {
    auto table = mock<zxtest::MockTable>();
    ON_CALL(*table, get_Name(_)).WillByDefault(text(name));
    ON_CALL(*table, get_QualifiedName(_)).WillByDefault(text(qualifiedName));
    return table;
}
// Without a second argument FullName is an empty text, which is enough where only the plain name
// is shown.
CComPtr<zxtest::MockField> fieldNamed(const char16_t* name, const char16_t* fullName = u"") {
    auto field = mock<zxtest::MockField>();
    ON_CALL(*field, get_Name(_)).WillByDefault(text(name));
    ON_CALL(*field, get_FullName(_)).WillByDefault(text(fullName));
    return field;
}
// A field collection of the session holding fields of the names.
CComPtr<IQEFields> fieldsNamed(CQESession* session, std::initializer_list<const char16_t*> names) {
    // A real field collection and not a mock, because the schema code walks the fields of a key or
    // an index through it.
    CQEFields* made = nullptr;
    EXPECT_EQ(S_OK, CQEFields::Create(&made, session, false, false));
    CComPtr<IQEFields> fields;
    // Attach takes over the reference from the creator without adding one. An ordinary assignment
    // would leave one too many, and the lock count check in TearDown would fail.
    fields.Attach(made);
    // The mock made for each name is held by a temporary that ends with the statement. From then
    // on the collection's own reference keeps the field alive.
    for (const char16_t* name : names)
        EXPECT_EQ(S_OK, made->append(fieldNamed(name)));
    return fields;
}

struct Sample {
    // Elements appended to the collection the case makes; it may hold entries of its own.
    std::function<Elements(CQESession*)> elements;
    // The complete expected content, including rows for entries the collection has from its
    // creation. One element may give several rows, or one row even when it has nothing to list.
    std::vector<Row> rows;
};

// One element with every cell set (and for some classes one whose getters fail), per class
// with a schema.
std::map<std::string, Sample> samples() {
    // The first row has a distinct value in each text column, so swapped columns are noticed. The
    // second belongs to a table whose getters all fail: texts are empty, the type is 0, both flags
    // are false and only the qualifiers have no cell.
    const auto tableRows = std::vector<Row>{
        {T("orders"), T("main.orders"), T("main, sales"), T("Orders placed"), T("o"), N(2), "true",
         "false", T("SELECT 1"), T("idx1")},
        {T(""), T(""), kEmptyCell, T(""), T(""), N(0), "false", "false", T(""), T("")}};
    // Captures nothing and makes new mocks at each call, so the writable and the read-only row of
    // simple tables can share it.
    const auto tableElements = [](CQESession*) {
        auto table = tableNamed(u"orders", u"main.orders");
        // Two qualifiers, fetched by position: 0 gives "main" and 1 gives "sales". The schema
        // joins them with a comma and a blank into the single cell "main, sales".
        ON_CALL(*table, get_NQualifiers(_)).WillByDefault(gives(LONG(2)));
        ON_CALL(*table, get_NthQualifier(_, _)).WillByDefault([](LONG i, BSTR* out) {
            *out = SysAllocString(i == 0 ? u"main" : u"sales");
            return S_OK;
        });
        ON_CALL(*table, get_Description(_)).WillByDefault(text(u"Orders placed"));
        ON_CALL(*table, get_Alias(_)).WillByDefault(text(u"o"));
        ON_CALL(*table, get_Type(_)).WillByDefault(gives(QETableType_View));
        ON_CALL(*table, get_IsFlat(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
        ON_CALL(*table, get_IsLinkable(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
        ON_CALL(*table, get_RowsetCommandText(_)).WillByDefault(text(u"SELECT 1"));
        ON_CALL(*table, get_ExternalIndexes(_)).WillByDefault(text(u"idx1"));
        // Getters that fail: texts empty (no qualifiers, no cell), the numbers and flags
        // their fixed answers.
        auto failing = tableNamed(u"", u"failing");
        // Replaces the answers tableNamed has just set, because gMock uses the most recent
        // matching ON_CALL.
        ON_CALL(*failing, get_Name(_)).WillByDefault(fails);
        ON_CALL(*failing, get_QualifiedName(_)).WillByDefault(fails);
        ON_CALL(*failing, get_NQualifiers(_)).WillByDefault(fails);
        ON_CALL(*failing, get_Description(_)).WillByDefault(fails);
        ON_CALL(*failing, get_Alias(_)).WillByDefault(fails);
        ON_CALL(*failing, get_Type(_)).WillByDefault(fails);
        ON_CALL(*failing, get_IsFlat(_)).WillByDefault(fails);
        ON_CALL(*failing, get_IsLinkable(_)).WillByDefault(fails);
        ON_CALL(*failing, get_RowsetCommandText(_)).WillByDefault(fails);
        ON_CALL(*failing, get_ExternalIndexes(_)).WillByDefault(fails);
        return Elements{unknownOf(table), unknownOf(failing)};
    };
    // Amount is a plain field and Total an expression field, which decides the last columns: only
    // Total has an expression text and a parsed flag. The getters that fail for Total turn into an
    // empty description and zeros for size, attributes and precision.
    const auto fieldRows = std::vector<Row>{
        {T("Amount"), T("The amount"), "false", N(QENumberValue), N(8), N(QEFieldKind_Database),
         T("orders.Amount"), N(4), N(15), T(""), T(""), kEmptyCell, kEmptyCell, kEmptyCell},
        {T("Total"), T(""), "true", N(QECurrencyValue), N(0), N(QEFieldKind_Expression), T("Total"),
         N(0), N(0), T(""), T("{orders.Amount} * 2"), "true", kEmptyCell, kEmptyCell}};
    const auto fieldElements = [](CQESession*) {
        // FullName contains a table part, yet the expected TableName cell is empty: the table name
        // is not derived from the full name.
        auto amount = fieldNamed(u"Amount", u"orders.Amount");
        ON_CALL(*amount, get_Description(_)).WillByDefault(text(u"The amount"));
        ON_CALL(*amount, get_IsConstant(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
        ON_CALL(*amount, get_DataType(_)).WillByDefault(gives(QENumberValue));
        ON_CALL(*amount, get_FieldSize(_)).WillByDefault(gives(LONG(8)));
        ON_CALL(*amount, get_FieldKind(_)).WillByDefault(gives(QEFieldKind_Database));
        ON_CALL(*amount, get_Attributes(_)).WillByDefault(gives(LONG(4)));
        ON_CALL(*amount, get_Precision(_)).WillByDefault(gives(LONG(15)));
        // A mock of the richer interface. The schema code has to find out by itself that this
        // element can be asked for an expression text, since it is appended like a plain field.
        auto total = mock<zxtest::MockExpressionField>();
        ON_CALL(*total, get_Name(_)).WillByDefault(text(u"Total"));
        ON_CALL(*total, get_FullName(_)).WillByDefault(text(u"Total"));
        ON_CALL(*total, get_Description(_)).WillByDefault(fails);
        ON_CALL(*total, get_IsConstant(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
        ON_CALL(*total, get_DataType(_)).WillByDefault(gives(QECurrencyValue));
        ON_CALL(*total, get_FieldSize(_)).WillByDefault(fails);
        ON_CALL(*total, get_FieldKind(_)).WillByDefault(gives(QEFieldKind_Expression));
        ON_CALL(*total, get_Attributes(_)).WillByDefault(fails);
        ON_CALL(*total, get_Precision(_)).WillByDefault(fails);
        ON_CALL(*total, get_ExpressionText(_)).WillByDefault(text(u"{orders.Amount} * 2"));
        ON_CALL(*total, get_IsParsed(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
        return Elements{unknownOf(amount), unknownOf(total)};
    };

    std::map<std::string, Sample> all;
    all["CQEConnections"] = {
        [](CQESession*) {
            auto connection = mock<zxtest::MockConnection>();
            ON_CALL(*connection, get_DatabaseDLL(_)).WillByDefault(text(u"zxdb_sqlite.dll"));
            ON_CALL(*connection, get_DatabaseType(_)).WillByDefault(text(u"SQLite"));
            ON_CALL(*connection, get_ServerName(_)).WillByDefault(text(u"/data/sales.db"));
            ON_CALL(*connection, get_ConnectionString(_))
                .WillByDefault(text(u"Data File=/data/sales.db"));
            ON_CALL(*connection, get_State(_)).WillByDefault(gives(QEConnectionOpenDesignOnly));
            ON_CALL(*connection, get_CurrentDirectory(_)).WillByDefault(text(u"/data"));
            // The failing connection fixes the fallback for each column: the five texts come out
            // empty, while a failed state leaves its cell without a value. For tables, in
            // contrast, a failed type gives 0.
            auto failing = mock<zxtest::MockConnection>();
            ON_CALL(*failing, get_DatabaseDLL(_)).WillByDefault(fails);
            ON_CALL(*failing, get_DatabaseType(_)).WillByDefault(fails);
            ON_CALL(*failing, get_ServerName(_)).WillByDefault(fails);
            ON_CALL(*failing, get_ConnectionString(_)).WillByDefault(fails);
            ON_CALL(*failing, get_State(_)).WillByDefault(fails);
            ON_CALL(*failing, get_CurrentDirectory(_)).WillByDefault(fails);
            return Elements{unknownOf(connection), unknownOf(failing)};
        },
        {{T("zxdb_sqlite.dll"), T("SQLite"), T("/data/sales.db"), T("Data File=/data/sales.db"),
          N(QEConnectionOpenDesignOnly), T("/data")},
         {T(""), T(""), T(""), T(""), kEmptyCell, T("")}}};
    // The collection made for the case holds one error of its own.
    all["CQEErrors"] = {[](CQESession*) { return Elements{}; }, {{N(E_FAIL), T("failed"), N(0)}}};
    all["CQEExplorerNodes"] = {
        [](CQESession*) {
            auto node = mock<zxtest::MockExplorerNode>();
            ON_CALL(*node, get_Name(_)).WillByDefault(text(u"orders"));
            ON_CALL(*node, get_Type(_)).WillByDefault(gives(QEExplorerNode_Table));
            ON_CALL(*node, get_DatabaseDLL(_)).WillByDefault(text(u"zxdb_sqlite.dll"));
            // The Table column shows the qualified name "main.orders", which differs from the
            // node's own name "orders" so that the two cannot be confused.
            ON_CALL(*node, get_table(_))
                .WillByDefault(object(CComPtr<IQETable>(tableNamed(u"orders", u"main.orders"))));
            return Elements{unknownOf(node)};
        },
        {{T("orders"), N(QEExplorerNode_Table), T("zxdb_sqlite.dll"), T("main.orders")}}};
    // One row per pair of key fields: two primary-key fields against three foreign-key ones.
    all["CQEForeignKeyInfoItems"] = {
        [](CQESession* session) {
            auto key = mock<zxtest::MockForeignKeyInfo>();
            ON_CALL(*key, get_PrimaryKeyName(_)).WillByDefault(text(u"PK_parts"));
            ON_CALL(*key, get_ForeignKeyName(_)).WillByDefault(text(u"FK_uses_1"));
            // The qualified names are set too, but the expected cells hold the plain "parts" and
            // "uses".
            ON_CALL(*key, get_PrimaryKeyTable(_))
                .WillByDefault(object(CComPtr<IQETable>(tableNamed(u"parts", u"main.parts"))));
            ON_CALL(*key, get_ForeignKeyTable(_))
                .WillByDefault(object(CComPtr<IQETable>(tableNamed(u"uses", u"main.uses"))));
            // Fields are paired by position: Id with Part as number 1, Version with PartVersion as
            // number 2. The third foreign-key field, Extra, has no partner and gives no row. The
            // ordinal is unsigned, hence U in the expected rows.
            ON_CALL(*key, get_PrimaryKeyFields(_))
                .WillByDefault(object(fieldsNamed(session, {u"Id", u"Version"})));
            ON_CALL(*key, get_ForeignKeyFields(_))
                .WillByDefault(object(fieldsNamed(session, {u"Part", u"PartVersion", u"Extra"})));
            return Elements{unknownOf(key)};
        },
        {{T("PK_parts"), T("FK_uses_1"), T("parts"), T("uses"), U(1), T("Id"), T("Part")},
         {T("PK_parts"), T("FK_uses_1"), T("parts"), T("uses"), U(2), T("Version"),
          T("PartVersion")}}};
    all["CQELinks"] = {
        [](CQESession*) {
            // Both field columns show the FullName, so a link between orders and lines can be read
            // without the plain names Id and Order being ambiguous.
            auto link = mock<zxtest::MockLink>();
            ON_CALL(*link, get_FromField(_))
                .WillByDefault(object(CComPtr<IQEField>(fieldNamed(u"Id", u"orders.Id"))));
            ON_CALL(*link, get_ToField(_))
                .WillByDefault(object(CComPtr<IQEField>(fieldNamed(u"Order", u"lines.Order"))));
            ON_CALL(*link, get_LinkOperator(_)).WillByDefault(gives(QEEqualLink));
            ON_CALL(*link, get_JoinType(_)).WillByDefault(gives(QELeftOuterJoin));
            return Elements{unknownOf(link)};
        },
        {{T("orders.Id"), T("lines.Order"), N(QEEqualLink), N(QELeftOuterJoin)}}};
    // Two elements have to give two rows although the schema has no columns. Each expected row is
    // therefore an empty list of cells, which is not the same as having no rows.
    all["CQETopNInfos"] = {[](CQESession*) {
                               return Elements{unknownOf(mock<zxtest::MockTopNInfo>()),
                                               unknownOf(mock<zxtest::MockTopNInfo>())};
                           },
                           {{}, {}}};
    all["CSimpleQETables"] = {tableElements, tableRows};
    all["CSimpleQETables created read-only"] = {tableElements, tableRows};
    all["CQEFields"] = {fieldElements, fieldRows};
    all["CQEFields created read-only"] = {fieldElements, fieldRows};
    // One row per field of the index, numbered from 1.
    all["CQEIndexes"] = {
        [](CQESession* session) {
            // An index over two fields gives two rows that repeat its name, table and flags and
            // differ only in ordinal and field.
            auto index = mock<zxtest::MockIndex>();
            ON_CALL(*index, get_Name(_)).WillByDefault(text(u"PK_lines"));
            ON_CALL(*index, get_table(_))
                .WillByDefault(object(CComPtr<IQETable>(tableNamed(u"lines", u"main.lines"))));
            ON_CALL(*index, get_IsPrimaryKey(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
            ON_CALL(*index, get_HasUniqueValues(_))
                .WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
            ON_CALL(*index, get_Fields(_))
                .WillByDefault(object(fieldsNamed(session, {u"Order", u"Line"})));
            // The second index shows that numbering starts again at 1 for each index. It has no
            // table set up, which gives an empty text, and its uniqueness getter fails, which
            // leaves that cell without a value.
            auto single = mock<zxtest::MockIndex>();
            ON_CALL(*single, get_Name(_)).WillByDefault(text(u"IX_note"));
            ON_CALL(*single, get_IsPrimaryKey(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
            ON_CALL(*single, get_HasUniqueValues(_)).WillByDefault(fails);
            ON_CALL(*single, get_Fields(_)).WillByDefault(object(fieldsNamed(session, {u"Note"})));
            return Elements{unknownOf(index), unknownOf(single)};
        },
        {{T("PK_lines"), T("main.lines"), "true", "true", U(1), T("Order")},
         {T("PK_lines"), T("main.lines"), "true", "true", U(2), T("Line")},
         {T("IX_note"), T(""), "false", kEmptyCell, U(1), T("Note")}}};
    all["CQEParameters"] = {
        [](CQESession*) {
            // The attributes, size and precision are chosen to differ, 2, 40 and 0, so that
            // exchanged columns would show. The table column holds the qualified name.
            auto parameter = mock<zxtest::MockParameter>();
            ON_CALL(*parameter, get_Name(_)).WillByDefault(text(u"Region"));
            ON_CALL(*parameter, get_Description(_)).WillByDefault(text(u"The region"));
            ON_CALL(*parameter, get_IsConstant(_))
                .WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
            ON_CALL(*parameter, get_DataType(_)).WillByDefault(gives(QEStringValue));
            ON_CALL(*parameter, get_FieldSize(_)).WillByDefault(gives(LONG(40)));
            ON_CALL(*parameter, get_FieldKind(_)).WillByDefault(gives(QEFieldKind_Parameter));
            ON_CALL(*parameter, get_FullName(_)).WillByDefault(text(u"{?Region}"));
            ON_CALL(*parameter, get_Attributes(_)).WillByDefault(gives(LONG(2)));
            ON_CALL(*parameter, get_Precision(_)).WillByDefault(gives(LONG(0)));
            ON_CALL(*parameter, get_table(_))
                .WillByDefault(object(CComPtr<IQETable>(tableNamed(u"sales", u"main.sales"))));
            ON_CALL(*parameter, get_direction(_)).WillByDefault(gives(QEInputParameter));
            ON_CALL(*parameter, get_IsNullable(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
            ON_CALL(*parameter, get_AllowsMultipleValues(_))
                .WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
            ON_CALL(*parameter, get_AllowsRanges(_))
                .WillByDefault(gives(VARIANT_BOOL(VARIANT_TRUE)));
            // The default value of any type, as the text column shows it.
            ON_CALL(*parameter, get_DefaultValue(_)).WillByDefault(variantOf(7));
            return Elements{unknownOf(parameter)};
        },
        {{T("Region"), T("The region"), "false", N(QEStringValue), N(40), N(QEFieldKind_Parameter),
          T("{?Region}"), N(2), N(0), T("main.sales"), N(QEInputParameter), "true", "false", "true",
          T("7")}}};
    all["CQEParameterValues"] = {
        [](CQESession*) {
            // This parameter is only a local variable, but the action of get_Parameter holds a
            // reference, so it is still there when the schema rows are built.
            auto parameter = mock<zxtest::MockParameter>();
            ON_CALL(*parameter, get_Name(_)).WillByDefault(text(u"Region"));
            auto value = mock<zxtest::MockParameterValue>();
            ON_CALL(*value, get_Parameter(_))
                .WillByDefault(object(CComPtr<IQEParameter>(parameter.p)));
            ON_CALL(*value, get_Value(_)).WillByDefault(variantOf(u"North"));
            return Elements{unknownOf(value)};
        },
        {{T("Region"), T("North")}}};
    // A password's value never leaves in a schema rowset.
    all["CQEProperties"] = {
        [](CQESession*) {
            auto plain = mock<zxtest::MockProperty>();
            ON_CALL(*plain, get_Name(_)).WillByDefault(text(u"Read Only"));
            ON_CALL(*plain, get_LocalizedName(_)).WillByDefault(text(u"Read-only"));
            ON_CALL(*plain, get_Description(_)).WillByDefault(text(u"Opens the file read-only"));
            ON_CALL(*plain, get_Value(_)).WillByDefault(variantOf(u"Yes"));
            ON_CALL(*plain, get_DataType(_)).WillByDefault(gives(QEStringValue));
            ON_CALL(*plain, get_Attributes(_)).WillByDefault(gives(LONG(0)));
            // Set up like the plain property apart from its texts and attributes, so that only the
            // value cell may be treated differently. Its other five cells have to appear in full.
            auto password = mock<zxtest::MockProperty>();
            ON_CALL(*password, get_Name(_)).WillByDefault(text(u"Password"));
            ON_CALL(*password, get_LocalizedName(_)).WillByDefault(text(u"Password"));
            ON_CALL(*password, get_Description(_)).WillByDefault(text(u"The password"));
            ON_CALL(*password, get_Value(_)).WillByDefault(variantOf(u"secret"));
            ON_CALL(*password, get_DataType(_)).WillByDefault(gives(QEStringValue));
            // The password flag is combined with another bit. Code that compared the attributes
            // for equality with the flag, and did not test the bit, would miss this property.
            ON_CALL(*password, get_Attributes(_))
                .WillByDefault(gives(LONG(QEPropAttribute_Password | 1)));
            return Elements{unknownOf(plain), unknownOf(password)};
        },
        {{T("Read Only"), T("Read-only"), T("Opens the file read-only"), T("Yes"), N(QEStringValue),
          N(0)},
         {T("Password"), T("Password"), T("The password"), kEmptyCell, N(QEStringValue),
          N(QEPropAttribute_Password | 1)}}};
    all["CQERowsetColumns"] = {
        [](CQESession*) {
            // The name column shows the field's FullName, the same text these columns are looked
            // up by. The integer 42 is shown as text, because the Value column is of type text.
            auto column = mock<zxtest::MockRowsetColumn>();
            ON_CALL(*column, get_Field(_))
                .WillByDefault(object(CComPtr<IQEField>(fieldNamed(u"Id", u"orders.Id"))));
            ON_CALL(*column, get_Value(_)).WillByDefault(variantOf(42));
            return Elements{unknownOf(column)};
        },
        {{T("orders.Id"), T("42")}}};
    all["CQEServerFunctionCategories"] = {
        [](CQESession*) {
            auto category = mock<zxtest::MockServerFunctionCategory>();
            ON_CALL(*category, get_Name(_)).WillByDefault(text(u"String"));
            return Elements{unknownOf(category)};
        },
        {{T("String")}}};
    // One row per argument, and one for a function without arguments.
    all["CQEServerFunctions"] = {
        [](CQESession* session) {
            // Makes a real argument collection from a record with no arguments and then fills it
            // with mocks. append works although the class refuses Add, and an empty list gives a
            // collection without entries.
            auto argumentsOf =
                [session](std::initializer_list<std::pair<const char16_t*, QEValueTypeEnum>> list) {
                    DbServerFunction record{48, nullptr, QEUnknownValue, 0, nullptr, nullptr, 0};
                    CQEServerFunctionArguments* made = nullptr;
                    EXPECT_EQ(S_OK, CQEServerFunctionArguments::Create(&made, session, &record));
                    CComPtr<IQEServerFunctionArguments> arguments;
                    // Takes over the creator's reference, as in fieldsNamed, so the returned
                    // pointer is the only owner.
                    arguments.Attach(made);
                    for (const auto& [name, type] : list) {
                        auto argument = mock<zxtest::MockServerFunctionArgument>();
                        ON_CALL(*argument, get_Name(_)).WillByDefault(zxtest::textOf(name));
                        ON_CALL(*argument, get_DataType(_)).WillByDefault(gives(type));
                        EXPECT_EQ(S_OK, made->append(argument));
                    }
                    return arguments;
                };
            // Three arguments give three rows for Substr, numbered 1 to 3, with category, name and
            // return type repeated in each.
            const CComPtr<IQEServerFunctionArguments> arguments = argumentsOf(
                {{u"text", QEStringValue}, {u"count", QEInt32sValue}, {u"start", QEInt32sValue}});
            auto substr = mock<zxtest::MockServerFunction>();
            ON_CALL(*substr, get_CategoryName(_)).WillByDefault(zxtest::textOf(u"String"));
            ON_CALL(*substr, get_Name(_)).WillByDefault(zxtest::textOf(u"Substr"));
            ON_CALL(*substr, get_ReturnType(_)).WillByDefault(gives(QEStringValue));
            ON_CALL(*substr, get_Arguments(_)).WillByDefault(object(arguments));

            // Pi has a collection with no entries, not a missing one. It still gets one row with
            // ordinal 1 and no values for the argument's name and type, so functions without
            // arguments do not vanish from the schema.
            const CComPtr<IQEServerFunctionArguments> withoutArguments = argumentsOf({});
            auto pi = mock<zxtest::MockServerFunction>();
            ON_CALL(*pi, get_CategoryName(_)).WillByDefault(zxtest::textOf(u"Math"));
            ON_CALL(*pi, get_Name(_)).WillByDefault(zxtest::textOf(u"Pi"));
            ON_CALL(*pi, get_ReturnType(_)).WillByDefault(gives(QENumberValue));
            ON_CALL(*pi, get_Arguments(_)).WillByDefault(object(withoutArguments));
            return Elements{unknownOf(substr), unknownOf(pi)};
        },
        {{T("String"), T("Substr"), N(QEStringValue), N(1), T("text"), N(QEStringValue)},
         {T("String"), T("Substr"), N(QEStringValue), N(2), T("count"), N(QEInt32sValue)},
         {T("String"), T("Substr"), N(QEStringValue), N(3), T("start"), N(QEInt32sValue)},
         {T("Math"), T("Pi"), N(QENumberValue), N(1), kEmptyCell, kEmptyCell}}};
    // The field's FullName, not its Name.
    all["CQESortFields"] = {
        [](CQESession*) {
            // The row shows "orders.Id" although a sort field is looked up by the plain name of
            // its field. Display and lookup use different texts here.
            auto sort = mock<zxtest::MockSortField>();
            ON_CALL(*sort, get_Field(_))
                .WillByDefault(object(CComPtr<IQEField>(fieldNamed(u"Id", u"orders.Id"))));
            // False is the value to test, since it is also what distinguishes a descending sort
            // from the usual order.
            ON_CALL(*sort, get_Ascending(_)).WillByDefault(gives(VARIANT_BOOL(VARIANT_FALSE)));
            return Elements{unknownOf(sort)};
        },
        {{T("orders.Id"), "false"}}};
    return all;
}

// The rows of a schema rowset, each the cells of its columns in order.
std::vector<Row> readRows(IQERowset* rowset) {
    std::vector<Row> rows;
    // Fetched once for the whole rowset. The values asked for after each MoveNext are those of the
    // row then current.
    CComPtr<IQERowsetColumns> columns;
    EXPECT_EQ(S_OK, rowset->get_Columns(&columns));
    LONG count = 0;
    EXPECT_EQ(S_OK, columns->get_Count(&count));
    for (;;) {
        // Starts as true so that a failing get_EOF ends the loop.
        VARIANT_BOOL atEnd = VARIANT_TRUE;
        EXPECT_EQ(S_OK, rowset->get_EOF(&atEnd));
        // The limit ends the loop for a rowset that never reports its end: it returns after 17
        // rows, far more than the largest sample has, and the comparison then fails instead of the
        // test hanging.
        if (atEnd != VARIANT_FALSE || rows.size() > 16)
            return rows;
        Row row;
        for (LONG k = 0; k < count; ++k) {
            CComPtr<IQERowsetColumn> column;
            EXPECT_EQ(S_OK, columns->get_Item(CComVariant(int32_t(k)), &column));
            CComVariant value;
            EXPECT_EQ(S_OK, column->get_Value(&value));
            // show keeps the type visible, so comparing the rows also compares the cell types.
            row.push_back(show(value));
        }
        rows.push_back(std::move(row));
        EXPECT_EQ(S_OK, rowset->MoveNext());
    }
}

// Pairs each row of cases() that has a schema with the sample of the same name, fills the
// collection through append and compares the rowset read back with the expected rows.
TEST_F(CollectionClassesTest, EachSchemaGivesTheRowsAndCellsOfItsElements) {
    const std::map<std::string, Sample> all = samples();
    for (const Case& c : cases()) {
        // The connection's tables fetch every table through their connection first, and this
        // one has none: their rows are those of the simple tables, which share the table schema.
        if (!c.schemaTable || std::string(c.name) == "CQETables")
            continue;
        SCOPED_TRACE(c.name);
        const auto sample = all.find(c.name);
        // Fails for a class added to cases() with a schema but without a sample, so a new schema
        // cannot go untested unnoticed.
        ASSERT_NE(all.end(), sample) << "every class with a schema has a sample";
        Made made = c.make(owner_);
        ASSERT_TRUE(made.collection);
        // Held in a local variable for the whole round, because a collection may keep its elements
        // without a reference.
        const Elements elements = sample->second.elements(owner_);
        for (const CComPtr<IUnknown>& element : elements)
            ASSERT_EQ(S_OK, made.append(element));
        CComPtr<IQERowset> rowset;
        ASSERT_EQ(S_OK, made.build(connection_, &rowset));
        EXPECT_EQ(sample->second.rows, readRows(rowset));
        // Taken down in order: the rowset is closed and released, then the collection, and the
        // elements go last at the end of the loop body.
        EXPECT_EQ(S_OK, rowset->Close());
        rowset = nullptr;
        made = Made();
        zxtest::takeRaised();
    }
}

// A sort-field collection made read-only refuses Remove by position, by entry and by the field
// sorted on, which a writable one looks up among its entries: the refusal is not taken for a
// position that names no entry.
TEST_F(CollectionClassesTest, AReadOnlySortFieldCollectionRefusesEveryRemove) {
    CQESortFields* made = nullptr;
    ASSERT_EQ(S_OK, CQESortFields::CreateInstance(&made, owner_));
    CComPtr<IQESortFields> sorts;
    sorts.Attach(made);
    CComPtr<zxtest::MockField> field(new NiceMock<zxtest::MockField>);
    CComPtr<zxtest::MockSortField> sort(new NiceMock<zxtest::MockSortField>);
    // Links the entry to the field, so that Remove called with the field has something to find.
    ON_CALL(*sort, get_Field(_)).WillByDefault(object(CComPtr<IQEField>(field.p)));
    // Filled while still writable, then switched. The entry has to be there, or a refusal could
    // not be told from an item that does not exist.
    ASSERT_EQ(S_OK, made->append(sort));
    made->setReadOnly(true);

    // The three kinds of index in turn: position 0, the entry itself, and the field it sorts on.
    // Each has to give the read-only refusal with its message.
    for (const CComVariant& index :
         {CComVariant(int32_t(0)), CComVariant(static_cast<IUnknown*>(sort.p)),
          CComVariant(static_cast<IUnknown*>(field.p))}) {
        EXPECT_EQ(kChangeRefused, sorts->Remove(index));
        EXPECT_EQ(kReadOnlyMessage, zxtest::takeRaised().message);
        LONG count = 0;
        EXPECT_EQ(S_OK, sorts->get_Count(&count));
        // The entry must still be there after each attempt, since an error code alone would not
        // show that nothing was removed.
        EXPECT_EQ(1, count);
    }
    // The counter-check: with the flag off, the same removal by field succeeds. The refusals above
    // therefore came from the flag and not from a lookup that failed.
    made->setReadOnly(false);
    EXPECT_EQ(S_OK, sorts->Remove(CComVariant(static_cast<IUnknown*>(field.p))));
    // Starts at 1 so that the 0 expected below has to be written by the call.
    LONG count = 1;
    EXPECT_EQ(S_OK, sorts->get_Count(&count));
    EXPECT_EQ(0, count);
}

// A property kept as not removable is refused by Remove; once it has left the collection (by
// RemoveAll), its identity leaves the set of those that cannot be removed, so the same object
// added again as an ordinary property can be.
TEST_F(CollectionClassesTest, ARemovedPropertyLeavesTheNonRemovableSet) {
    CQEProperties* made = nullptr;
    ASSERT_EQ(S_OK, CQEProperties::Create(&made, owner_, false, true, false));
    CComPtr<IQEProperties> properties;
    properties.Attach(made);
    CComPtr<zxtest::MockProperty> kept(new NiceMock<zxtest::MockProperty>);
    ON_CALL(*kept, get_Name(_)).WillByDefault(text(u"Kept"));
    // Names the property by its object, so the same index can be used before and after it is put
    // back.
    const CComVariant byObject(static_cast<IUnknown*>(kept.p));

    // The second argument says whether the property may be removed. It is false here and true when
    // the same object is added again below.
    ASSERT_EQ(S_OK, made->appendProperty(kept, false));
    EXPECT_EQ(HRESULT(0x80049009u), properties->Remove(byObject));
    EXPECT_EQ(u"The specified item cannot be removed from the collection.",
              zxtest::takeRaised().message);
    // The refusal also holds for a lookup by name, and "kept" finds "Kept" because case is
    // ignored. A protected property gives its own code, not the one for a read-only collection.
    EXPECT_EQ(HRESULT(0x80049009u), properties->Remove(CComVariant(u"kept")));
    zxtest::takeRaised();

    // RemoveAll takes out even the property that Remove refuses, which is how it can leave the
    // collection at all.
    EXPECT_EQ(S_OK, properties->RemoveAll());
    // The same object as before, not a copy. Had its identity stayed in the set of properties that
    // cannot be removed, the Remove below would be refused in spite of the true passed here.
    ASSERT_EQ(S_OK, made->appendProperty(kept, true));
    EXPECT_EQ(S_OK, properties->Remove(byObject));
    LONG count = 1;
    EXPECT_EQ(S_OK, properties->get_Count(&count));
    EXPECT_EQ(0, count);
}

} // namespace
