// The query trimmer: the joins a report's fields need, as the engine's plan connects their
// tables, and the client's joins left as they were when nothing is to be trimmed or a step
// fails.
#include "kzxquerytrimmer.h"
#include "standinfixture.h"

#include "idatadeffields.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zxtest::utf8Of;

// A test fills the two collections with require() and join(), gives them to the trimmer with
// hand(), calls Trim() and reads the outcome back as text with trimmedJoins(). Comparing text
// keeps the expectations free of object identity; where identity matters, the tests compare the
// collection pointers themselves.
class QueryTrimmerTest : public zxtest::StandInTest {
protected:
    // The collections are made here but not yet given to the trimmer, so a test can still run
    // Trim() with one or both of them unset.
    void SetUp() override {
        zxtest::StandInTest::SetUp();
        ASSERT_EQ(S_OK, CKZXQueryTrimmer::CreateInstance(&trimmer));
        required = zxtest::createStandIn<IDataDefFields>(CLSID_DataDefFields);
        joins = zxtest::createStandIn<IDataDefTableJoins>(CLSID_DataDefTableJoins);
    }

    // A database field of the table; its name is "table.field".
    CComPtr<IUnknown> field(const char16_t* table, const char16_t* name, LONG type = 11) {
        auto made = zxtest::createStandIn(CLSID_ZxStandInDataDefDatabaseField);
        zxtest::setStandInValue(made, u"TableName", CComVariant(table));
        zxtest::setStandInValue(made, u"Name", CComVariant(name));
        zxtest::setStandInValue(made, u"ValueType", CComVariant(int32_t(type)));
        zxtest::setStandInValue(made, u"Size", CComVariant(int32_t(20)));
        return made;
    }
    // An ASSERT inside a helper leaves the helper and not the test, which then runs on with the
    // field missing and the failure already recorded.
    void require(IUnknown* item) { ASSERT_EQ(S_OK, required->Add(item)); }
    // A join from one table to another on pairs of field names.
    void join(const char16_t* from, const char16_t* to,
              const std::vector<std::pair<const char16_t*, const char16_t*>>& conditions,
              LONG joinType = 1) {
        auto made = zxtest::createStandIn<IDataDefTableJoin>(CLSID_DataDefTableJoin);
        ASSERT_EQ(S_OK, made->put_FromTableName(CComBSTR(from)));
        ASSERT_EQ(S_OK, made->put_ToTableName(CComBSTR(to)));
        ASSERT_EQ(S_OK, made->put_JoinType(joinType));
        CComPtr<IDataDefJoinLinks> links;
        ASSERT_EQ(S_OK, made->get_JoinLinks(&links));
        // Each pair becomes one link, its first name taken as a field of the from table and its
        // second as one of the to table. For Orders and Lines, {id, orderId} gives
        // Orders.id=Lines.orderId. The fields are new objects, distinct from those passed to
        // require(), even where the names agree.
        for (const auto& [fromField, toField] : conditions) {
            auto link = zxtest::createStandIn<IDataDefJoinLink>(CLSID_DataDefJoinLink);
            ASSERT_EQ(S_OK, link->putref_FromField(field(from, fromField)));
            ASSERT_EQ(S_OK, link->putref_ToField(field(to, toField)));
            ASSERT_EQ(S_OK, links->Add(link));
        }
        // The join goes into the collection once its names, type and links are complete.
        ASSERT_EQ(S_OK, joins->Add(made));
    }
    // Passes the collections themselves, so a test can later compare joins.p with what the trimmer
    // returns, or count what Trim() left in the client's collection.
    void hand() {
        ASSERT_EQ(S_OK, trimmer->put_RequiredFields(required));
        ASSERT_EQ(S_OK, trimmer->put_TableJoins(joins));
    }
    // An item that is null, is no database field or does not give its names becomes "?", so the
    // text comparison fails visibly instead of the helper crashing.
    static std::u16string nameOf(IUnknown* item) {
        CComQIPtr<IDataDefDatabaseField> database(item);
        CComBSTR table, name;
        if (!database || FAILED(database->get_TableName(&table)) ||
            FAILED(database->GetName(0, &name)))
            return u"?";
        return std::u16string(table.view()) + u"." + std::u16string(name.view());
    }
    // The joins as "From-To(type)[a.x=b.y,...]" in name order (the plan's tree decides the
    // collection's order), "; "-joined.
    static std::string describe(IDataDefTableJoins* collection) {
        std::vector<std::u16string> each;
        LONG count = 0;
        EXPECT_EQ(S_OK, collection->get_Count(&count));
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IDataDefTableJoin> join;
            EXPECT_EQ(S_OK, collection->Item(i, &join));
            CComBSTR from, to;
            LONG type = 0, linkCount = 0;
            join->get_FromTableName(&from);
            join->get_ToTableName(&to);
            join->get_JoinType(&type);
            CComPtr<IDataDefJoinLinks> links;
            join->get_JoinLinks(&links);
            // The type is written as one digit by adding it to '0', which works for 0 to 9: type 1
            // gives "(1)".
            std::u16string text = std::u16string(from.view()) + u"-" + std::u16string(to.view()) + u"(" +
                    std::u16string(1, char16_t(u'0' + type)) + u")[";
            // Without a link collection the count stays 0 and the join is written with empty
            // brackets.
            if (links)
                links->get_Count(&linkCount);
            for (LONG l = 0; l < linkCount; ++l) {
                CComPtr<IDataDefJoinLink> link;
                links->Item(l, &link);
                CComPtr<IUnknown> a, b;
                link->get_FromField(&a);
                link->get_ToField(&b);
                // The comma goes before each link but the first. Links keep their collection
                // order, unlike the joins, so a test also checks the order of the conditions.
                if (l)
                    text += u",";
                text += nameOf(a) + u"=" + nameOf(b);
            }
            text += u"]";
            each.push_back(text);
        }
        // Sorting the finished texts makes the result independent of the plan's order: B-C
        // followed by A-B still comes out as "A-B(...)[...]; B-C(...)[...]".
        std::sort(each.begin(), each.end());
        std::u16string all;
        for (const std::u16string& text : each)
            all += (all.empty() ? u"" : u"; ") + text;
        return utf8Of(all);
    }
    // "(none)" marks a null collection; an empty one gives "" and so stays distinguishable from
    // it.
    std::string trimmedJoins() {
        CComPtr<IDataDefTableJoins> now;
        EXPECT_EQ(S_OK, trimmer->get_TableJoins(&now));
        return now ? describe(now) : "(none)";
    }

    CComPtr<IKZXQueryTrimmer> trimmer;
    CComPtr<IDataDefFields> required;
    CComPtr<IDataDefTableJoins> joins;
};

