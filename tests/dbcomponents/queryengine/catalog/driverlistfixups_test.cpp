// The names the engine gives to the fields and parameters of a driver's list before it makes
// objects of them: unnamed ones numbered by position, repeated field names counted.
#include "driverlistfixups.h"

#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list of records with the names (null for a null name).
template <class T>
DbRecordList<T> listOf(const std::vector<const char16_t*>& names, DbChar* T::*name) {
    DbRecordList<T> list;
    for (const char16_t* text : names) {
        // One helper serves field and parameter records because the name is written through a
        // pointer to member. The duplicated text belongs to the record from then on, and a null
        // entry stays null rather than becoming an empty string.
        DbRecordPtr<T> record = CopyDbRecord<T>(nullptr);
        record.get()->*name = text ? DuplicateWideString(text) : nullptr;
        list.push_back(std::move(record));
    }
    return list;
}

// A null name comes back as the text <null>, so a comparison can tell it from an empty name.
template <class T>
std::vector<std::u16string> namesOf(const DbRecordList<T>& list, DbChar* T::*name) {
    std::vector<std::u16string> names;
    for (const DbRecordPtr<T>& record : list) {
        const DbChar* text = record.get()->*name;
        names.push_back(text ? text : u"<null>");
    }
    return names;
}

TEST(DriverListFixupsTest, FieldsAreNamedAndTheirNamesMadeUnique) {
    struct Case {
        std::vector<const char16_t*> driver;
        std::vector<std::u16string> engine;
    };
    // Numbers for unnamed fields start at 1000 and count positions, not unnamed fields: the null
    // third name gives Expr1002 although X needed no number. Repeats are found without regard to
    // case and take the first spelling. In the third row "a" repeats A, its candidate A(1) is
    // taken too, so it ends as A(1)(1).
    const Case cases[] = {
        {{u"", u"X", nullptr}, {u"Expr1000", u"X", u"Expr1002"}},
        {{u"A", u"a", u"A"}, {u"A", u"A(1)", u"A(2)"}},
        {{u"A", u"A(1)", u"a"}, {u"A", u"A(1)", u"A(1)(1)"}},
        {{u"Name", u"x", u"NAME", u"name"}, {u"Name", u"x", u"Name(1)", u"Name(2)"}},
        {{u"", u""}, {u"Expr1000", u"Expr1001"}},
        {{u"Stra\u00dfe", u"STRA\u00dfE", u"\u00c9t\u00e9", u"\u00e9T\u00c9"},
         {u"Stra\u00dfe", u"Stra\u00dfe(1)", u"\u00c9t\u00e9", u"\u00c9t\u00e9(1)"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        DbRecordList<DbFieldInfo> fields = listOf(c.driver, &DbFieldInfo::fieldName);
        // Unnamed fields are filled in first, so the search for repeats already sees the generated
        // names.
        NameUnnamedDbFields(fields);
        MakeDbFieldNamesUnique(fields);
        EXPECT_EQ(c.engine, namesOf(fields, &DbFieldInfo::fieldName));
    }
}

TEST(DriverListFixupsTest, UnnamedParametersAreNamedByTheirPositionFromOne) {
    // Positions count from 1 here. The driver's own Param2 stands in fourth place and clashes with
    // nothing, since the second parameter has a name and needs no generated one.
    DbRecordList<DbParameter> parameters =
        listOf({u"", u"Named", nullptr, u"Param2"}, &DbParameter::parameterName);
    NameUnnamedDbParameters(parameters);
    EXPECT_EQ((std::vector<std::u16string>{u"Param1", u"Named", u"Param3", u"Param2"}),
              namesOf(parameters, &DbParameter::parameterName));
}

} // namespace
