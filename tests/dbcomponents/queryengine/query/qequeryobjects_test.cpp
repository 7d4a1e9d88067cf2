// The plain value objects of a query made through the session: links, sort fields, query options
// and their modifications, TopN settings and their driver records, and the session's factories
// of them.
#include "comidentity.h"
#include "iqequeryoptions.h"
#include "mockcatalog.h"
#include "qelinks.h"
#include "qeparameters.h"
#include "qequeryoptions.h"
#include "qesortfields.h"
#include "qetopninfoconversion.h"
#include "schemarows.h"
#include "sessiontesting.h"

#include "atl/combstr.h"
#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "iqeparameters.h"
#include "iqeparametervalue.h"
#include "iqeparametervalues.h"
#include "zxdb_shared/zxdb_dbapi.h"
#include "zxdb_shared/zxdb_dbdllcommon.h"
#include "zxdb_shared/zxdb_query.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using ::testing::_;
using ::testing::NiceMock;
using zxtest::MockField;
using zxtest::takeRaised;
using zxtest::takeText;

// The code a collection must return when a change is tried while it is set read-only. The sort
// field test compares both the returned HRESULT and the raised error with it.
constexpr HRESULT kReadOnly = ZX_HR(0x80049006u);

// Both the short and the full name give the same text, so a lookup or a schema cell finds the
// field whichever of the two getters it reads. NiceMock keeps calls that no test set up from
// printing warnings.
CComPtr<MockField> fieldNamed(const char16_t* name) {
    CComPtr<MockField> field(new NiceMock<MockField>);
    ON_CALL(*field, get_Name(_)).WillByDefault(zxtest::textOf(name));
    ON_CALL(*field, get_FullName(_)).WillByDefault(zxtest::textOf(name));
    return field;
}

