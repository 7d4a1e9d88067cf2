// The query info as a client and the planner use it: its defaults, lazy collections and tree
// properties, the driver options block it keeps (byte by byte, as drivers read it), the view
// test, and the connections it reads on the SQLite sample database.
#include "mockcatalog.h"
#include "queryinfotesting.h"

#include "atl/combstr.h"
#include "iqeconnections.h"
#include "iqejoinnode.h"
#include "iqelinks.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"
#include "iqeproperties.h"
#include "iqequerymodifications.h"
#include "iqequeryoptions.h"
#include "iqesortfields.h"
#include "iqesummaryfield.h"
#include "iqetopninfos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace zxtest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

using Bytes = std::array<uint8_t, 32>;

// The copy takes in the whole object representation, so a comparison also covers unused bytes and
// the queryModifications pointer itself. Tests therefore compare whole blocks while that pointer
// is null. The structure must fit the 32 bytes of the array; a larger one would make memcpy write
// past its end.
Bytes bytesOf(const DbQueryOptions& options) {
    Bytes bytes{};
    std::memcpy(bytes.data(), &options, sizeof options);
    return bytes;
}

// Builds the expected block from byte offsets, not from fields: byte 0 holds the size 32 and an
// offset not listed stays zero. Wider values are spelled out low byte first, so 0x0100 stored at
// offset 4 is written as {5, 1}, its low byte being zero anyway.
Bytes block(std::initializer_list<std::pair<size_t, uint8_t>> set) {
    Bytes bytes{};
    bytes[0] = 32;
    for (auto [offset, value] : set)
        bytes[offset] = value;
    return bytes;
}

// Keeps a null pointer apart from an empty string, which a plain conversion could not do: null
// would be undefined behaviour, and the difference is part of what drivers see in the
// modifications record.
std::u16string textOrNull(const DbChar* text) {
    return text ? std::u16string(text) : u"(null)";
}

// Lets a test choose the result of a single option getter, which the real options object gives no
// way to do. Under NiceMock, a getter without a scripted action returns 0, which is S_OK, and
// leaves its out argument untouched; the reader of the options must cope with that too.
class MockQueryOptions : public ComFake<IQEQueryOptions> {
public:
    MOCK_METHOD(HRESULT, get_CaseSensitive, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_CaseSensitive, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_SQLModifications, (IQEQueryModifications**), (override));
    MOCK_METHOD(HRESULT, get_UseIndexForSpeed, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_UseIndexForSpeed, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_MaxRecordsToRead, (ULONG*), (override));
    MOCK_METHOD(HRESULT, put_MaxRecordsToRead, (ULONG), (override));
    MOCK_METHOD(HRESULT, get_UseRobustPlan, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_UseRobustPlan, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_MaintainPre9Behaviour, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_MaintainPre9Behaviour, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_LinkOrderingEnforced, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_LinkOrderingEnforced, (VARIANT_BOOL), (override));
};

// Plays the source of the modifications record. As with the options mock, getters that a test does
// not script succeed without writing their out argument, so their texts stay without a string.
class MockQueryModifications : public ComFake<IQEQueryModifications> {
public:
    MOCK_METHOD(HRESULT, get_FromPrefix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_FromPrefix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_FromSuffix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_FromSuffix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_OverrideFrom, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_OverrideFrom, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_WherePrefix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_WherePrefix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_WhereSuffix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_WhereSuffix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_OverrideWhere, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_OverrideWhere, (VARIANT_BOOL), (override));
    MOCK_METHOD(HRESULT, get_OrderByPrefix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_OrderByPrefix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_OrderBySuffix, (BSTR*), (override));
    MOCK_METHOD(HRESULT, put_OrderBySuffix, (BSTR), (override));
    MOCK_METHOD(HRESULT, get_OverrideOrderBy, (VARIANT_BOOL*), (override));
    MOCK_METHOD(HRESULT, put_OverrideOrderBy, (VARIANT_BOOL), (override));
};

// Adds the two methods of a database field to the common field mock. get_table matters here,
// because the query info reaches a connection by going from field to table to connection.
class MockDatabaseField : public MockFieldOf<IQEDatabaseField, IQEField> {
public:
    MOCK_METHOD(HRESULT, get_table, (IQETable**), (override));
    MOCK_METHOD(HRESULT, Update, (IQEDatabaseField*, QEChangeTypeEnum*), (override));
};

// A database field (a mock) of the table.
CComPtr<IQEField> databaseFieldOf(IQETable* table) {
    // The raw pointer serves for scripting the mock; held is the reference that the caller gets
    // back.
    auto* field = new NiceMock<MockDatabaseField>;
    CComPtr<IQEField> held(field);
    // The lambda below captures this pointer by value, so the field keeps its table alive even
    // after the test's own reference is gone.
    CComPtr<IQETable> heldTable(table);
    ON_CALL(*field, get_FieldKind(_))
        .WillByDefault(DoAll(SetArgPointee<0>(QEFieldKind_Database), Return(S_OK)));
    // A COM out pointer hands the caller a reference to release. Copying the smart pointer adds
    // that reference and Detach passes it on; writing the plain pointer would leave the table
    // released once too often.
    ON_CALL(*field, get_table(_)).WillByDefault([heldTable](IQETable** out) {
        *out = CComPtr<IQETable>(heldTable).Detach();
        return S_OK;
    });
    return held;
}

