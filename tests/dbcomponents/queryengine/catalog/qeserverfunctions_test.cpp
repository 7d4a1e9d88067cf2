// Server functions: SQLite's categories chosen by the two flags and their schema rows, a list
// the test builds (overloads, a function without arguments, type mappings, damaged entries,
// values outside the enumerations), a driver without the entry point and the connection's
// gates.
#include "catalogtesting.h"
#include "collectioniter.h"
#include "schemarowsettesting.h"

#include "iqeserverfunction.h"
#include "iqeserverfunctionargument.h"
#include "iqeserverfunctionarguments.h"
#include "iqeserverfunctioncategories.h"
#include "iqeserverfunctioncategory.h"
#include "iqeserverfunctions.h"
#include "iqetypemappingitem.h"
#include "iqetypemappingitems.h"
#include "qeserverfunction.h"
#include "qeserverfunctioncategories.h"
#include "qeserverfunctioncategory.h"

#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zxtest::takeRaised;
using zxtest::textOf;
using zxtest::utf8Of;

// Expected when the driver supports expressions but the connection has not been opened.
constexpr HRESULT kClosed = HRESULT(0x80049014u);

// The names of the items of any of the collections, in order.
template <class Collection>
std::vector<std::string> namesOf(Collection* collection) {
    // One helper serves four kinds of collection, because every item is asked for each interface
    // and the first one it has supplies the name.
    std::vector<std::string> names;
    for (CollectionIter<IQEBase> it(collection); it.current(); it.next()) {
        // CComQIPtr is null when the item lacks the interface, which is what the chain of
        // conditions below relies on.
        CComQIPtr<IQEServerFunctionCategory> category(it.current());
        CComQIPtr<IQEServerFunction> function(it.current());
        CComQIPtr<IQEServerFunctionArgument> argument(it.current());
        CComQIPtr<IQETypeMappingItem> item(it.current());
        // For a type mapping the native type name is used. An item with none of the four
        // interfaces gives "?", so it still takes a place in the list and a comparison fails
        // visibly.
        names.push_back(utf8Of(
            category
                ? textOf<IQEServerFunctionCategory>(category, &IQEServerFunctionCategory::get_Name)
            : function ? textOf<IQEServerFunction>(function, &IQEServerFunction::get_Name)
            : argument
                ? textOf<IQEServerFunctionArgument>(argument, &IQEServerFunctionArgument::get_Name)
            : item ? textOf<IQETypeMappingItem>(item, &IQETypeMappingItem::get_NativeTypeName)
                   : u"?"));
    }
    return names;
}

// The helpers fetch a connection's categories and single items; lists that a test builds itself go
// directly to the category class.
class ServerFunctionsTest : public zxtest::CatalogTest {
protected:
    // The two flags have the same type, so swapping them compiles: aggregates come first, ordinary
    // functions second.
    static CComPtr<IQEServerFunctionCategories>
    categoriesOf(IQEConnection* connection, VARIANT_BOOL aggregates, VARIANT_BOOL functions) {
        CComPtr<IQEServerFunctionCategories> categories;
        EXPECT_EQ(S_OK,
                  connection->get_ServerFunctionCategories(aggregates, functions, &categories))
            << utf8Of(takeRaised().message);
        return categories;
    }
    // Item appears just in the return type and cannot be deduced, and since it is the second
    // parameter, callers have to spell out both.
    template <class Collection, class Item>
    static CComPtr<Item> item(Collection* collection, const CComVariant& index) {
        CComPtr<Item> found;
        EXPECT_EQ(S_OK, collection->get_Item(index, &found));
        return found;
    }
};

