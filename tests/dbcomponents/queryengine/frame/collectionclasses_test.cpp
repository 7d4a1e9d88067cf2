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
#include <span>
#include <utility>
#include <vector>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using Columns = std::vector<std::pair<std::u16string, QEValueTypeEnum>>;

constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);
constexpr char16_t kReadOnlyMessage[] =
    u"This property is currently in a read-only state and cannot be modified.";

// A collection made by one row, reached through the template's operations.
struct Made {
    CComPtr<IUnknown> collection;
    std::function<HRESULT(IUnknown*)> add;
    std::function<HRESULT(IUnknown*)> append;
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
    if (!made)
        return result;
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
        std::vector<NQLib500::SWCharString> names;
        std::vector<QEValueTypeEnum> types;
        const HRESULT hr = made->describeSchema(table, names, types);
        EXPECT_EQ(names.size(), types.size());
        for (size_t i = 0; i < names.size() && i < types.size(); ++i)
            columns.emplace_back(std::u16string(names[i].view()), types[i]);
        return hr;
    };
    if constexpr (requires(C * c, T * t) { c->getName(t); }) {
        result.itemByName = [made](const char16_t* name, IUnknown** found) {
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
    return [held](O** out) {
        *out = held;
        held->AddRef();
        return S_OK;
    };
}

// A stand-in of element interface M whose lookup key (set up by keyed) is the text.
template <class M, class Setup>
std::function<CComPtr<IUnknown>(const char16_t*)> standIn(Setup keyed) {
    return [keyed](const char16_t* key) {
        CComPtr<M> element(new NiceMock<M>);
        keyed(*element, key);
        CComPtr<IUnknown> unknown;
        element->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        return unknown;
    };
}
template <class M>
std::function<CComPtr<IUnknown>(const char16_t*)> plainStandIn() {
    return standIn<M>([](M&, const char16_t*) {});
}

struct Case {
    const char* name;
    const IID* iid;
    bool answersQEBase;
    bool readOnly;
    // Null: the class has no schema and BuildSchemaRowset answers E_NOTIMPL.
    const char16_t* schemaTable;
    Columns columns;
    std::function<Made(CQESession*)> make;
    // A stand-in element with the given lookup key; null where Add needs none (read-only).
    std::function<CComPtr<IUnknown>(const char16_t*)> element;
    // Item by a name that is not there: a connection's tables ask the connection, whose
    // table catalog does not fetch yet.
    HRESULT absentName = DISP_E_BADINDEX;
};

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

const auto tableKeyed = [](zxtest::MockTable& table, const char16_t* key) {
    ON_CALL(table, get_QualifiedName(_)).WillByDefault(text(key));
};
const auto fieldKeyed = [](zxtest::MockField& field, const char16_t* key) {
    ON_CALL(field, get_Name(_)).WillByDefault(text(key));
};

DbServerFunction noArguments{48, nullptr, 255, 0, nullptr, nullptr, 0};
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
             return collectionOf<IQETopNInfos, IQETopNInfo>(&CQETopNInfos::CreateInstance, s);
         },
         plainStandIn<zxtest::MockTopNInfo>()},
        {"CQETables", &IID_IQETables, true, true, u"QETables", kTableColumns,
         [](CQESession* s) {
             return collectionOf<IQETables, IQETable>(&CQETables::Create, s, nullptr);
         },
         standIn<zxtest::MockTable>(tableKeyed), E_NOTIMPL},
        {"CSimpleQETables", &IID_IQETables, true, false, u"QETables", kTableColumns,
         [](CQESession* s) {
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
                 ON_CALL(m, get_NativeTypeName(_)).WillByDefault(text(key));
             })},
    };
}

class CollectionClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        ASSERT_EQ(S_OK, session_->CreateConnection(&connection_));
    }
    void TearDown() override {
        zxtest::takeRaised();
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
        EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQEBase));
        EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));

        // Add: refused with message 122 when read-only, before the element is looked at.
        if (c.readOnly) {
            CComPtr<IUnknown> element = c.element ? c.element(u"x") : nullptr;
            EXPECT_EQ(kChangeRefused, made.add(element));
            EXPECT_EQ(kReadOnlyMessage, zxtest::takeRaised().message);
        } else if (c.element) {
            elements.push_back(c.element(u"x"));
            EXPECT_EQ(S_OK, made.add(elements.back()));
        }

        // Schema: the rowset's name and the columns, or E_NOTIMPL without error information.
        CComPtr<IQERowset> rowset;
        const HRESULT built = made.build(connection_, &rowset);
        NQLib500::SWCharString table;
        Columns columns;
        const HRESULT described = made.describe(table, columns);
        if (!c.schemaTable) {
            EXPECT_EQ(E_NOTIMPL, built);
            EXPECT_EQ(E_NOTIMPL, described);
            EXPECT_FALSE(zxtest::takeRaised().present);
        } else {
            ASSERT_EQ(S_OK, built);
            BSTR name = nullptr;
            rowset->get_Name(&name);
            EXPECT_EQ(c.schemaTable, zxtest::takeText(name));
            EXPECT_EQ(S_OK, described);
            EXPECT_EQ(c.columns, columns);
            rowset->Close();
            rowset = nullptr;
        }

        // Lookup: trimmed and lower-cased; the older of two equal names first.
        if (made.itemByName) {
            ASSERT_TRUE(c.element);
            for (const char16_t* key : {u"Amount", u"amount", u"Other"}) {
                elements.push_back(c.element(key));
                EXPECT_EQ(S_OK, made.append(elements.back()));
            }
            CComPtr<IUnknown> found;
            EXPECT_EQ(S_OK, made.itemByName(u" AMOUNT ", &found));
            CComPtr<IUnknown> foundIdentity;
            if (found) {
                found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&foundIdentity));
            }
            EXPECT_EQ(elements[elements.size() - 3].p, foundIdentity.p);
            CComPtr<IUnknown> missing;
            EXPECT_EQ(c.absentName, made.itemByName(u"absent", &missing));
        }
        made = Made();
        zxtest::takeRaised();
    }
}

} // namespace