// Each call of the getter gives the same object; a null out pointer is raised as E_POINTER.
template <class Face>
CComPtr<Face> sameEachTime(IQEQueryInfo* query,
                           HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*getter)(Face**)) {
    // Both references are held until the comparison. Were the first released early, a newly made
    // second object could land at the same address and look like the same one.
    CComPtr<Face> first;
    CComPtr<Face> second;
    EXPECT_EQ(S_OK, (query->*getter)(&first));
    EXPECT_EQ(S_OK, (query->*getter)(&second));
    // Two null pointers would compare equal, so the first is tested for an object as well.
    EXPECT_TRUE(first && first == second);
    EXPECT_EQ(E_POINTER, (query->*getter)(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    return first;
}

// Plain queries, no database needed.
class QueryInfoObjectTest : public SessionTest {
protected:
    // The function returns a value, so it cannot use ASSERT, which needs a void function. A failed
    // creation is reported here and the caller then goes on with a null pointer.
    CComPtr<IQEQueryInfo> newQuery() {
        CComPtr<IQEQueryInfo> query;
        EXPECT_EQ(S_OK, session_->CreateQueryInfo(&query));
        return query;
    }
    // An unchecked downcast that reaches the methods missing from the COM interface, such as
    // getDbQueryOptions and the setters. It holds for queries made by the session; a mock of
    // IQEQueryInfo passed here would be undefined behaviour.
    static CQEQueryInfo* objectOf(IQEQueryInfo* query) { return static_cast<CQEQueryInfo*>(query); }
};

TEST_F(QueryInfoObjectTest, ANewQueryInfoHasTheDefaults) {
    CComPtr<IQEQueryInfo> query = newQuery();
    ASSERT_TRUE(query);
    CQEQueryInfo* object = objectOf(query);
    EXPECT_EQ(uint32_t(QueryType_QueryInfo), object->getQueryType());
    EXPECT_FALSE(object->usesQueryDefinition());
    // Starts as the opposite of the expected value, so a getter that returned S_OK without writing
    // would be noticed.
    VARIANT_BOOL distinct = VARIANT_TRUE;
    EXPECT_EQ(S_OK, query->get_SelectDistinctRecords(&distinct));
    EXPECT_EQ(VARIANT_FALSE, distinct);
    EXPECT_TRUE(object->getEvaluateSelectionLocally());
    EXPECT_FALSE(object->isCaseSensitive());
    EXPECT_TRUE(object->getCommandText().isEmpty());
    EXPECT_EQ(0, object->getNParameters());
    EXPECT_FALSE(object->getRangeInfo());
    EXPECT_EQ(nullptr, object->getViewConnection());
    // The block: size 32, then 28 zero bytes; no modifications record.
    EXPECT_EQ(block({}), bytesOf(object->getDbQueryOptions(false)));
    // Asking for modifications makes no record here, because get_QueryOptions has not been called
    // on this query. Once it has, the same call does make one, even if no option was changed.
    EXPECT_EQ(block({}), bytesOf(object->getDbQueryOptions(true)));
    EXPECT_EQ(nullptr, object->getDbQueryOptions(true).queryModifications);
    // Nothing was made by the reads of the block.
    EXPECT_EQ(0, object->getNParameters());

    // A null out pointer: E_POINTER raised, nothing made.
    EXPECT_EQ(E_POINTER, session_->CreateQueryInfo(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
}

// The getters are passed as member pointers to sameEachTime, which covers identity and the null
// argument. The references it returns are kept where the test goes on to use the collection or to
// compare it with another object.
TEST_F(QueryInfoObjectTest, EachLazyGetterMakesOneObject) {
    CComPtr<IQEQueryInfo> query = newQuery();
    auto required = sameEachTime(query, &IQEQueryInfo::get_RequiredFields);
    auto group = sameEachTime(query, &IQEQueryInfo::get_GroupFields);
    auto detail = sameEachTime(query, &IQEQueryInfo::get_DetailFields);
    sameEachTime(query, &IQEQueryInfo::get_SortFields);
    auto values = sameEachTime(query, &IQEQueryInfo::get_ParameterInputValues);
    sameEachTime(query, &IQEQueryInfo::get_Links);
    auto options = sameEachTime(query, &IQEQueryInfo::get_QueryOptions);
    sameEachTime(query, &IQEQueryInfo::get_TopNInfos);
    // Three collections, not one.
    EXPECT_NE(required, group);
    EXPECT_NE(required, detail);
    EXPECT_NE(group, detail);
    // The field collections take duplicates.
    CComPtr<IQEField> parameter;
    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, session_->CreateParameters(&parameters));
    // The parameter is wanted as a field, since that is what the field collections take, but the
    // call writes an IQEParameter pointer. The cast lets it write straight into the field pointer,
    // which works as long as both interfaces share one address, as they do with single
    // inheritance.
    ASSERT_EQ(S_OK, parameters->MakeParameterWithId(
                        nullptr, CComBSTR(u"p1"), CComBSTR(u"p"), CComBSTR(u""), QEInputParameter,
                        QEStringValue, 10, 0, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE,
                        CComVariant(), reinterpret_cast<IQEParameter**>(&parameter)));
    EXPECT_EQ(S_OK, required->Add(parameter));
    EXPECT_EQ(S_OK, required->Add(parameter));
    LONG count = 0;
    EXPECT_EQ(S_OK, required->get_Count(&count));
    EXPECT_EQ(2, count);
    // The parameter count follows the collection once it is made.
    EXPECT_EQ(S_OK, values->Add(static_cast<IQEParameter*>(static_cast<IQEField*>(parameter)),
                                CComVariant(u"x")));
    EXPECT_EQ(1, objectOf(query)->getNParameters());
    // setQueryOptions replaces the options object.
    CComPtr<IQEQueryOptions> other;
    ASSERT_EQ(S_OK, query->get_QueryOptions(&other));
    // The test keeps its own reference to the mock, so the pointer comparison below is valid
    // whatever the query does with its own.
    CComPtr<NiceMock<MockQueryOptions>> replacement(new NiceMock<MockQueryOptions>);
    objectOf(query)->setQueryOptions(replacement);
    // The old reference is dropped before the pointer serves as an out argument again; CComPtr
    // expects to be empty when its address is taken, and would otherwise leak what it held.
    other = nullptr;
    EXPECT_EQ(S_OK, query->get_QueryOptions(&other));
    EXPECT_EQ(static_cast<IQEQueryOptions*>(replacement), other.p);
    // The first options object is still referenced by the test, so its address cannot have been
    // reused and a difference here really means another object.
    EXPECT_NE(options, other);
}

// A tree property: unset it reads as E_FAIL raised without a message (the out pointer null);
// a put is read back with a reference for the caller; a null put clears it.
template <class I>
void checkTreeProperty(IQEQueryInfo* query, HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*get)(I**),
                       HRESULT (STDMETHODCALLTYPE IQEQueryInfo::*put)(I*), I* value) {
    // Starts as a valid non-null pointer, so the check for null below proves that the failing
    // getter clears its out argument.
    I* out = value;
    EXPECT_EQ(E_FAIL, (query->*get)(&out));
    EXPECT_EQ(nullptr, out);
    Raised raised = takeRaised();
    EXPECT_EQ(E_FAIL, raised.code);
    EXPECT_EQ(u"", raised.message);
    EXPECT_EQ(E_POINTER, (query->*get)(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    EXPECT_EQ(S_OK, (query->*put)(value));
    // The smart pointer releases what it receives when it is emptied or destroyed. This is
    // balanced because the getter adds a reference for its caller; without that, the value would
    // lose a reference owned by someone else.
    CComPtr<I> read;
    EXPECT_EQ(S_OK, (query->*get)(&read));
    EXPECT_EQ(value, read.p);
    EXPECT_EQ(S_OK, (query->*put)(nullptr));
    read = nullptr;
    EXPECT_EQ(E_FAIL, (query->*get)(&read));
    // Takes the error raised by the last read, so it cannot be mistaken for one raised by the next
    // property under test.
    takeRaised();
}

// One query and one range node serve several properties in turn. That works because
// checkTreeProperty expects the property to be unset at the start and leaves it cleared at the
// end.
TEST_F(QueryInfoObjectTest, TreePropertiesGetPutAndClear) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQERangeInfoNode> node;
    ASSERT_EQ(S_OK, session_->CreateRangeInfoNode(&node));
    CComPtr<IQEJoinNode> join;
    ASSERT_EQ(S_OK, session_->CreateJoinNode(&join));
    {
        // Failures inside the shared helper are reported at the helper's own lines; the trace
        // tells which property was being checked.
        SCOPED_TRACE("RangeInfo");
        checkTreeProperty(query, &IQEQueryInfo::get_RangeInfo, &IQEQueryInfo::put_RangeInfo,
                          node.p);
    }
    {
        SCOPED_TRACE("GroupRangeInfo");
        checkTreeProperty(query, &IQEQueryInfo::get_GroupRangeInfo,
                          &IQEQueryInfo::put_GroupRangeInfo, node.p);
    }
    {
        SCOPED_TRACE("JoinInfo");
        checkTreeProperty(query, &IQEQueryInfo::get_JoinInfo, &IQEQueryInfo::put_JoinInfo,
                          join.p);
    }
    // The internal accessor that the planner side uses must see the same node as was put through
    // the interface. The helper had cleared the property, so it is put once more.
    EXPECT_EQ(S_OK, query->put_RangeInfo(node));
    EXPECT_EQ(node, objectOf(query)->getRangeInfo());
}

TEST_F(QueryInfoObjectTest, PlainSettings) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CQEQueryInfo* object = objectOf(query);
    VARIANT_BOOL distinct = VARIANT_FALSE;
    // A nonzero value other than VARIANT_TRUE is normalised: 5 goes in and VARIANT_TRUE, which is
    // -1, comes out. Callers that compare with VARIANT_TRUE depend on this.
    EXPECT_EQ(S_OK, query->put_SelectDistinctRecords(VARIANT_BOOL(5)));
    EXPECT_EQ(S_OK, query->get_SelectDistinctRecords(&distinct));
    EXPECT_EQ(VARIANT_TRUE, distinct);
    EXPECT_EQ(E_POINTER, query->get_SelectDistinctRecords(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);

    // The query types that a query definition serves.
    for (uint32_t type = 0; type <= 6; ++type) {
        object->setQueryType(type);
        EXPECT_EQ(type, object->getQueryType());
        EXPECT_EQ(type == 2 || type == 4 || type == 5, object->usesQueryDefinition()) << type;
    }
    object->setCommandText(u"select 1");
    EXPECT_EQ(u"select 1", object->getCommandText().str());
    object->setCaseSensitive(true);
    EXPECT_TRUE(object->isCaseSensitive());
    object->setEvaluateSelectionLocally(false);
    EXPECT_FALSE(object->getEvaluateSelectionLocally());

    // The four words of the block that the rowset and the planner set.
    object->setAsynchronous(true);
    object->setScrollable(true);
    object->setUseBookmarks(true);
    object->setRangeIncludesParentLink(true);
    EXPECT_EQ(block({{8, 1}, {10, 1}, {12, 1}, {14, 1}}), bytesOf(object->getDbQueryOptions(false)));
    // Clearing two of the four shows that the words are independent: offsets 10 and 14 go back to
    // zero while 8 and 12 keep their 1.
    object->setScrollable(false);
    object->setRangeIncludesParentLink(false);
    EXPECT_EQ(block({{8, 1}, {12, 1}}), bytesOf(object->getDbQueryOptions(false)));

    // The mapping of fields comes with semantic views.
    bool leaveOut = true;
    CComPtr<IQEFields> mapped;
    EXPECT_EQ(E_NOTIMPL, object->processOmnivarField(nullptr, &leaveOut, &mapped));
    EXPECT_FALSE(leaveOut);

    // Kept alive for the query's life.
    CComPtr<IQERangeInfoNode> kept;
    ASSERT_EQ(S_OK, session_->CreateRangeInfoNode(&kept));
    // From here on the test looks at the node through a pointer that owns nothing. After kept is
    // emptied, the reference taken by keepAlive is what makes the call on raw valid.
    IQERangeInfoNode* raw = kept;
    object->keepAlive(kept);
    kept = nullptr;
    QERangeNodeTypeEnum type{};
    EXPECT_EQ(S_OK, raw->get_NodeType(&type));
}

TEST_F(QueryInfoObjectTest, LaterWorkAnswersNotImplementedWithItsOutsCleared) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // Any non-null value will do to prove that the out pointer is cleared, and the query's own
    // address is at hand. It is not a field collection and must not be dereferenced as one.
    IQEFields* hidden = reinterpret_cast<IQEFields*>(query.p);
    EXPECT_EQ(E_NOTIMPL, query->get_HiddenFields(&hidden));
    EXPECT_EQ(nullptr, hidden);
    // Null outs: E_POINTER raised.
    EXPECT_EQ(E_POINTER, query->OpenRowset(QEOpenRowset_Default, nullptr));
    EXPECT_EQ(E_POINTER, query->OpenRowsetWithBindingInfo(CComVariant(), QEOpenRowset_Default,
                                                          nullptr));
    EXPECT_EQ(E_POINTER, query->BuildCommands(VARIANT_FALSE, nullptr));
    EXPECT_EQ(E_POINTER, query->CalculateUsedTables(nullptr));
    EXPECT_EQ(E_POINTER, query->get_HiddenFields(nullptr));
    // One check serves the whole group of calls; the separate return codes above are what show
    // that each call refused its null argument.
    EXPECT_EQ(E_POINTER, takeRaised().code);
}

// ---- The driver options block ----------------------------------------------------------------

TEST_F(QueryInfoObjectTest, WithoutModificationsTheRecordIsNeverMade) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
    CComPtr<IQEQueryModifications> modifications;
    ASSERT_EQ(S_OK, options->get_SQLModifications(&modifications));
    // An override is set on purpose, so there is something a record could hold. The block must
    // still have a null pointer, because the calls in this test pass false.
    EXPECT_EQ(S_OK, modifications->put_OverrideFrom(VARIANT_TRUE));
    // Four different bytes fix the place, the width and the byte order of the limit at once: the
    // block must hold 4, 3, 2, 1 at offsets 4 to 7.
    EXPECT_EQ(S_OK, options->put_MaxRecordsToRead(0x01020304));
    EXPECT_EQ(S_OK, options->put_UseRobustPlan(VARIANT_TRUE));
    EXPECT_EQ(S_OK, options->put_LinkOrderingEnforced(VARIANT_TRUE));
    // The returned reference is to the block that the query keeps, so its bytes are copied before
    // another call refreshes it.
    const DbQueryOptions& block1 = objectOf(query)->getDbQueryOptions(false);
    EXPECT_EQ(block({{4, 4}, {5, 3}, {6, 2}, {7, 1}, {24, 1}, {28, 1}}), bytesOf(block1));
    // Refreshed on every call.
    EXPECT_EQ(S_OK, options->put_MaxRecordsToRead(9));
    EXPECT_EQ(S_OK, options->put_UseRobustPlan(VARIANT_FALSE));
    EXPECT_EQ(S_OK, options->put_MaintainPre9Behaviour(VARIANT_TRUE));
    // The new limit of 9 replaces all four bytes, so offsets 5 to 7 are zero again. Offset 24
    // falls back to zero with the robust plan, 26 is newly set, and 28 stays 1 because that option
    // was not touched.
    EXPECT_EQ(block({{4, 9}, {26, 1}, {28, 1}}), bytesOf(objectOf(query)->getDbQueryOptions(false)));
}

TEST_F(QueryInfoObjectTest, TheModificationsRecordIsMadeOnceFromSQLModifications) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CQEQueryInfo* object = objectOf(query);
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
    CComPtr<IQEQueryModifications> modifications;
    ASSERT_EQ(S_OK, options->get_SQLModifications(&modifications));
    // The puts are uneven by design: some texts are filled, one is put as an empty string, and
    // others are left alone, so that the record shows how each case arrives. OverrideFrom stays
    // unset to give one false flag between the true ones.
    EXPECT_EQ(S_OK, modifications->put_FromPrefix(CComBSTR(u"/*f*/")));
    EXPECT_EQ(S_OK, modifications->put_OverrideWhere(VARIANT_TRUE));
    EXPECT_EQ(S_OK, modifications->put_WhereSuffix(CComBSTR(u"AND 1=1")));
    EXPECT_EQ(S_OK, modifications->put_OrderByPrefix(CComBSTR(u"")));
    EXPECT_EQ(S_OK, modifications->put_OverrideOrderBy(VARIANT_TRUE));

    const DbQueryOptions& made = object->getDbQueryOptions(true);
    const DbQueryModifications* record = made.queryModifications;
    ASSERT_NE(nullptr, record);
    // The record's bytes as drivers read them: three flags, six texts.
    uint8_t raw[72];
    std::memcpy(raw, record, sizeof raw);
    // Puts the word together low byte first, so that the check is about bytes in memory and not
    // about how the structure declares its members.
    auto word = [&](size_t offset) { return uint16_t(raw[offset] | raw[offset + 1] << 8); };
    auto text = [&](size_t offset) {
        const DbChar* pointer = nullptr;
        // The pointer is copied out because the byte array need not be aligned for one, and
        // reading it through a cast would break the aliasing rules.
        std::memcpy(&pointer, raw + offset, sizeof pointer);
        return textOrNull(pointer);
    };
    EXPECT_EQ(0, word(0));
    EXPECT_EQ(u"/*f*/", text(8));
    EXPECT_EQ(u"", text(16)); // an empty text is a string too
    EXPECT_EQ(1, word(24));
    // The Where prefix was not put at all, yet it arrives as an empty string. With the real
    // modifications object, a text left alone and one put as empty look alike to a driver.
    EXPECT_EQ(u"", text(32));
    EXPECT_EQ(u"AND 1=1", text(40));
    EXPECT_EQ(1, word(48));
    EXPECT_EQ(u"", text(56));
    EXPECT_EQ(u"", text(64));

    // Never refreshed, and the block keeps it.
    EXPECT_EQ(S_OK, modifications->put_FromPrefix(CComBSTR(u"changed")));
    EXPECT_EQ(S_OK, modifications->put_OverrideFrom(VARIANT_TRUE));
    EXPECT_EQ(record, object->getDbQueryOptions(true).queryModifications);
    EXPECT_EQ(u"/*f*/", textOrNull(record->fromPrefix));
    EXPECT_EQ(0, record->overrideFrom);
    // Passing false means that no record is made; it does not hide one that exists. A driver given
    // the block later therefore still sees the modifications.
    EXPECT_EQ(record, object->getDbQueryOptions(false).queryModifications);
}