// Checks after each test that no object outlived it. A reference kept by mistake in a test, a
// collection or a conversion therefore fails the test even when all its other expectations hold.
class QueryObjectsTest : public zxtest::SessionTest {
protected:
    // The order matters: the base class tears down first, then the fixture drops its own session
    // reference, and only then is the module's lock count read. Locals of the test body are
    // already destroyed here, so whatever still counts is a leaked reference.
    void TearDown() override {
        SessionTest::TearDown();
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    // The returned pointer owns the reference that the factory handed out. A failed creation is
    // recorded but does not stop the test, so the caller would then receive a null pointer.
    CComPtr<IQELink> newLink() {
        CComPtr<IQELink> link;
        EXPECT_EQ(S_OK, session_->CreateLink(&link));
        return link;
    }
    CComPtr<IQETopNInfo> newTopN() {
        CComPtr<IQETopNInfo> info;
        EXPECT_EQ(S_OK, session_->CreateTopNInfo(&info));
        return info;
    }
    // Sort fields are made from the class itself, with the session object as owner. Attach takes
    // over the reference that CreateInstance gave without adding another; an assignment would add
    // one and leave the object alive at the count in TearDown.
    CComPtr<IQESortFields> newSortFields() {
        CQESortFields* made = nullptr;
        EXPECT_EQ(S_OK, CQESortFields::CreateInstance(&made, owner()));
        CComPtr<IQESortFields> fields;
        fields.Attach(made);
        return fields;
    }
    // The rows of a collection's schema on a new connection of the session.
    template <class C>
    std::vector<zxtest::SchemaRow> rowsOf(C* collection, std::u16string& tableName) {
        // The collection type is a template parameter because the only thing asked of it is
        // BuildSchemaRowset. The connection is new for each call and is released on return, after
        // the rows have been copied out of the rowset.
        CComPtr<IQEConnection> connection;
        EXPECT_EQ(S_OK, session_->CreateConnection(&connection));
        CComPtr<IQERowset> rowset;
        EXPECT_EQ(S_OK, collection->BuildSchemaRowset(connection, &rowset));
        // Without a rowset the result is empty and tableName keeps what the caller had in it, so a
        // failure shows both here and in the caller's checks of the name and the row count.
        if (!rowset)
            return {};
        BSTR name = nullptr;
        rowset->get_Name(&name);
        tableName = takeText(name);
        return zxtest::schemaRowsOf(rowset);
    }
};

// ---- The session's factories --------------------------------------------------------------

struct FactoryCase {
    const char* name;
    // With false the factory is called with a null out pointer; with true it gets a real one, and
    // the object made is released again before the call returns.
    std::function<HRESULT(IQESession2*, bool)> make; // with or without an out pointer
};

template <class I>
std::function<HRESULT(IQESession2*, bool)>
factory(HRESULT (STDMETHODCALLTYPE IQESession::*create)(I**)) {
    return [create](IQESession2* session, bool withOut) {
        if (!withOut)
            return (session->*create)(nullptr);
        CComPtr<I> made;
        const HRESULT hr = (session->*create)(&made);
        EXPECT_TRUE(made != nullptr);
        return hr;
    };
}

// Each case runs the null call twice. The lock count is taken between the two, so an object made
// and then forgotten on the refused path would raise the second count above the first.
TEST_F(QueryObjectsTest, EachFactoryRefusesANullOutPointerAndMakesNothing) {
    const FactoryCase cases[] = {
        {"CreateLink", factory(&IQESession::CreateLink)},
        {"CreateParameterValue", factory(&IQESession::CreateParameterValue)},
        {"CreateParameterValues", factory(&IQESession::CreateParameterValues)},
        {"CreateParameters", factory(&IQESession::CreateParameters)},
        {"CreateTopNInfo", factory(&IQESession::CreateTopNInfo)},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The session keeps the errors of its last failure: one failure first, so that the
        // count below holds them already.
        EXPECT_EQ(E_POINTER, c.make(session_, false));
        // Takes the error of the first failure, so that the one read after the second call can
        // only come from that call.
        takeRaised();
        const int32_t locks = g_AtlModule.GetLockCount();
        EXPECT_EQ(E_POINTER, c.make(session_, false));
        EXPECT_EQ(E_POINTER, takeRaised().code);
        EXPECT_EQ(locks, g_AtlModule.GetLockCount()) << "no object was made";
        // The same factory succeeds with a real pointer, which shows that the null pointer alone
        // caused the refusals above.
        EXPECT_EQ(S_OK, c.make(session_, true));
    }
}

TEST_F(QueryObjectsTest, TheFactoriesGiveObjectsInTheirInitialStates) {
    CComPtr<IQEParameterValue> value;
    ASSERT_EQ(S_OK, session_->CreateParameterValue(&value));
    CComPtr<IQEParameter> parameter;
    EXPECT_EQ(E_FAIL, value->get_Parameter(&parameter)) << "no parameter";
    // Starts as a number so that VT_EMPTY afterwards proves the getter wrote to it. An empty
    // variant would pass even if the getter did nothing.
    CComVariant current(7);
    EXPECT_EQ(S_OK, value->get_Value(&current));
    EXPECT_EQ(VT_EMPTY, current.vt) << "no value";

    CComPtr<IQEParameterValues> values;
    ASSERT_EQ(S_OK, session_->CreateParameterValues(&values));
    // The start value of -1 is no possible count, so reading 0 shows that the getter stored it. It
    // is set again before the parameter collection is asked, for the same reason.
    LONG count = -1;
    EXPECT_EQ(S_OK, values->get_Count(&count));
    EXPECT_EQ(0, count);

    CComPtr<IQEParameters> parameters;
    ASSERT_EQ(S_OK, session_->CreateParameters(&parameters));
    count = -1;
    EXPECT_EQ(S_OK, parameters->get_Count(&count));
    EXPECT_EQ(0, count);
    // Clients cannot add to a parameter collection: it is read-only towards them.
    CQEParameters* asClass = static_cast<CQEParameters*>(parameters.p);
    EXPECT_TRUE(asClass->isReadOnly());

    CComPtr<IQESession> linkSession;
    // The link is a temporary that is gone after this statement. The session pointer it returned
    // carries a reference of its own and stays usable for the comparison.
    EXPECT_EQ(S_OK, newLink()->get_Session(&linkSession));
    EXPECT_TRUE(IsSameObject(linkSession, session_)) << "made for this session";
    takeRaised();
}

// ---- Links --------------------------------------------------------------------------------

TEST_F(QueryObjectsTest, ANewLinkHasItsDefaultsAndNoFields) {
    CComPtr<IQELink> link = newLink();
    QELinkOperatorEnum op = QELinkOperatorEnum(0);
    QEJoinTypeEnum join = QEJoinTypeEnum(0);
    QETableJoinEnforcedEnum enforce = QETableJoinEnforcedEnum(0);
    EXPECT_EQ(S_OK, link->get_LinkOperator(&op));
    EXPECT_EQ(S_OK, link->get_JoinType(&join));
    EXPECT_EQ(S_OK, link->get_EnforceJoin(&enforce));
    EXPECT_EQ(QEEqualLink, op);
    EXPECT_EQ(QEInnerJoin, join);
    EXPECT_EQ(QETableJoinEnforcedNotEnforced, enforce);

    // A marker address that is never dereferenced. It has to be a raw pointer: a CComPtr would
    // call Release on the marker when it goes out of scope.
    IQEField* untouched = reinterpret_cast<IQEField*>(uintptr_t(0x1));
    EXPECT_EQ(E_FAIL, link->get_FromField(&untouched));
    EXPECT_EQ(reinterpret_cast<IQEField*>(uintptr_t(0x1)), untouched) << "left as it was";
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(E_FAIL, raised.code);
    // The failure is raised as an error with its code but without any text, so a client that reads
    // the message gets an empty string.
    EXPECT_EQ(u"", raised.message);
    EXPECT_EQ(E_POINTER, link->get_ToField(nullptr));
    EXPECT_EQ(E_POINTER, link->get_JoinType(nullptr));
    takeRaised();
}

// Follows the field's reference count through the life of the link: one more after the first put,
// unchanged when the same field is put again, and back to the start after a null put.
TEST_F(QueryObjectsTest, ALinkHoldsItsFieldsUntilANullPutReleasesThem) {
    CComPtr<MockField> from = fieldNamed(u"a");
    CComPtr<IQELink> link = newLink();
    const ULONG before = from->refCount();
    ASSERT_EQ(S_OK, link->put_FromField(from));
    EXPECT_EQ(before + 1, from->refCount());
    ASSERT_EQ(S_OK, link->put_FromField(from));
    EXPECT_EQ(before + 1, from->refCount()) << "the same field again changes nothing";
    CComPtr<IQEField> read;
    ASSERT_EQ(S_OK, link->get_FromField(&read));
    EXPECT_TRUE(IsSameObject(read, from));
    // The pointer read back holds a reference too. It must go before the count is compared with
    // the start value, and a CComPtr should be empty before its address is passed to a getter
    // again.
    read = nullptr;

    EXPECT_EQ(S_OK, link->put_FromField(nullptr));
    EXPECT_EQ(before, from->refCount()) << "released";
    EXPECT_EQ(E_FAIL, link->get_FromField(&read));
    takeRaised();
}

// The puts accept whatever number is cast to the enumeration and the getters return it as it is,
// so code that reads a link cannot rely on the value being a named enumerator.
TEST_F(QueryObjectsTest, ALinkStoresEnumerationsUnchecked) {
    CComPtr<IQELink> link = newLink();
    ASSERT_EQ(S_OK, link->put_LinkOperator(QELinkOperatorEnum(3)));
    ASSERT_EQ(S_OK, link->put_JoinType(QEJoinTypeEnum(6)));
    ASSERT_EQ(S_OK, link->put_EnforceJoin(QETableJoinEnforcedEnum(3)));
    QELinkOperatorEnum op = QEEqualLink;
    QEJoinTypeEnum join = QEInnerJoin;
    QETableJoinEnforcedEnum enforce = QETableJoinEnforcedNotEnforced;
    // The locals start at the defaults of a new link, so the numbers read below come from the puts
    // and not from the initial values.
    link->get_LinkOperator(&op);
    link->get_JoinType(&join);
    link->get_EnforceJoin(&enforce);
    EXPECT_EQ(3, op);
    EXPECT_EQ(6, join);
    EXPECT_EQ(3, enforce);
}

// A link without fields fails its field getters with E_FAIL, yet the schema must still give it a
// row. Its field cells are empty texts and its other cells hold the defaults, and the rows follow
// the order in which the links were added.
TEST_F(QueryObjectsTest, TheLinksSchemaHasARowForALinkWithoutFields) {
    CQELinks* made = nullptr;
    ASSERT_EQ(S_OK, CQELinks::CreateInstance(&made, owner()));
    CComPtr<IQELinks> links;
    links.Attach(made);
    CComPtr<IQELink> bare = newLink();
    CComPtr<IQELink> joined = newLink();
    // The fields are temporaries: the link's own references keep them alive until the rowset is
    // built.
    joined->put_FromField(fieldNamed(u"o.customer_id"));
    joined->put_ToField(fieldNamed(u"c.id"));
    joined->put_JoinType(QELeftOuterJoin);
    ASSERT_EQ(S_OK, links->Add(bare));
    ASSERT_EQ(S_OK, links->Add(joined));

    std::u16string table;
    const auto rows = rowsOf(links.p, table);
    EXPECT_EQ(u"QELinks", table);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(u"", zxtest::cellText(rows[0].at(u"FromField")));
    EXPECT_EQ(u"", zxtest::cellText(rows[0].at(u"ToField")));
    EXPECT_EQ(QEEqualLink, rows[0].at(u"LinkOperator").lVal);
    EXPECT_EQ(QEInnerJoin, rows[0].at(u"JoinType").lVal);
    EXPECT_EQ(u"o.customer_id", zxtest::cellText(rows[1].at(u"FromField")));
    EXPECT_EQ(u"c.id", zxtest::cellText(rows[1].at(u"ToField")));
    EXPECT_EQ(QELeftOuterJoin, rows[1].at(u"JoinType").lVal);
    // EnforceJoin can be read from a link but does not appear in the schema, so code that works
    // from the rows cannot learn it.
    EXPECT_EQ(0u, rows[0].count(u"EnforceJoin")) << "not a column";
    takeRaised();
}

// ---- Sort fields --------------------------------------------------------------------------

// The field of each entry, in order.
std::vector<IQEField*> sortedFields(IQESortFields* fields) {
    // The pointers returned carry no reference, because each CComPtr releases its own at the end
    // of its round. They are good for comparing, and only while the collection or the test still
    // holds the fields.
    std::vector<IQEField*> found;
    LONG count = 0;
    fields->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        VARIANT_BOOL ascending = VARIANT_FALSE;
        EXPECT_EQ(S_OK, fields->GetSortInfo(CComVariant(int32_t(i)), &field, &ascending));
        found.push_back(field);
    }
    return found;
}