TEST_F(ServerFunctionsTest, SqlitesCategoriesByTheFlags) {
    CComPtr<IQEConnection> connection = openSqlite();
    // The Aggregate category comes last even though its flag is the first argument. The two calls
    // below split this list into its parts, one flag at a time.
    EXPECT_EQ((std::vector<std::string>{"String", "Math", "Date/Time", "Aggregate"}),
              namesOf(categoriesOf(connection, VARIANT_TRUE, VARIANT_TRUE).p));
    EXPECT_EQ((std::vector<std::string>{"Aggregate"}),
              namesOf(categoriesOf(connection, VARIANT_TRUE, VARIANT_FALSE).p));
    EXPECT_EQ((std::vector<std::string>{"String", "Math", "Date/Time"}),
              namesOf(categoriesOf(connection, VARIANT_FALSE, VARIANT_TRUE).p));

    CComPtr<IQEServerFunctionCategories> categories =
        categoriesOf(connection, VARIANT_TRUE, VARIANT_TRUE);
    const zxtest::SchemaRows read = zxtest::readSchema(categories.p, connection.p);
    EXPECT_EQ("QEServerFunctionCategories", read.name);
    EXPECT_EQ((std::vector<std::string>{"CategoryName"}), read.columns);
    // One row per category, whatever number of functions it holds.
    EXPECT_EQ(4u, read.rows.size());

    // Found by name in any case; a row per argument.
    CComPtr<IQEServerFunctionCategory> strings =
        item<IQEServerFunctionCategories, IQEServerFunctionCategory>(categories,
                                                                     CComVariant(u"STRING"));
    // Fatal, because the pointer is used on the next lines.
    ASSERT_NE(nullptr, strings.p);
    CComPtr<IQEServerFunctions> functions;
    ASSERT_EQ(S_OK, strings->get_ServerFunctions(&functions));
    const zxtest::SchemaRows rows = zxtest::readSchema(functions.p, connection.p);
    EXPECT_EQ("QEServerFunctions", rows.name);
    EXPECT_EQ((std::vector<std::string>{"CategoryName", "FunctionName", "ReturnType",
                                        "ArgumentOrdinal", "ArgumentName", "ArgumentType"}),
              rows.columns);
    // Only the rows of one function are kept, so the test does not depend on the rest of the
    // String category. Cell 1 is FunctionName.
    std::vector<std::vector<std::string>> substr;
    for (const auto& row : rows.rows) {
        if (row[1] == "substr")
            substr.push_back(row);
    }
    // Types appear in the rows as the decimal value of the enumeration, so the expected text is
    // made from the constants.
    const std::string text = std::to_string(QEStringValue);
    const std::string integer = std::to_string(QEInt64sValue);
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{"String", "substr", text, "1", "text", text},
                                               {"String", "substr", text, "2", "start", integer},
                                               {"String", "substr", text, "3", "length", integer}}),
        substr);
}