TEST_F(QueryInfoObjectTest, AModificationsRecordWithoutOverridesHoldsThreeZeroFlags) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CComPtr<IQEQueryOptions> options;
    // The pointer itself is not used further. The call matters because it makes the options
    // object, without which no record would be made, as the test of the defaults shows.
    ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
    const DbQueryModifications* record = objectOf(query)->getDbQueryOptions(true).queryModifications;
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(0, record->overrideFrom);
    EXPECT_EQ(0, record->overrideWhere);
    EXPECT_EQ(0, record->overrideOrderBy);
}

TEST_F(QueryInfoObjectTest, OptionsAreCopiedOnlyWhenTheirGettersSucceed) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CQEQueryInfo* object = objectOf(query);
    CComPtr<IQEQueryOptions> options;
    ASSERT_EQ(S_OK, query->get_QueryOptions(&options));
    EXPECT_EQ(S_OK, options->put_MaxRecordsToRead(7));
    EXPECT_EQ(S_OK, options->put_UseRobustPlan(VARIANT_TRUE));
    EXPECT_EQ(S_OK, options->put_MaintainPre9Behaviour(VARIANT_TRUE));
    EXPECT_EQ(S_OK, options->put_LinkOrderingEnforced(VARIANT_TRUE));
    // Serves as the baseline: after the options object is replaced by a failing one, these bytes
    // must survive unchanged.
    const Bytes copied = block({{4, 7}, {24, 1}, {26, 1}, {28, 1}});
    EXPECT_EQ(copied, bytesOf(object->getDbQueryOptions(false)));

    // Options whose getters all fail: the block stays as it is, and no record is made.
    auto* failing = new NiceMock<MockQueryOptions>;
    CComPtr<IQEQueryOptions> held(failing);
    ON_CALL(*failing, get_MaxRecordsToRead(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*failing, get_UseRobustPlan(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*failing, get_MaintainPre9Behaviour(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*failing, get_LinkOrderingEnforced(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*failing, get_SQLModifications(_)).WillByDefault(Return(E_FAIL));
    // The block belongs to the query, not to the options object, so replacing the options does not
    // reset what was copied before.
    object->setQueryOptions(failing);
    // Passing true adds the failing get_SQLModifications to the test. A record made in spite of
    // that would show up as a non-zero pointer among the compared bytes.
    EXPECT_EQ(copied, bytesOf(object->getDbQueryOptions(true)));

    // Each getter on its own: one that succeeds with a false flag clears only its word.
    ON_CALL(*failing, get_MaintainPre9Behaviour(_))
        .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_FALSE), Return(S_OK)));
    EXPECT_EQ(block({{4, 7}, {24, 1}, {28, 1}}), bytesOf(object->getDbQueryOptions(false)));
    // 0x100 has a zero low byte, so the old 7 at offset 4 must vanish while offset 5 becomes 1. An
    // update of the low byte alone would not pass.
    ON_CALL(*failing, get_MaxRecordsToRead(_))
        .WillByDefault(DoAll(SetArgPointee<0>(ULONG(0x100)), Return(S_OK)));
    EXPECT_EQ(block({{5, 1}, {24, 1}, {28, 1}}), bytesOf(object->getDbQueryOptions(false)));

}

