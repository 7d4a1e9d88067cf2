/*
 * Checks the driver header from two compilers and from a loaded module. The entry-point list is
 * expanded here into a name array and a table of function pointers, then compared with a
 * hand-written list of names and with the names a C translation unit got from the same list.
 * Record layouts work alike: one list of rows is expanded in C++ and in C, and the two arrays are
 * walked in step. The remaining test loads a module and asks it for every listed name.
 */
#include "zxdb_shared/zxdb_driver.h"

#include "layout_rows.h"
#include "zxdb_driver_c11.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

struct EntryPoint {
    int number;
    std::string_view name;
};

// Only the number and the stringized name are used, so the array needs no definition of the
// functions and keeps the order of the list.
#define ZXDB_TEST_ENTRY(number, name, ret, params) EntryPoint{number, #name},
constexpr EntryPoint kEntryPoints[] = {ZXDB_ENTRY_POINTS(ZXDB_TEST_ENTRY)};
#undef ZXDB_TEST_ENTRY

// The exported names, in the order of the engine's table of entry points.
// clang-format off
constexpr std::array<std::string_view, 78> kDocumentedNames = {
    "IsThreadSafe", "InitPerThread", "UninitPerThread", "DbCanMakeThreadSafeConnection",
    "DbInitialize", "DbTerminate", "DbGetInfo", "DbFetchDatabaseType", "DbLogonServer",
    "DbLogonServer2", "DbNotifyEvent", "DbLogoffServer", "DbCancelLogon", "DbFreeLogonInfo",
    "DbFetchServerName", "DbMatchLogonInfo", "DbFetchLogonUIInfo2", "DbFetchLogonUIInfo",
    "DbUpdateLogonInfo", "DbFetchTableQualifiers", "DbFreeTableQualifiers", "DbFetchTableList",
    "DbFreeTableList", "DbFetchTableInfo", "DbCheckValidAlias", "DbFetchChildTableAndFieldList",
    "DbFreeChildTableAndFieldList", "DbFetchTableInfoEx", "DbFreeTableInfo",
    "DbFetchTableFields", "DbFreeFieldList", "DbFetchTableParameters", "DbFreeParametersList",
    "DbFetchTableIndexes", "DbFreeIndexList", "DbGetForeignKeyInfo",
    "DbFreeForeignKeyInfoList", "DbGetTableRelationships", "DbFreeRelationshipInfoList",
    "DbBuildCommand", "DbExecuteQuery", "DbCancelQuery", "DbCanAttachToRowset",
    "DbAttachToRowset", "DbCloseRowset", "DbUpdateFilter", "DbUpdateSort",
    "DbFetchRowsetFields", "DbGetChildRowsetInfo", "DbFreeChildRowsetInfoList",
    "DbBindToField", "DbFreeFieldBinding", "DbReadRecord", "DbGetBookmark", "DbFreeBookmark",
    "DbGetNRecords", "DbReadFieldValue", "DbReadVariantColumnValue", "DbFreeFieldValue",
    "DbCanOpenDataFile", "DbGetServerFunctionInfo", "DbFreeServerFunctionInfo",
    "DbParseExpressionOnServer", "DbFreeString", "DbFreeBlob", "DbFreeErrorInfo",
    "DbConvertValueToString", "DbHandleUIPropertyRequest", "DbFreePropertyCollection",
    "DbGetNativeConnectionPtr", "DbGetConnectionParameters", "DbSetConnectionParameterValues",
    "DbBindToFieldEx", "DbReadRecordEx", "DbForceInitialize", "DbForceTerminate",
    "DbExecuteQueryEx", "DbBuildFullyQualifiedTableName"};
// clang-format on

// The driver layer's table, built from the list as the driver layer builds it.
#define ZXDB_TEST_SLOT(number, name, ret, params) Pfn##name pfn##name;
// Only the size of this struct is used. Its members are all function pointers, so with 8-byte
// pointers 78 entries take 78 * 8 = 624 bytes.
struct EntryPointTable {
    ZXDB_ENTRY_POINTS(ZXDB_TEST_SLOT)
};
#undef ZXDB_TEST_SLOT

TEST(DriverEntryPoints, ListHoldsTheTableOf78UniqueNamesInOrder) {
    // The counts are asserted, not just expected, because the loop below uses one index for both
    // arrays and would read past the shorter one.
    ASSERT_EQ(size_t(ZXDB_ENTRY_POINT_COUNT), std::size(kEntryPoints));
    ASSERT_EQ(kDocumentedNames.size(), std::size(kEntryPoints));
    EXPECT_EQ(ZXDB_ENTRY_POINT_COUNT * sizeof(void*), sizeof(EntryPointTable));
    std::set<std::string_view> names;
    for (size_t i = 0; i < std::size(kEntryPoints); ++i) {
        // Numbers start at 1 and have no gaps: index 0 holds number 1 and index 77 holds number
        // 78.
        EXPECT_EQ(int(i) + 1, kEntryPoints[i].number) << kEntryPoints[i].name;
        EXPECT_EQ(kDocumentedNames[i], kEntryPoints[i].name) << "entry point " << i + 1;
        // The second member of insert's result is false for a name already in the set, which is
        // how a duplicate shows.
        EXPECT_TRUE(names.insert(kEntryPoints[i].name).second) << kEntryPoints[i].name;
    }
    ASSERT_EQ(std::size(kEntryPoints), zxdbCEntryPointCount);
    // A string_view on the left makes this a comparison of characters, not of the two pointers.
    for (size_t i = 0; i < zxdbCEntryPointCount; ++i)
        EXPECT_EQ(kEntryPoints[i].name, zxdbCEntryPointNames[i]);
}