// The collection does not merge entries for the same field, even when they differ in direction. A
// lookup by name still succeeds with two matches; the test asks only that the entry found belongs
// to the field, not which of the two it is.
TEST_F(QueryObjectsTest, OneFieldSortedTwiceGivesTwoEntries) {
    CComPtr<IQESortFields> fields = newSortFields();
    CComPtr<MockField> name = fieldNamed(u"Name");
    ASSERT_EQ(S_OK, fields->Add(name, VARIANT_TRUE));
    ASSERT_EQ(S_OK, fields->Add(name, VARIANT_FALSE));
    LONG count = 0;
    fields->get_Count(&count);
    EXPECT_EQ(2, count);
    CComPtr<IQESortField> found;
    ASSERT_EQ(S_OK, fields->get_Item(CComVariant(u"Name"), &found));
    CComPtr<IQEField> field;
    ASSERT_EQ(S_OK, found->get_Field(&field));
    EXPECT_TRUE(IsSameObject(field, name));
}

// The entries are b, a, b, a. Removing by a takes the one at index 1 and leaves b, b, a, so the
// remaining a moves from index 3 to index 2 and the order of the others is kept.
TEST_F(QueryObjectsTest, RemovingByTheFieldTakesTheFirstEntryOfItWhereverItStands) {
    CComPtr<IQESortFields> fields = newSortFields();
    CComPtr<MockField> a = fieldNamed(u"a");
    CComPtr<MockField> b = fieldNamed(u"b");
    fields->Add(b, VARIANT_TRUE);
    fields->Add(a, VARIANT_TRUE);
    fields->Add(b, VARIANT_FALSE);
    fields->Add(a, VARIANT_FALSE);
    // The cast picks the variant constructor for an object, so Remove receives a field to search
    // for and not a position or a name.
    ASSERT_EQ(S_OK, fields->Remove(CComVariant(static_cast<IUnknown*>(a.p))));
    EXPECT_EQ((std::vector<IQEField*>{b, b, a}), sortedFields(fields));
    // The later entry of a is the one left: it sorts descending.
    CComPtr<IQEField> left;
    // Starts as true, so that false below was really written by the call.
    VARIANT_BOOL ascending = VARIANT_TRUE;
    ASSERT_EQ(S_OK, fields->GetSortInfo(CComVariant(int32_t(2)), &left, &ascending));
    EXPECT_EQ(VARIANT_FALSE, ascending);

    CComPtr<MockField> unused = fieldNamed(u"c");
    // A field that has no entry is a bad index, while an object that is no field at all, as below,
    // is an invalid argument. Both leave the entries as they were.
    EXPECT_EQ(DISP_E_BADINDEX, fields->Remove(CComVariant(static_cast<IUnknown*>(unused.p))));
    EXPECT_EQ((std::vector<IQEField*>{b, b, a}), sortedFields(fields)) << "nothing changed";

    CComPtr<IQETopNInfo> notAField = newTopN();
    EXPECT_EQ(E_INVALIDARG, fields->Remove(CComVariant(static_cast<IUnknown*>(notAField.p))));
    EXPECT_EQ(3u, sortedFields(fields).size());
    takeRaised();
}