TEST_F(QueryInfoObjectTest, TextsAreCopiedOnlyWhenTheirGettersGiveAString) {
    CComPtr<IQEQueryInfo> query = newQuery();
    auto* options = new NiceMock<MockQueryOptions>;
    CComPtr<IQEQueryOptions> heldOptions(options);
    auto* modifications = new NiceMock<MockQueryModifications>;
    CComPtr<IQEQueryModifications> heldModifications(modifications);
    // The lambda refers to the test's local pointer and hands out a new reference on every call,
    // so it must not run after the test body has ended.
    ON_CALL(*options, get_SQLModifications(_)).WillByDefault([&](IQEQueryModifications** out) {
        *out = CComPtr<IQEQueryModifications>(heldModifications).Detach();
        return S_OK;
    });
    // The texts cover three outcomes: a failure, a success without a string, and a string. The
    // first two both end as a null pointer in the record, which differs from the empty string that
    // an unset text gives with the real object.
    ON_CALL(*modifications, get_FromPrefix(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*modifications, get_FromSuffix(_)).WillByDefault(Return(S_OK)); // no string
    ON_CALL(*modifications, get_WherePrefix(_)).WillByDefault(textOf(u"w"));
    // The record's flags start as zero, so a failing getter reads as no override. The other flag
    // gets 2, which must be normalised to 1 just as VARIANT_TRUE is.
    ON_CALL(*modifications, get_OverrideFrom(_)).WillByDefault(Return(E_FAIL));
    ON_CALL(*modifications, get_OverrideWhere(_))
        .WillByDefault(DoAll(SetArgPointee<0>(VARIANT_BOOL(2)), Return(S_OK)));
    objectOf(query)->setQueryOptions(options);
    // Without modifications asked for, SQLModifications is not read.
    EXPECT_CALL(*options, get_SQLModifications(_)).Times(0);
    EXPECT_EQ(nullptr, objectOf(query)->getDbQueryOptions(false).queryModifications);
    ::testing::Mock::VerifyAndClearExpectations(options);
    const DbQueryModifications* record = objectOf(query)->getDbQueryOptions(true).queryModifications;
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(nullptr, record->fromPrefix);
    EXPECT_EQ(nullptr, record->fromSuffix);
    EXPECT_EQ(u"w", textOrNull(record->wherePrefix));
    EXPECT_EQ(0, record->overrideFrom);
    EXPECT_EQ(1, record->overrideWhere);
}

TEST_F(QueryInfoObjectTest, NoModificationsObjectMeansNoRecordAndTheNextCallAsksAgain) {
    CComPtr<IQEQueryInfo> query = newQuery();
    auto* options = new NiceMock<MockQueryOptions>;
    CComPtr<IQEQueryOptions> held(options);
    objectOf(query)->setQueryOptions(options);
    // The getter succeeds but writes no object, so there is nothing to make a record from. The
    // count of two shows that this outcome is not remembered: a later call may still find
    // modifications.
    EXPECT_CALL(*options, get_SQLModifications(_)).Times(2).WillRepeatedly(Return(S_OK));
    EXPECT_EQ(nullptr, objectOf(query)->getDbQueryOptions(true).queryModifications);
    EXPECT_EQ(nullptr, objectOf(query)->getDbQueryOptions(true).queryModifications);
}

// ---- The view test and the connections, on the sample database ------------------------------

TEST_F(QueryInfoTest, NeverReadRequiredFieldsLeaveTheViewTestUndecided) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CQEQueryInfo* object = objectOf(query);
    // This false is an answer for now, not a decision. The steps below add a field and show that
    // the question is examined afresh.
    EXPECT_FALSE(object->usesOmnivar());
    // Still undecided: a field whose table has no connection object in this session now makes
    // the test fail (raised E_FAIL), and the answer stays open.
    CComPtr<IQEConnection> foreign;
    // A second session owns the connection, so the query's session has no connection object for
    // the field's table. A real opened connection is used, and the failure therefore comes from
    // the session and not from a missing table or field.
    CComPtr<IQESession2> other = newSession();
    CComPtr<IQEField> stranger;
    {
        CComPtr<IQEConnection> connection;
        ASSERT_EQ(S_OK, other->CreateConnection(&connection));
        // The driver, the data file and the driver folder are all set before Open, which depends
        // on them.
        ASSERT_EQ(S_OK, connection->put_DatabaseDLL(CComBSTR(u"zxdb_sqlite.dll")));
        ASSERT_EQ(S_OK, setLogonProperty(connection, other, u"Data File",
                                         CComVariant(utf16Of(ZXSQLITE_SAMPLE_DB))));
        ASSERT_EQ(S_OK, setSessionProperty(other, u"DLL Search Path",
                                           CComVariant(testDriverFolder())));
        ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
        ASSERT_EQ(S_OK, fieldsOf(tableOf(connection, u"customers"))
                            ->get_Item(CComVariant(u"name"), &stranger));
        // Keeps the connection beyond the block, so that it can be closed at the end of the test.
        foreign = connection;
    }
    addAll(collection(query, &IQEQueryInfo::get_RequiredFields), {stranger});
    EXPECT_FALSE(object->usesOmnivar());
    Raised raised = takeRaised();
    EXPECT_EQ(E_FAIL, raised.code);
    EXPECT_EQ(u"", raised.message);
    EXPECT_EQ(nullptr, object->getViewConnection());
    // Asked again: the same failure, nothing kept.
    EXPECT_FALSE(object->usesOmnivar());
    EXPECT_EQ(E_FAIL, takeRaised().code);
    foreign->Close();
}