TEST_F(ServerFunctionsTest, ABuiltListKeepsWhatIsReadable) {
    CComPtr<IQEConnection> connection = openSqlite();
    // These records are filled by position, size first, so the order of the values must follow the
    // structs' members. The casts drop const from literals that must not be written to.
    DbServerFunctionArgument first{sizeof(DbServerFunctionArgument), const_cast<DbChar*>(u"x"),
                                   QENumberValue};
    // Values that name no member of the enumerations (within their range) come through.
    DbServerFunctionArgument odd{sizeof(DbServerFunctionArgument), const_cast<DbChar*>(u"y"), 77};
    // The count given for this array is 3, with the null entry included. Skipping it leaves x and
    // y as arguments 1 and 2.
    DbServerFunctionArgument* twoArguments[] = {&first, nullptr, &odd};
    DbTypeMappingItem number{sizeof(DbTypeMappingItem), const_cast<DbChar*>(u"NUMBER"),
                             QENumberValue};
    DbTypeMappingItem strange{sizeof(DbTypeMappingItem), const_cast<DbChar*>(u"BLOBBY"), 199};
    DbTypeMappingItem* items[] = {nullptr, &number, &strange};
    // The count of 3 includes the null at the front. The final 1 is the argument index that the
    // function must report later.
    DbTypeMappingList mapping{sizeof(DbTypeMappingList), 3, items, 1};
    DbServerFunction overloadOne{sizeof(DbServerFunction),
                                 const_cast<DbChar*>(u"pick"),
                                 QENumberValue,
                                 3,
                                 twoArguments,
                                 &mapping,
                                 QEServerFn_Overloaded | QEServerFn_InfiniteParams};
    // Shares its name with the function above but has neither arguments nor a mapping, so the two
    // must stay separate entries.
    DbServerFunction overloadTwo{sizeof(DbServerFunction),
                                 const_cast<DbChar*>(u"pick"),
                                 QEStringValue,
                                 0,
                                 nullptr,
                                 nullptr,
                                 0x4000};
    DbServerFunction now{
        sizeof(DbServerFunction), const_cast<DbChar*>(u"now"), 200, 0, nullptr, nullptr,
        QEServerFn_NoParentheses};
    // The null between the overloads takes no place in the resulting collection: overloadTwo is
    // entry 2 here and item 1 there.
    DbServerFunction* functions[] = {&overloadOne, nullptr, &overloadTwo, &now};
    DbServerFunctionCategory general{sizeof(DbServerFunctionCategory),
                                     const_cast<DbChar*>(u"General"), 4, functions};
    // A category without functions is kept, not dropped.
    DbServerFunctionCategory empty{sizeof(DbServerFunctionCategory), const_cast<DbChar*>(u"Empty"),
                                   0, nullptr};
    DbServerFunctionCategory* categoryArray[] = {nullptr, &general, &empty};
    DbServerFunctionList list{sizeof(DbServerFunctionList), 3, categoryArray};

    CQEServerFunctionCategories* made = nullptr;
    // Builds the whole tree from the list, without a driver call. The records are locals that live
    // to the end of the test.
    ASSERT_EQ(S_OK, CQEServerFunctionCategories::Create(&made, owner(), &list));
    CComPtr<IQEServerFunctionCategories> categories;
    categories.Attach(made);
    // The null category is passed over and the order of the others is kept.
    EXPECT_EQ((std::vector<std::string>{"General", "Empty"}), namesOf(categories.p));

    CComPtr<IQEServerFunctionCategory> category =
        item<IQEServerFunctionCategories, IQEServerFunctionCategory>(categories,
                                                                     CComVariant(u"general"));
    CComPtr<IQEServerFunctions> functionList;
    ASSERT_EQ(S_OK, category->get_ServerFunctions(&functionList));
    EXPECT_EQ((std::vector<std::string>{"pick", "pick", "now"}), namesOf(functionList.p));
    CComPtr<IQEServerFunction> byName =
        item<IQEServerFunctions, IQEServerFunction>(functionList, CComVariant(u"PICK"));
    CComPtr<IQEServerFunction> firstOne =
        item<IQEServerFunctions, IQEServerFunction>(functionList, CComVariant(int32_t(0)));
    // A name finds one overload, so the other can be reached by position but not by name.
    EXPECT_EQ(firstOne.p, byName.p) << "the first of the overloads";

    const std::string number6 = std::to_string(QENumberValue);
    // The third array entry, y, gets ordinal 2 because the null was skipped. A function without
    // arguments still has one row, with ordinal 1 and empty argument cells, so it does not vanish
    // from the listing.
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"General", "pick", number6, "1", "x", number6},
                  {"General", "pick", number6, "2", "y", "77"},
                  {"General", "pick", std::to_string(QEStringValue), "1", "", ""},
                  {"General", "now", "200", "1", "", ""}}),
              zxtest::readSchema(functionList.p, connection.p).rows);

    LONG attributes = 0;
    // Starts at -1, a value that is not expected, so the 1 below must come from the getter.
    LONG argumentIndex = -1;
    ASSERT_EQ(S_OK, byName->get_Attributes(&attributes));
    EXPECT_EQ(QEServerFn_Overloaded | QEServerFn_InfiniteParams, attributes);
    ASSERT_EQ(S_OK, byName->get_TypeMappingArgumentIndex(&argumentIndex));
    EXPECT_EQ(1, argumentIndex);
    CComPtr<IQETypeMappingItems> mapped;
    ASSERT_EQ(S_OK, byName->get_TypeMappingInfo(&mapped));
    // The null mapping entry is gone, and BLOBBY stays although its type value 199 names no member
    // of the enumeration.
    EXPECT_EQ((std::vector<std::string>{"NUMBER", "BLOBBY"}), namesOf(mapped.p));
    CComPtr<IQETypeMappingItem> blobby =
        item<IQETypeMappingItems, IQETypeMappingItem>(mapped, CComVariant(u"blobby"));
    QEValueTypeEnum mappedType = QEUnknownValue;
    ASSERT_EQ(S_OK, blobby->get_MappedType(&mappedType));
    EXPECT_EQ(199, mappedType);
    EXPECT_EQ(u"General", textOf<IQEServerFunction>(byName, &IQEServerFunction::get_CategoryName));

    // Position 1 is overloadTwo, the one without arguments or mapping.
    CComPtr<IQEServerFunction> second =
        item<IQEServerFunctions, IQEServerFunction>(functionList, CComVariant(int32_t(1)));
    ASSERT_EQ(S_OK, second->get_Attributes(&attributes));
    EXPECT_EQ(0x4000, attributes);
    ASSERT_EQ(S_OK, second->get_TypeMappingArgumentIndex(&argumentIndex));
    // Without a mapping the index is 0. The variable still held 1 from the first overload, so the
    // getter must have written it.
    EXPECT_EQ(0, argumentIndex);
    CComPtr<IQETypeMappingItems> noMapping;
    // A missing mapping is a failure with no object, whereas missing arguments, read next, give an
    // empty collection. Callers have to treat the two differently.
    EXPECT_EQ(E_FAIL, second->get_TypeMappingInfo(&noMapping));
    EXPECT_EQ(nullptr, noMapping.p);
    CComPtr<IQEServerFunctionArguments> noArguments;
    ASSERT_EQ(S_OK, second->get_Arguments(&noArguments));
    EXPECT_TRUE(namesOf(noArguments.p).empty());
    EXPECT_EQ(E_POINTER, second->get_Name(nullptr));
}