// The text "  cITY " finds the field named "City": blanks around the name and the case of its
// letters do not count in the search.
TEST_F(QueryObjectsTest, SortInfoIsFoundByTheFieldNameInAnyCaseAndWithBlanks) {
    CComPtr<IQESortFields> fields = newSortFields();
    CComPtr<MockField> city = fieldNamed(u"City");
    // Any nonzero direction counts as ascending and reads back as VARIANT_TRUE, which is -1 and
    // not the 1 given here. The TopN flags follow a different rule.
    ASSERT_EQ(S_OK, fields->Add(city, 1)) << "1, not VARIANT_TRUE";
    CComPtr<IQEField> field;
    VARIANT_BOOL ascending = VARIANT_FALSE;
    ASSERT_EQ(S_OK, fields->GetSortInfo(CComVariant(u"  cITY "), &field, &ascending));
    EXPECT_TRUE(IsSameObject(field, city));
    EXPECT_EQ(VARIANT_TRUE, ascending);

    field = nullptr;
    EXPECT_EQ(DISP_E_BADINDEX, fields->GetSortInfo(CComVariant(u"Town"), &field, &ascending));
    // The name exists, so the refusal comes from the missing out pointer alone. Both out pointers
    // are required, even for a caller that wants only one of the answers.
    EXPECT_EQ(E_POINTER, fields->GetSortInfo(CComVariant(u"City"), nullptr, &ascending));
    EXPECT_EQ(E_POINTER, fields->GetSortInfo(CComVariant(u"City"), &field, nullptr));
}