TEST_F(QueryInfoTest, OrdinaryFieldsAnswerTheViewTestFalseForEver) {
    CComPtr<IQEQueryInfo> query = newQuery();
    CQEQueryInfo* object = objectOf(query);
    CComPtr<IQEFields> required = collection(query, &IQEQueryInfo::get_RequiredFields);
    CComPtr<IQEField> summary = summaryField();
    // A field that is no database field is passed over; the first database field's
    // connection is remembered.
    addAll(required, {summary, sampleField(u"orders", u"amount"),
                      sampleField(u"customers", u"name")});
    // Starts as true, so the direct call has to write false for a field that is no database field,
    // and must do so while returning S_OK.
    bool isOmnivar = true;
    EXPECT_EQ(S_OK, object->isOmnivarField(summary, isOmnivar));
    EXPECT_FALSE(isOmnivar);
    EXPECT_FALSE(object->usesOmnivar());
    EXPECT_FALSE(takeRaised().present);
    // The summary field comes first in the collection but has no table, so the connection is that
    // of orders.amount, the second entry.
    EXPECT_EQ(sample_.p, object->getViewConnection());
    // Decided: a later field that would fail the test changes nothing.
    auto* table = new NiceMock<MockTable>;
    CComPtr<IQETable> heldTable(table);
    CComPtr<IQEField> heldField = databaseFieldOf(heldTable);
    // First shows that this field, whose table gives no connection, does fail when asked directly.
    // Without this step, the quiet answer after adding it would prove nothing.
    EXPECT_EQ(E_FAIL, object->isOmnivarField(heldField, isOmnivar));
    EXPECT_EQ(E_FAIL, takeRaised().code);
    EXPECT_EQ(S_OK, required->Add(heldField));
    EXPECT_FALSE(object->usesOmnivar());
    EXPECT_FALSE(takeRaised().present);
}