// A module built with hidden visibility that declares the entry points through the list exports
// exactly those it defines, under their plain (unmangled) names, callable through the Pfn types.
TEST(DriverEntryPoints, ModuleExportsWhatItDefinesUnderPlainNames) {
    // RTLD_NOW makes an unresolved reference fail here instead of at a later call, and RTLD_LOCAL
    // keeps the module's symbols out of the lookups of other modules.
    void* module = dlopen(ZXDB_HEADERTEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, module) << dlerror();
    const std::set<std::string_view> defined = {"IsThreadSafe", "DbForceInitialize", "DbGetInfo",
                                                "DbFreeString"};
    for (const EntryPoint& ep : kEntryPoints) {
        // dlsym needs a terminated string, which a string_view does not promise, hence the copy.
        const bool found = dlsym(module, std::string(ep.name).c_str()) != nullptr;
        // This checks both directions: a defined name must be found, and a name that is only
        // declared must not be.
        EXPECT_EQ(defined.count(ep.name) != 0, found) << ep.name;
    }
    EXPECT_EQ(nullptr, dlsym(module, "zxdbHeaderTestHidden"));

    auto isThreadSafe = reinterpret_cast<PfnIsThreadSafe>(dlsym(module, "IsThreadSafe"));
    auto getInfo = reinterpret_cast<PfnDbGetInfo>(dlsym(module, "DbGetInfo"));
    ASSERT_NE(nullptr, isThreadSafe);
    ASSERT_NE(nullptr, getInfo);
    EXPECT_EQ(1, isThreadSafe());
    uint32_t value = 0;
    DbErrorInfo* err = nullptr;
    // The module answers with the number of the information asked for, so the value shows that the
    // arguments arrive in their places.
    EXPECT_EQ(uint32_t(DbErr_NoError), getInfo(nullptr, DbInfo_CanOpenDataFiles, &value, &err));
    EXPECT_EQ(uint32_t(DbInfo_CanOpenDataFiles), value);
    EXPECT_EQ(uint32_t(DbErr_InvalidArgument),
              getInfo(nullptr, DbInfo_CanOpenDataFiles, nullptr, &err));
    EXPECT_EQ(nullptr, err);
    // The function pointers taken above are invalid after this, so all calls come before it.
    dlclose(module);
}

struct LayoutRow {
    const char* record;
    const char* field;
    size_t expected;
    size_t actual;
};

#define ZXDB_TEST_CXX_SIZE(type, bytes) LayoutRow{#type, nullptr, bytes, sizeof(type)},
#define ZXDB_TEST_CXX_FIELD(record, field, offset)                                                 \
    LayoutRow{#record, #field, offset, offsetof(record, field)},
// Both languages expand the same row list, so row i describes the same record and field in each
// array.
const LayoutRow kCxxLayout[] = {ZXDB_TEST_LAYOUT_ROWS(ZXDB_TEST_CXX_SIZE, ZXDB_TEST_CXX_FIELD)};

// Gives texts such as "sizeof DbValue" for a size row and "DbValue.kind" for a field row.
std::string rowName(const char* record, const char* field) {
    return field == nullptr ? std::string("sizeof ") + record : std::string(record) + "." + field;
}

// Every record has its documented size and every field its documented offset, alike for a
// C++ and for a C driver.
TEST(DriverLayout, RecordsHaveTheDocumentedSizesAndOffsetsInCAndCxx) {
    ASSERT_EQ(std::size(kCxxLayout), zxdbCLayoutRowCount);
    for (size_t i = 0; i < zxdbCLayoutRowCount; ++i) {
        const LayoutRow& cxx = kCxxLayout[i];
        const ZxdbLayoutRow& c = zxdbCLayoutRows[i];
        const std::string name = rowName(cxx.record, cxx.field);
        EXPECT_EQ(cxx.expected, cxx.actual) << name << " in C++";
        EXPECT_EQ(c.expected, c.actual) << rowName(c.record, c.field) << " in C";
        EXPECT_EQ(name, rowName(c.record, c.field));
    }
}

TEST(DriverLayout, TextIsUtf16AndRecordsInitialiseAlikeInC) {
    static_assert(std::is_same_v<DbChar, char16_t>);
    const std::u16string expected = u"zxdb_\u00e9\U0001F600";
    EXPECT_EQ(expected, std::u16string(zxdbCText, zxdbCTextLength));
    // "zxdb_" takes five units, the accented letter one and the emoji two: 5 + 1 + 2 = 8, without
    // the terminator.
    EXPECT_EQ(size_t(8), zxdbCTextLength); // the emoji is a surrogate pair

    EXPECT_EQ(-1, zxdbCNoDateTime.julianDay);
    EXPECT_EQ(-1, zxdbCNoDateTime.seconds);
    EXPECT_EQ(0u, zxdbCNoDateTime.nanoseconds);
    // The C side fills this field with sizeof(DbValue), so the check also pins the record's size
    // under the C compiler.
    EXPECT_EQ(24u, zxdbCEmptyValue.size);
    EXPECT_EQ(uint32_t(DbValueKind_None), zxdbCEmptyValue.kind);
    EXPECT_EQ(uint32_t(QEUnknownValue), zxdbCEmptyValue.valueType);
    EXPECT_EQ(nullptr, zxdbCEmptyValue.content);
}

} // namespace