TEST_F(QueryObjectsTest, AddingASortFieldRefusesANullFieldAndAReadOnlyCollection) {
    CComPtr<IQESortFields> fields = newSortFields();
    EXPECT_EQ(E_POINTER, fields->Add(nullptr, VARIANT_TRUE));
    EXPECT_EQ(E_POINTER, takeRaised().code);
    // The read-only state is set through the class, which the downcast reaches because
    // newSortFields made the object as a CQESortFields.
    static_cast<CQESortFields*>(fields.p)->setReadOnly(true);
    EXPECT_EQ(kReadOnly, fields->Add(fieldNamed(u"x"), VARIANT_TRUE));
    const zxtest::Raised raised = takeRaised();
    EXPECT_EQ(kReadOnly, raised.code);
    EXPECT_EQ(u"This property is currently in a read-only state and cannot be modified.",
              raised.message);
    // Neither of the refused calls left an entry behind.
    EXPECT_EQ(0u, sortedFields(fields).size());
}

// A sort field entry must have a field, so a null put is refused and the old field stays. This
// differs from links and TopN settings, where a null put clears the field.
TEST_F(QueryObjectsTest, ASortFieldRefusesANullFieldPut) {
    CComPtr<IQESortFields> fields = newSortFields();
    CComPtr<MockField> a = fieldNamed(u"a");
    fields->Add(a, VARIANT_FALSE);
    CComPtr<IQESortField> entry;
    ASSERT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(0)), &entry));
    EXPECT_EQ(E_POINTER, entry->put_Field(nullptr));
    CComPtr<IQEField> field;
    ASSERT_EQ(S_OK, entry->get_Field(&field));
    EXPECT_TRUE(IsSameObject(field, a)) << "kept";
    // As with Add, a nonzero number is stored as true: 2 goes in and VARIANT_TRUE comes out. The
    // entry was added as descending, so the change is visible.
    EXPECT_EQ(S_OK, entry->put_Ascending(2));
    VARIANT_BOOL ascending = VARIANT_FALSE;
    entry->get_Ascending(&ascending);
    EXPECT_EQ(VARIANT_TRUE, ascending);
    takeRaised();
}

// ---- Query options and modifications -------------------------------------------------------

CComPtr<IQEQueryOptions> newOptions(CQESession* session) {
    // As with the sort fields, the reference from CreateInstance is taken over by Attach and not
    // counted twice.
    CQEQueryOptions* made = nullptr;
    EXPECT_EQ(S_OK, CQEQueryOptions::CreateInstance(&made, session));
    CComPtr<IQEQueryOptions> options;
    options.Attach(made);
    return options;
}

using OptionFlag = HRESULT (STDMETHODCALLTYPE IQEQueryOptions::*)(VARIANT_BOOL*);
using OptionPut = HRESULT (STDMETHODCALLTYPE IQEQueryOptions::*)(VARIANT_BOOL);

// All flags are tested on one options object and are never reset. When a later flag still reads
// false although the earlier ones are already true, each has its own storage.
TEST_F(QueryObjectsTest, QueryOptionsStartOffAndStoreAnyNonZeroFlagAsTrue) {
    const struct {
        const char* name;
        OptionFlag get;
        OptionPut put;
    } flags[] = {
        {"CaseSensitive", &IQEQueryOptions::get_CaseSensitive, &IQEQueryOptions::put_CaseSensitive},
        {"UseIndexForSpeed", &IQEQueryOptions::get_UseIndexForSpeed,
         &IQEQueryOptions::put_UseIndexForSpeed},
        {"UseRobustPlan", &IQEQueryOptions::get_UseRobustPlan, &IQEQueryOptions::put_UseRobustPlan},
        {"MaintainPre9Behaviour", &IQEQueryOptions::get_MaintainPre9Behaviour,
         &IQEQueryOptions::put_MaintainPre9Behaviour},
        {"LinkOrderingEnforced", &IQEQueryOptions::get_LinkOrderingEnforced,
         &IQEQueryOptions::put_LinkOrderingEnforced},
    };
    CComPtr<IQEQueryOptions> options = newOptions(owner());
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.name);
        // Starts as true so that the false expected from a new object must come from the getter.
        VARIANT_BOOL value = VARIANT_TRUE;
        EXPECT_EQ(S_OK, (options->*flag.get)(&value));
        EXPECT_EQ(VARIANT_FALSE, value);
        EXPECT_EQ(S_OK, (options->*flag.put)(1));
        EXPECT_EQ(S_OK, (options->*flag.get)(&value));
        EXPECT_EQ(VARIANT_TRUE, value);
        EXPECT_EQ(E_POINTER, (options->*flag.get)(nullptr));
        EXPECT_EQ(E_POINTER, takeRaised().code);
    }
    ULONG records = 7;
    EXPECT_EQ(S_OK, options->get_MaxRecordsToRead(&records));
    EXPECT_EQ(0u, records);
    // The largest 32-bit value must come back unchanged, so the limit is kept as unsigned and is
    // neither clipped nor turned negative.
    EXPECT_EQ(S_OK, options->put_MaxRecordsToRead(0xFFFFFFFFu));
    EXPECT_EQ(S_OK, options->get_MaxRecordsToRead(&records));
    EXPECT_EQ(0xFFFFFFFFu, records);
}