TEST_F(QueryInfoTest, PropertiesComeFromTheFirstDatabaseFieldsConnection) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // A non-null value that must be cleared even though the call fails; it is not used as a
    // properties object.
    IQEProperties* properties = reinterpret_cast<IQEProperties*>(query.p);
    // No field with a connection: E_INVALIDARG, not raised.
    EXPECT_EQ(E_INVALIDARG, query->get_Properties(&properties));
    EXPECT_EQ(nullptr, properties);
    EXPECT_FALSE(takeRaised().present);
    CComPtr<IQEFields> required = collection(query, &IQEQueryInfo::get_RequiredFields);
    addAll(required, {summaryField()});
    // A field without a connection is no better than no field at all. The failure is not
    // remembered either, since the same query succeeds further down once a usable field is added.
    EXPECT_EQ(E_INVALIDARG, query->get_Properties(&properties));
    EXPECT_EQ(E_POINTER, query->get_Properties(nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);

    // A database field whose table has a connection: that connection's PropertiesForQuery for
    // this query, asked once.
    auto* connection = new NiceMock<MockConnection>;
    CComPtr<IQEConnection> heldConnection(connection);
    auto* table = new NiceMock<MockTable>;
    CComPtr<IQETable> heldTable(table);
    CComPtr<IQEField> heldField = databaseFieldOf(heldTable);
    ON_CALL(*table, get_Connection(_)).WillByDefault([&](IQEConnection** out) {
        *out = CComPtr<IQEConnection>(heldConnection).Detach();
        return S_OK;
    });
    CComPtr<IQEProperties> answer;
    // The session's properties are borrowed as a ready object of the right type. Their content
    // plays no part; the test compares the pointer alone.
    ASSERT_EQ(S_OK, session_->get_Properties(&answer));
    // WillOnce without Times allows exactly one call, so asking the connection again in the second
    // round would fail the test. The query's address is matched because the answer is made for
    // that query.
    EXPECT_CALL(*connection, get_PropertiesForQuery(query.p, _))
        .WillOnce([&](IQEQueryInfo*, IQEProperties** out) {
            *out = CComPtr<IQEProperties>(answer).Detach();
            return S_OK;
        });
    // The mock's field stands before the one from the sample database. If the choice fell on a
    // later field, the sample connection would answer and the expected call would be missing.
    addAll(required, {heldField, sampleField(u"customers", u"name")});
    for (int round = 0; round < 2; ++round) {
        CComPtr<IQEProperties> got;
        EXPECT_EQ(S_OK, query->get_Properties(&got));
        EXPECT_EQ(answer, got);
    }
}

