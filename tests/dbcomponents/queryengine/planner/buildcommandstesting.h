// Test support for the command texts of whole queries: what the SQLite driver writes for the
// two-connection query, a build of the fake that cannot build commands, and BuildCommands'
// answer as a list of texts.
#ifndef ZX_TESTS_BUILDCOMMANDSTESTING_H
#define ZX_TESTS_BUILDCOMMANDSTESTING_H

#include "twoconnectiontesting.h"

#include "atl/comvariant.h"
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxtest {

// What the SQLite driver writes for the nodes of twoConnectionQuery, without a selection.
inline const std::u16string kCustomersCommand =
    u"SELECT \"customers\".\"name\" AS \"name\", \"customers\".\"id\" AS \"id\" "
    u"FROM \"main\".\"customers\" AS \"customers\"";
inline const std::u16string kRegionsCommand =
    u"SELECT \"regions\".\"name\" AS \"name\", \"regions\".\"customer_id\" AS "
    u"\"customer_id\" FROM \"main\".\"regions\" AS \"regions\"";

// The build of the fake without DbBuildCommand, reset, with one table "A" of one field "Id".
inline FakeDriver noCommandFake() {
    FakeDriver driver = fakeDriver("zxdb_fakenocommand.so");
    EXPECT_TRUE(driver.valid());
    driver.reset();
    ZxFakeField id{u"Id", QEInt32sValue, 0, 0, 0};
    ZxFakeTable table{};
    table.name = u"A";
    table.tableType = QETableType_BaseTable;
    table.nFields = 1;
    table.fields = &id;
    EXPECT_TRUE(driver.addTable(table));
    return driver;
}

class BuildCommandsTest : public TwoConnectionQueryTest {
protected:
    CComPtr<IQEQueryInfo> oneTableQuery() {
        CComPtr<IQEQueryInfo> query = newQuery();
        addAll(collection(query, &IQEQueryInfo::get_RequiredFields),
               {sampleField(u"customers", u"name"), sampleField(u"customers", u"city")});
        return query;
    }

    // BuildCommands' texts; the VARIANT type it gave in *type.
    static std::vector<std::u16string> commandsOf(IQEQueryInfo* query, VARIANT_BOOL forDisplay,
                                                  VARTYPE* type = nullptr) {
        CComVariant commands;
        const HRESULT hr = query->BuildCommands(forDisplay, &commands);
        EXPECT_EQ(S_OK, hr) << utf8Of(takeRaised().message);
        if (type)
            *type = commands.vt;
        std::vector<std::u16string> texts;
        if (commands.vt == VT_BSTR) {
            texts.emplace_back(commands.bstrVal ? commands.bstrVal : u"",
                               SysStringLen(commands.bstrVal));
        } else if (commands.vt == (VT_ARRAY | VT_BSTR)) {
            LONG lower = 0;
            LONG upper = -1;
            SafeArrayGetLBound(commands.parray, 1, &lower);
            SafeArrayGetUBound(commands.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                BSTR text = nullptr;
                EXPECT_EQ(S_OK, SafeArrayGetElement(commands.parray, &i, &text));
                texts.push_back(takeText(text));
            }
        }
        return texts;
    }
};

} // namespace zxtest

#endif