using ModText = HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*)(BSTR*);
using ModPutText = HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*)(BSTR);
using ModFlag = HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*)(VARIANT_BOOL*);
using ModPutFlag = HRESULT (STDMETHODCALLTYPE IQEQueryModifications::*)(VARIANT_BOOL);

// The options own a single modifications object and hand out references to it, so a change made
// through one pointer is seen through the other. The loops below use both pointers to show this.
TEST_F(QueryObjectsTest, TheOptionsKeepOneModificationsObjectOfEmptyTextsAndFalseFlags) {
    CComPtr<IQEQueryOptions> options = newOptions(owner());
    CComPtr<IQEQueryModifications> first;
    CComPtr<IQEQueryModifications> second;
    ASSERT_EQ(S_OK, options->get_SQLModifications(&first));
    ASSERT_EQ(S_OK, options->get_SQLModifications(&second));
    EXPECT_EQ(first.p, second.p) << "the same object on every call";
    EXPECT_EQ(E_POINTER, options->get_SQLModifications(nullptr));
    takeRaised();

    const struct {
        const char* name;
        ModText get;
        ModPutText put;
    } texts[] = {
        {"FromPrefix", &IQEQueryModifications::get_FromPrefix,
         &IQEQueryModifications::put_FromPrefix},
        {"FromSuffix", &IQEQueryModifications::get_FromSuffix,
         &IQEQueryModifications::put_FromSuffix},
        {"WherePrefix", &IQEQueryModifications::get_WherePrefix,
         &IQEQueryModifications::put_WherePrefix},
        {"WhereSuffix", &IQEQueryModifications::get_WhereSuffix,
         &IQEQueryModifications::put_WhereSuffix},
        {"OrderByPrefix", &IQEQueryModifications::get_OrderByPrefix,
         &IQEQueryModifications::put_OrderByPrefix},
        {"OrderBySuffix", &IQEQueryModifications::get_OrderBySuffix,
         &IQEQueryModifications::put_OrderBySuffix},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        BSTR value = nullptr;
        ASSERT_EQ(S_OK, (first->*text.get)(&value));
        // A null BSTR also stands for an empty string by convention, so the pointer itself is
        // checked before the text is compared.
        ASSERT_NE(nullptr, value) << "an empty BSTR, not a null one";
        EXPECT_EQ(u"", takeText(value));
        CComBSTR given(u"/* x */");
        ASSERT_EQ(S_OK, (first->*text.put)(given));
        (second->*text.get)(&value);
        EXPECT_EQ(u"/* x */", takeText(value));
        // A null put is allowed and clears the text that was just stored; the getter then gives an
        // empty text again.
        ASSERT_EQ(S_OK, (first->*text.put)(nullptr));
        (first->*text.get)(&value);
        EXPECT_EQ(u"", takeText(value)) << "a null text reads as empty";
    }
    const struct {
        const char* name;
        ModFlag get;
        ModPutFlag put;
    } flags[] = {
        {"OverrideFrom", &IQEQueryModifications::get_OverrideFrom,
         &IQEQueryModifications::put_OverrideFrom},
        {"OverrideWhere", &IQEQueryModifications::get_OverrideWhere,
         &IQEQueryModifications::put_OverrideWhere},
        {"OverrideOrderBy", &IQEQueryModifications::get_OverrideOrderBy,
         &IQEQueryModifications::put_OverrideOrderBy},
    };
    // The flags stay set once they are tested, so the false read at the start of each later round
    // also shows that setting one flag does not touch the next.
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.name);
        VARIANT_BOOL value = VARIANT_TRUE;
        ASSERT_EQ(S_OK, (first->*flag.get)(&value));
        EXPECT_EQ(VARIANT_FALSE, value);
        (first->*flag.put)(1);
        (first->*flag.get)(&value);
        EXPECT_EQ(VARIANT_TRUE, value);
        EXPECT_EQ(E_POINTER, (first->*flag.get)(nullptr));
    }
    takeRaised();
}

// ---- TopN settings ------------------------------------------------------------------------