// A parent connection whose children and used connections the test gives.
struct Parent {
    // Members are initialised in the order of their declaration, and held is built from mock, so
    // mock must come first. Tests script through mock and pass held to the query.
    NiceMock<MockConnection>* mock = new NiceMock<MockConnection>;
    CComPtr<IQEConnection> held{mock};
};

// The collection keeps the order of the list, which the test of child connections relies on. A
// failed Add is reported, but the list is still walked to its end.
CComPtr<IQEConnections> connectionsOf(IQESession* session, std::initializer_list<IQEConnection*> items) {
    CComPtr<IQEConnections> connections;
    EXPECT_EQ(S_OK, session->CreateConnections(&connections));
    for (IQEConnection* item : items)
        EXPECT_EQ(S_OK, connections->Add(item));
    return connections;
}

TEST_F(QueryInfoTest, ChildConnectionsAreTheUsedChildrenInTheParentsOrder) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // Another non-null start value, to show that the result is cleared when the parent is null.
    IQEConnections* out = reinterpret_cast<IQEConnections*>(query.p);
    EXPECT_EQ(E_POINTER, query->get_ChildConnections(nullptr, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, query->get_ChildConnections(sample_, nullptr));
    EXPECT_EQ(E_POINTER, takeRaised().code);

    // The base connection has no child collection: an empty result.
    CComPtr<IQEConnections> none;
    ASSERT_EQ(S_OK, query->get_ChildConnections(sample_, &none));
    ASSERT_TRUE(none);
    // Starts at -1, so a count of 0 must have been written by the getter.
    LONG count = -1;
    EXPECT_EQ(S_OK, none->get_Count(&count));
    EXPECT_EQ(0, count);

    CComPtr<IQEConnection> a = connect();
    CComPtr<IQEConnection> b = connect();
    CComPtr<IQEConnection> c = connect();
    CComPtr<IQEConnections> children = connectionsOf(session_, {a, b, c});
    // Lists the used connections in the opposite order to the children and leaves b out. The
    // result a, c then shows both rules at once: the children {a, b, c} give the order, and the
    // used ones {c, a} decide who stays in.
    CComPtr<IQEConnections> used = connectionsOf(session_, {c, a});
    Parent parent;
    ON_CALL(*parent.mock, get_ChildConnections(_)).WillByDefault([&](IQEConnections** result) {
        *result = CComPtr<IQEConnections>(children).Detach();
        return S_OK;
    });
    // A new query, because the used connections are remembered per query and the first one has
    // already been asked. The expectation names this query's address, so a call made for another
    // query would not satisfy it.
    CComPtr<IQEQueryInfo> fresh = newQuery();
    EXPECT_CALL(*parent.mock, get_ConnectionsUsed(fresh.p, _))
        .WillOnce([&](IQEQueryInfo*, IQEConnections** result) {
            *result = CComPtr<IQEConnections>(used).Detach();
            return S_OK;
        });
    for (int round = 0; round < 2; ++round) { // the used connections are asked for once
        CComPtr<IQEConnections> result;
        ASSERT_EQ(S_OK, fresh->get_ChildConnections(parent.held, &result));
        ASSERT_EQ(S_OK, result->get_Count(&count));
        ASSERT_EQ(2, count);
        CComPtr<IQEConnection> item;
        EXPECT_EQ(S_OK, result->get_Item(0, &item));
        EXPECT_EQ(a, item);
        item = nullptr;
        EXPECT_EQ(S_OK, result->get_Item(1, &item));
        EXPECT_EQ(c, item);
    }
    // The parent's failures are returned as they come.
    CComPtr<IQEQueryInfo> failing = newQuery();
    // The expectation is for the new query's address, so it does not collide with the earlier one,
    // whose single call is used up. That the parent is asked again here also shows that the
    // remembered list belongs to the query and not to the parent.
    EXPECT_CALL(*parent.mock, get_ConnectionsUsed(failing.p, _)).WillOnce(Return(E_ACCESSDENIED));
    CComPtr<IQEConnections> result;
    EXPECT_EQ(E_ACCESSDENIED, failing->get_ChildConnections(parent.held, &result));
    EXPECT_FALSE(result);
}