// Trim() succeeds without doing anything while either collection is missing: first with neither
// set, then with joins but no required fields. The same collection object must come back with its
// join intact.
TEST_F(QueryTrimmerTest, UnsetCollectionsChangeNothing) {
    EXPECT_EQ(S_OK, trimmer->Trim());
    join(u"A", u"B", {{u"id", u"aid"}});
    ASSERT_EQ(S_OK, trimmer->put_TableJoins(joins));
    EXPECT_EQ(S_OK, trimmer->Trim());
    CComPtr<IDataDefTableJoins> now;
    ASSERT_EQ(S_OK, trimmer->get_TableJoins(&now));
    EXPECT_EQ(joins.p, now.p);
    EXPECT_EQ("A-B(1)[A.id=B.aid]", describe(now));
    CComPtr<IDataDefFields> none;
    // Reading a collection that was not set succeeds and gives null; it is a null output pointer
    // that fails.
    EXPECT_EQ(S_OK, trimmer->get_RequiredFields(&none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, trimmer->get_RequiredFields(nullptr));
    EXPECT_EQ(E_POINTER, trimmer->get_TableJoins(nullptr));
    EXPECT_EQ(E_POINTER, trimmer->get_RecordFilters(nullptr));
    // Takes the error information left by the failed calls, so that a later check does not find
    // it.
    zxtest::takeRaised();
    // The record filters are only kept.
    auto filter = zxtest::createStandIn<IDataDefFilter>(CLSID_ZxStandInDataDefFilter);
    ASSERT_EQ(S_OK, trimmer->put_RecordFilters(filter));
    CComPtr<IDataDefFilter> kept;
    ASSERT_EQ(S_OK, trimmer->get_RecordFilters(&kept));
    EXPECT_EQ(filter.p, kept.p);
}

// An empty required-fields collection is not treated like an unset one: here Trim() fails with
// E_FAIL, where the unset one in the test above gives S_OK. The joins stay in both cases.
TEST_F(QueryTrimmerTest, NoRequiredFieldsFails) {
    join(u"A", u"B", {{u"id", u"aid"}});
    hand();
    EXPECT_EQ(E_FAIL, trimmer->Trim());
    EXPECT_EQ(E_FAIL, zxtest::takeRaised().code);
    EXPECT_EQ("A-B(1)[A.id=B.aid]", trimmedJoins());
}

// With required fields but an empty join collection, Trim() succeeds and keeps the client's own
// collection instead of putting a new one in its place.
TEST_F(QueryTrimmerTest, NoJoinsNothingToTrim) {
    require(field(u"A", u"x"));
    hand();
    EXPECT_EQ(S_OK, trimmer->Trim());
    CComPtr<IDataDefTableJoins> now;
    ASSERT_EQ(S_OK, trimmer->get_TableJoins(&now));
    EXPECT_EQ(joins.p, now.p);
}

// The joins form the chain A-B-C in each case, and the required fields decide which part survives.
// Fields in A and C need B in between, so both joins stay although no field of B is required. Two
// fields of the same table need no join, which gives an empty collection and the text "".
TEST_F(QueryTrimmerTest, KeepsOnlyTheJoinsTheFieldsNeed) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> fields; // table, field
        const char* expected;
    };
    const Case cases[] = {
        {"fields in A and B: the A-B join", {{u"A", u"x"}, {u"B", u"y"}}, "A-B(1)[A.id=B.aid]"},
        {"fields in A and C: both joins", {{u"A", u"x"}, {u"C", u"z"}},
         "A-B(1)[A.id=B.aid]; B-C(1)[B.id=C.bid]"},
        {"fields in B and C: the B-C join", {{u"B", u"y"}, {u"C", u"z"}}, "B-C(1)[B.id=C.bid]"},
        {"fields in one table: no joins", {{u"A", u"x"}, {u"A", u"w"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful Trim() empties the client's join collection, so each case needs new ones.
        // The trimmer is the same throughout, so hand() also has to replace what the previous case
        // left in it.
        required = zxtest::createStandIn<IDataDefFields>(CLSID_DataDefFields);
        joins = zxtest::createStandIn<IDataDefTableJoins>(CLSID_DataDefTableJoins);
        for (const auto& [table, name] : c.fields)
            require(field(table, name));
        join(u"A", u"B", {{u"id", u"aid"}});
        join(u"B", u"C", {{u"id", u"bid"}});
        hand();
        ASSERT_EQ(S_OK, trimmer->Trim()) << utf8Of(zxtest::takeRaised().message);
        EXPECT_EQ(c.expected, trimmedJoins());
        // Starts at -1 so that a count that was not written cannot pass for an empty collection.
        LONG left = -1;
        ASSERT_EQ(S_OK, joins->get_Count(&left));
        EXPECT_EQ(0, left) << "the client's collection is emptied";
    }
}

// Both conditions must end up as links of a single join, in the order given. Two joins between
// Orders and Lines, or a lost region condition, would change the text.
TEST_F(QueryTrimmerTest, TwoConditionsAreTwoLinksOfOneJoin) {
    require(field(u"Orders", u"total"));
    require(field(u"Lines", u"qty"));
    join(u"Orders", u"Lines", {{u"id", u"orderId"}, {u"region", u"region"}});
    hand();
    ASSERT_EQ(S_OK, trimmer->Trim()) << utf8Of(zxtest::takeRaised().message) << "\n"
                                     << utf8Of(zxtest::standInLog());
    EXPECT_EQ("Orders-Lines(1)[Orders.id=Lines.orderId,Orders.region=Lines.region]",
              trimmedJoins());
}

// A and B are named three times by the fields and four times by the two joins, which run in
// opposite directions. The log must still show one Add for A and one for B, after the map was
// created and given its capacity.
TEST_F(QueryTrimmerTest, RepeatedNamesAreOneTable) {
    require(field(u"A", u"x"));
    require(field(u"A", u"w"));
    require(field(u"B", u"y"));
    join(u"A", u"B", {{u"id", u"aid"}});
    join(u"B", u"A", {{u"aid", u"id"}});
    hand();
    ASSERT_EQ(S_OK, trimmer->Trim()) << utf8Of(zxtest::takeRaised().message);
    EXPECT_EQ("DataDefTableMap.Create; DataDefTableMap.SetCapacity; DataDefTableMap.Add(A); "
              "DataDefTableMap.Add(B)",
              utf8Of(zxtest::standInLog({u"DataDefTableMap.Create", u"DataDefTableMap.Add",
                                         u"DataDefTableMap.SetCapacity"})));
}

// A multi-table field gets an engine field in each of its tables, and the query reads it from
// the first: with a field of B the joins that connect A and B stay.
TEST_F(QueryTrimmerTest, AMultiTableFieldIsReadFromItsFirstTable) {
    // The table list takes its names as one string separated by semicolons, so the field lies in A
    // and C, with A first.
    auto tables = zxtest::createStandIn(CLSID_ZxStandInDataDefTableList);
    zxtest::setStandInValue(tables, u"Names", CComVariant(u"A;C"));
    auto multi = zxtest::createStandIn(CLSID_ZxStandInDataDefMultiTableField);
    zxtest::setStandInValue(multi, u"Name", CComVariant(u"total"));
    zxtest::setStandInValue(multi, u"ValueType", CComVariant(int32_t(6)));
    zxtest::setStandInValue(multi, u"Tables", CComVariant(tables.p));
    require(multi);
    require(field(u"B", u"y"));
    join(u"A", u"B", {{u"id", u"aid"}});
    join(u"B", u"C", {{u"id", u"bid"}});
    join(u"C", u"D", {{u"id", u"cid"}});
    hand();
    ASSERT_EQ(S_OK, trimmer->Trim()) << utf8Of(zxtest::takeRaised().message);
    // The field is read from A and the other required field is in B, so A-B is enough. B-C goes
    // although the multi-table field also names C, and C-D goes because nothing needs D.
    EXPECT_EQ("A-B(1)[A.id=B.aid]", trimmedJoins());
    // The lookups show that both tables of the field were visited, which the trimmed joins alone
    // cannot show, as C is absent from them.
    const std::u16string log = zxtest::standInLog({u"DataDefTableMap.Lookup"});
    EXPECT_NE(std::u16string::npos, log.find(u"Lookup(A)"));
    EXPECT_NE(std::u16string::npos, log.find(u"Lookup(C)")) << "a field made in C too";
}

TEST_F(QueryTrimmerTest, TheMemoTypeBecomesTheEnginesMemo) {
    // Type 12 is the one value tested here that is mapped to a named engine value; the others in
    // the list must keep their number through the cast.
    EXPECT_EQ(QEMemoValue, CKZXQueryTrimmer::engineValueType(12));
    for (LONG type : {0L, 6L, 11L, 13L, 15L})
        EXPECT_EQ(QEValueTypeEnum(type), CKZXQueryTrimmer::engineValueType(type));
    // A memo field takes part like any other.
    require(field(u"A", u"notes", 12));
    require(field(u"B", u"y"));
    join(u"A", u"B", {{u"id", u"aid"}});
    hand();
    ASSERT_EQ(S_OK, trimmer->Trim()) << utf8Of(zxtest::takeRaised().message);
    EXPECT_EQ("A-B(1)[A.id=B.aid]", trimmedJoins());
}

// Each pass makes one step of the trimmer fail, from creating a collection to adding a join, and
// expects that step's own code back from Trim(). The trimmer from SetUp() serves all passes, so a
// failed Trim() must also leave it usable for the next.
TEST_F(QueryTrimmerTest, AFailureLeavesTheJoinsAsTheyWere) {
    for (const char16_t* failing :
         {u"DataDefTableJoins.Create", u"DataDefTableJoin.Create", u"DataDefJoinLinks.Create",
          u"DataDefTableJoins.Add", u"DataDefJoinLink.Create", u"DataDefTableMap.Create",
          u"DataDefStringList.Create"}) {
        SCOPED_TRACE(utf8Of(failing));
        zxtest::resetStandIns();
        // The client's objects are made anew after the reset and before the failure is set.
        required = zxtest::createStandIn<IDataDefFields>(CLSID_DataDefFields);
        joins = zxtest::createStandIn<IDataDefTableJoins>(CLSID_DataDefTableJoins);
        require(field(u"A", u"x"));
        require(field(u"B", u"y"));
        join(u"A", u"B", {{u"id", u"aid"}});
        // The required fields need just A-B, so a Trim() that got through would drop B-C. Finding
        // B-C afterwards is what proves the collection untouched.
        join(u"B", u"C", {{u"id", u"bid"}});
        hand();
        // Only the trimmer's own objects fail: the client's are made above.
        failClassWide(failing, HRESULT(0x80047001));
        EXPECT_EQ(HRESULT(0x80047001), trimmer->Trim());
        zxtest::takeRaised();
        // Setting S_OK lifts the failure before the joins are read back.
        failClassWide(failing, S_OK);
        CComPtr<IDataDefTableJoins> now;
        ASSERT_EQ(S_OK, trimmer->get_TableJoins(&now));
        // Both checks are needed: the pointer shows that no new collection took the place of the
        // client's, the text that the client's was not emptied or changed in place.
        EXPECT_EQ(joins.p, now.p);
        EXPECT_EQ("A-B(1)[A.id=B.aid]; B-C(1)[B.id=C.bid]", describe(now));
    }
}

TEST_F(QueryTrimmerTest, APlanningFailureIsReturnedAndTheJoinsStay) {
    // Outer joins around a cycle: the planner refuses the query.
    require(field(u"A", u"x"));
    require(field(u"B", u"y"));
    require(field(u"C", u"z"));
    // The three joins run A to B, B to C and C back to A, each with type 2 instead of the default
    // 1. With a field required from every table, all three tables take part in the plan.
    join(u"A", u"B", {{u"id", u"aid"}}, 2);
    join(u"B", u"C", {{u"id", u"bid"}}, 2);
    join(u"C", u"A", {{u"id", u"cid"}}, 2);
    hand();
    // The text is taken before Trim(), since a change made inside the collection would not show in
    // the pointer comparison below.
    const std::string before = describe(joins);
    EXPECT_EQ(E_FAIL, trimmer->Trim());
    const zxtest::Raised raised = zxtest::takeRaised();
    EXPECT_EQ(u"This query cannot be performed. An illegal link cycle was detected.",
              raised.message);
    CComPtr<IDataDefTableJoins> now;
    ASSERT_EQ(S_OK, trimmer->get_TableJoins(&now));
    EXPECT_EQ(joins.p, now.p);
    EXPECT_EQ(before, describe(now));
}

} // namespace