TEST_F(ServerFunctionsTest, NoListGivesNoCategoriesAndAMissingRecordIsRefused) {
    CQEServerFunctionCategories* made = nullptr;
    // A null list counts as no categories and succeeds; a null record for a single category or
    // function, below, is refused with E_POINTER.
    ASSERT_EQ(S_OK, CQEServerFunctionCategories::Create(&made, owner(), nullptr));
    CComPtr<IQEServerFunctionCategories> categories;
    categories.Attach(made);
    EXPECT_TRUE(namesOf(categories.p).empty());
    CQEServerFunctionCategory* category = nullptr;
    EXPECT_EQ(E_POINTER, CQEServerFunctionCategory::Create(&category, owner(), nullptr));
    CQEServerFunction* function = nullptr;
    EXPECT_EQ(E_POINTER, CQEServerFunction::Create(&function, owner(), nullptr, u"c"));
    // The refused calls must leave their outputs null, since the test holds raw pointers and
    // releases nothing.
    EXPECT_EQ(nullptr, category);
    EXPECT_EQ(nullptr, function);
}

TEST_F(ServerFunctionsTest, ADriverWithoutTheEntryPointHasNone) {
    // Without this the request would end at the capability check, with E_NOTIMPL, and never reach
    // the driver.
    fake_.setInfo(DbInfo_ExpressionsSupported, 1);
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQEServerFunctionCategories> categories =
        categoriesOf(connection, VARIANT_TRUE, VARIANT_TRUE);
    // The absence of the entry point shows up as an empty collection, not as an error or a null
    // pointer.
    ASSERT_NE(nullptr, categories.p);
    EXPECT_TRUE(namesOf(categories.p).empty());
    const auto calls = fake_.callsTo("DbGetServerFunctionInfo");
    ASSERT_EQ(1u, calls.size());
    // The two flags travel as one bit mask: 2 | 1 = 3 when both are set.
    EXPECT_EQ(3u, calls[0].arg1) << "aggregates 2 and server functions 1";
}

TEST_F(ServerFunctionsTest, TheCapabilityIsCheckedBeforeTheState) {
    // This connection is neither open nor capable of expressions, so the E_NOTIMPL below proves
    // which check comes first.
    CComPtr<IQEConnection> closed = connect();
    CComPtr<IQEServerFunctionCategories> categories;
    EXPECT_EQ(E_NOTIMPL,
              closed->get_ServerFunctionCategories(VARIANT_TRUE, VARIANT_TRUE, &categories));
    EXPECT_EQ(u"Expression Fields are not supported by this connection.", takeRaised().message);
    fake_.setInfo(DbInfo_ExpressionsSupported, 1);
    // A new connection is made after the capability was switched on; the closed state is then the
    // one remaining obstacle.
    CComPtr<IQEConnection> closedToo = connect();
    EXPECT_EQ(kClosed,
              closedToo->get_ServerFunctionCategories(VARIANT_TRUE, VARIANT_TRUE, &categories));
    // This connection is closed as well, so getting E_POINTER rather than kClosed shows that the
    // output pointer is checked before the state.
    EXPECT_EQ(E_POINTER,
              closedToo->get_ServerFunctionCategories(VARIANT_TRUE, VARIANT_TRUE, nullptr));
}

} // namespace