TEST_F(QueryInfoTest, OpenOpensTheUsedConnections) {
    CComPtr<IQEQueryInfo> query = newQuery();
    // No connection to be found: E_UNEXPECTED raised.
    EXPECT_EQ(E_UNEXPECTED, query->Open(nullptr, QEOpenConnection_Default));
    EXPECT_EQ(E_UNEXPECTED, takeRaised().code);

    // With a parent: its used connections, asked for once, are handed to OpenUsedChildren.
    CComPtr<IQEConnections> used = connectionsOf(session_, {});
    Parent parent;
    EXPECT_CALL(*parent.mock, get_ConnectionsUsed(query.p, _))
        .WillOnce([&](IQEQueryInfo*, IQEConnections** result) {
            *result = CComPtr<IQEConnections>(used).Detach();
            return S_OK;
        });
    // Two Opens give two calls here but one call for the used connections: the list is remembered,
    // while the opening is passed on each time. The open mode must arrive unchanged.
    EXPECT_CALL(*parent.mock, OpenUsedChildren(used.p, QEOpenConnection_DesignOnly))
        .Times(2)
        .WillRepeatedly(Return(S_OK));
    EXPECT_EQ(S_OK, query->Open(parent.held, QEOpenConnection_DesignOnly));
    EXPECT_EQ(S_OK, query->Open(parent.held, QEOpenConnection_DesignOnly));

    // Without one: the connection of the first database field, which opens itself.
    CComPtr<IQEField> name = sampleField(u"customers", u"name");
    ASSERT_EQ(S_OK, sample_->Close());
    // A separate query is needed, since the first has no fields and has already stored the
    // connections used by the mock parent.
    CComPtr<IQEQueryInfo> own = newQuery();
    addAll(collection(own, &IQEQueryInfo::get_RequiredFields), {name});
    EXPECT_EQ(S_OK, own->Open(nullptr, QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    QEConnectionStateEnum state = QEConnectionClosed;
    EXPECT_EQ(S_OK, sample_->get_State(&state));
    EXPECT_EQ(QEConnectionOpen, state);
}

} // namespace