TEST_F(QueryObjectsTest, ANewTopNSettingHasItsDefaults) {
    CComPtr<IQETopNInfo> info = newTopN();
    VARIANT_BOOL flag = VARIANT_FALSE;
    // The flag starts as false, and this getter turns it to true. The true value left in it then
    // serves the next check, where IncludeTies must bring it back to false.
    EXPECT_EQ(S_OK, info->get_DoTopN(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    LONG number = 0;
    EXPECT_EQ(S_OK, info->get_NumberToDo(&number));
    EXPECT_EQ(-1, number);
    EXPECT_EQ(S_OK, info->get_IncludeTies(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    // Set to true again, because the previous getter left false in it and an untouched variable
    // would otherwise pass.
    flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, info->get_IncludeOthers(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    CComPtr<IQEField> group;
    EXPECT_EQ(E_FAIL, info->get_GroupField(&group));
    // A raw pointer is enough here: the getter fails, so there is no reference to release.
    IQESummaryField* summary = nullptr;
    EXPECT_EQ(E_FAIL, info->get_SummaryField(&summary));
    EXPECT_EQ(E_POINTER, info->get_NumberToDo(nullptr));
    takeRaised();
}

// Unlike query options and sort directions, these flags compare with VARIANT_TRUE exactly. A
// client that passes 1 turns the flag off.
TEST_F(QueryObjectsTest, TopNFlagsAreTrueOnlyForVariantTrue) {
    CComPtr<IQETopNInfo> info = newTopN();
    using Get = HRESULT (STDMETHODCALLTYPE IQETopNInfo::*)(VARIANT_BOOL*);
    using Put = HRESULT (STDMETHODCALLTYPE IQETopNInfo::*)(VARIANT_BOOL);
    const std::pair<Get, Put> flags[] = {
        {&IQETopNInfo::get_DoTopN, &IQETopNInfo::put_DoTopN},
        {&IQETopNInfo::get_IncludeTies, &IQETopNInfo::put_IncludeTies},
        {&IQETopNInfo::get_IncludeOthers, &IQETopNInfo::put_IncludeOthers},
    };
    for (const auto& [get, put] : flags) {
        // Putting VARIANT_TRUE first makes the later put of 1 change a flag from true to false;
        // starting from false would not show whether the put had any effect.
        VARIANT_BOOL value = VARIANT_FALSE;
        (info->*put)(VARIANT_TRUE);
        (info->*get)(&value);
        EXPECT_EQ(VARIANT_TRUE, value);
        (info->*put)(1);
        (info->*get)(&value);
        EXPECT_EQ(VARIANT_FALSE, value) << "1 is not VARIANT_TRUE";
    }
}

// The same ownership rule as for a link's fields: the setting holds one reference, a null put
// gives it up, and afterwards the getter fails with E_FAIL.
TEST_F(QueryObjectsTest, ANullGroupFieldPutClearsIt) {
    CComPtr<IQETopNInfo> info = newTopN();
    CComPtr<MockField> group = fieldNamed(u"g");
    const ULONG before = group->refCount();
    ASSERT_EQ(S_OK, info->put_GroupField(group));
    CComPtr<IQEField> read;
    ASSERT_EQ(S_OK, info->get_GroupField(&read));
    EXPECT_TRUE(IsSameObject(read, group));
    read = nullptr;
    ASSERT_EQ(S_OK, info->put_GroupField(nullptr));
    EXPECT_EQ(before, group->refCount());
    EXPECT_EQ(E_FAIL, info->get_GroupField(&read));
    takeRaised();
}

// A field record that names the field: what the conversion of fields gives, in small.
HRESULT namedFieldInfo(IQEField* field, DbFieldInfo* record, const QETableToDbTableMap&) {
    // The record gets its own copy of the name, so the BSTR can be freed at once. A null name
    // becomes an empty string, and SysFreeString accepts null. Whoever owns the record must later
    // free the copy with FreeDbFieldInfoStrings.
    BSTR name = nullptr;
    field->get_Name(&name);
    record->fieldName = DuplicateWideString(name ? name : u"");
    SysFreeString(name);
    return S_OK;
}

// Fails for the field named "bad", after it has put strings into the record.
HRESULT failingFieldInfo(IQEField* field, DbFieldInfo* record, const QETableToDbTableMap& map) {
    // The name is copied before the failure is decided, so the failing call leaves an allocated
    // string in the record. A conversion that ignored such a half-filled record would leak it.
    namedFieldInfo(field, record, map);
    return std::u16string_view(record->fieldName) == u"bad" ? E_UNEXPECTED : S_OK;
}

// A summary field stands here as a field object given as the summary field's pointer.
IQESummaryField* asSummaryField(IQEField* field) {
    // The result really points to the IUnknown part of a field object, so only the IUnknown
    // methods may be called through it. Any method of IQESummaryField itself would go through the
    // wrong table.
    return reinterpret_cast<IQESummaryField*>(static_cast<IUnknown*>(field));
}

// Owns a driver record for the length of a scope. The initialization in the constructor matters to
// the destructor, which looks at both field pointers even when no conversion succeeded.
struct TopNRecord {
    TopNRecord() { InitDbTopNInfo(&record); }
    ~TopNRecord() {
        for (DbFieldInfo* field : {record.groupField, record.summaryField}) {
            if (field) {
                // The strings go first, since they are reached through the field record. The
                // record itself is released with free, so a conversion has to allocate it with the
                // matching C allocator.
                FreeDbFieldInfoStrings(field);
                std::free(field);
            }
        }
    }
    DbTopNInfo record;
};

// The first conversion has no summary field and succeeds with a null pointer in its place, while
// the second has one and fills it. A summary field is thus optional, unlike the group field.
TEST_F(QueryObjectsTest, ATopNSettingConvertsWithAndWithoutSummaryField) {
    const QETableToDbTableMap noTables;
    CComPtr<IQETopNInfo> info = newTopN();
    info->put_GroupField(fieldNamed(u"region"));
    info->put_DoTopN(VARIANT_FALSE);
    info->put_NumberToDo(3);
    info->put_IncludeTies(VARIANT_TRUE);
    {
        TopNRecord out;
        ASSERT_EQ(S_OK,
                  ConvertIQETopNInfoToDbTopNInfo(info, &out.record, noTables, &namedFieldInfo));
        ASSERT_NE(nullptr, out.record.groupField);
        EXPECT_EQ(u"region", std::u16string_view(out.record.groupField->fieldName));
        EXPECT_EQ(nullptr, out.record.summaryField);
        EXPECT_EQ(0, out.record.doTopN);
        EXPECT_EQ(0, out.record.reserved1) << "DoTopN reads right as a 32-bit word";
        EXPECT_EQ(3, out.record.numberToDo);
        // The driver record holds 1 for true, not the -1 of VARIANT_TRUE, so the flag is
        // translated and not copied.
        EXPECT_EQ(1, out.record.includeTies);
        EXPECT_EQ(0, out.record.includeOthers);
    }
    CComPtr<MockField> summary = fieldNamed(u"Sum of sales");
    info->put_SummaryField(asSummaryField(summary));
    {
        // A fresh record for the second conversion, so each conversion's field records are freed
        // with their own scope and the pointers checked here cannot stem from the first.
        TopNRecord out;
        ASSERT_EQ(S_OK,
                  ConvertIQETopNInfoToDbTopNInfo(info, &out.record, noTables, &namedFieldInfo));
        ASSERT_NE(nullptr, out.record.summaryField);
        EXPECT_EQ(u"Sum of sales", std::u16string_view(out.record.summaryField->fieldName));
    }
    IQESummaryField* held = nullptr;
    ASSERT_EQ(S_OK, info->get_SummaryField(&held));
    EXPECT_EQ(asSummaryField(summary), held) << "the pointer that was put";
    // The getter added a reference that no smart pointer holds. It is released by hand through
    // IUnknown, the only interface this pointer really has.
    reinterpret_cast<IUnknown*>(held)->Release();
}

TEST_F(QueryObjectsTest, ATopNSettingThatCannotConvertGivesNothingAndLeaksNothing) {
    const QETableToDbTableMap noTables;
    CComPtr<IQETopNInfo> info = newTopN();
    // One record serves the three failing calls, since none of them may leave a field record in
    // it.
    TopNRecord out;
    // A new setting has no group field, and the E_FAIL matches what its getter gives in that
    // state. A null setting, as below, gives a different code.
    EXPECT_EQ(E_FAIL, ConvertIQETopNInfoToDbTopNInfo(info, &out.record, noTables, &namedFieldInfo))
        << "no group field";
    EXPECT_EQ(E_UNEXPECTED,
              ConvertIQETopNInfoToDbTopNInfo(nullptr, &out.record, noTables, &namedFieldInfo));

    // The summary field fails after the group field's record was made: that record goes.
    info->put_GroupField(fieldNamed(u"region"));
    // The callback accepts "region" and fails for "bad", so the error comes only once a group
    // record with its copied name exists. The callback's own code, E_UNEXPECTED, is what the
    // conversion returns.
    info->put_SummaryField(asSummaryField(fieldNamed(u"bad")));
    EXPECT_EQ(E_UNEXPECTED,
              ConvertIQETopNInfoToDbTopNInfo(info, &out.record, noTables, &failingFieldInfo));
    EXPECT_EQ(nullptr, out.record.groupField);
    EXPECT_EQ(nullptr, out.record.summaryField);
    EXPECT_EQ(-1, out.record.numberToDo) << "the record received nothing";
    takeRaised();
}

} // namespace
