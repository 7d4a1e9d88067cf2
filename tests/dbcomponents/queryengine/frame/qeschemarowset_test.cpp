// The schema rowset: a collection read as a forward-only rowset. Its rows per element, its
// moves and their refusals, its events, the lazy cell values, Close and a fresh walk, its Name
// and table, the column collections it hands out, the lifetime of its connected tree, and the
// collections that cannot build one.
#include "collectioniter.h"
#include "collectiontesting.h"
#include "enginemodule.h"
#include "iqefields.h"
#include "iqerowsetcolumns.h"
#include "iqerowsetevents.h"
#include "mockcatalog.h"
#include "qeconnection.h"
#include "qerowsetbase.h"
#include "qerowsetcolumn.h"
#include "qeschemarowset.h"
#include "qesession.h"
#include "qetable.h"
#include "qevaluetypes.h"
#include "raisedtesting.h"

#include "atl/comptr.h"
#include "atl/comvariant.h"
#include "win/ocidl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using zxtest::TestElement;

// Builds a rowset from a collection of test elements and checks its moves, values, events and
// lifetime through the COM interfaces. A test fills the list with add(), calls build() and then
// walks the result, while SchemaList supplies schema, row counts and cells and EventSink logs the
// events. Names, types and planned failures must be set before build(), because the schema is
// described during the build. The cell function may be replaced later, since cells are fetched
// when a value is read. TearDown releases the fixture's objects and then expects the module's lock
// count to be zero, so a leaked reference fails the test.
constexpr HRESULT kPastEnd = HRESULT(0x80049011u);
constexpr HRESULT kCannotMoveBackward = HRESULT(0x80049019u);
// The raised texts are compared in full, so a change of wording in the library has to be repeated
// here.
const std::u16string kPastEndText = u"The position is already past the end of the rowset.";
const std::u16string kClosedText = u"This operation is not valid for a closed rowset.";
const std::u16string kBackwardText =
    u"This rowset does not support moving to the previous or last row.";

// A collection of test elements with a schema of its own: column "Name" (the element's name),
// "Row" (the row within the element) and "Cell" (what `cell` makes of it). It records every
// cell it is asked for.
class SchemaList : public CComObjectRootEx<CComMultiThreadModel>,
                   public QEObjectCollection<ITestList, ITestElement> {
public:
    BEGIN_COM_MAP(SchemaList)
    COM_INTERFACE_ENTRY(ITestList)
    END_COM_MAP()

    HRESULT describeSchema(NQLib500::SWCharString& tableName,
                           std::vector<NQLib500::SWCharString>& fieldNames,
                           std::vector<QEValueTypeEnum>& fieldTypes) override {
        // Counted before the comparison, so the first call is number 1 and a failDescription of 0
        // never matches.
        ++descriptions;
        if (descriptions == failDescription)
            return E_ACCESSDENIED;
        tableName = u"TestSchema";
        // assign replaces what the vectors held, so the answer does not depend on their contents
        // on entry.
        fieldNames.assign(names.begin(), names.end());
        fieldTypes.assign(types.begin(), types.end());
        return S_OK;
    }
    // An element without an entry in rows gives one row. The element must not be null here,
    // because nameOf reads through it.
    uint32_t rowsPerObject(ITestElement* element) override {
        const auto found = rows.find(nameOf(element));
        return found == rows.end() ? 1 : found->second;
    }
    // Columns count from 1 here, but the tests index rowset columns from 0: column(rowset, 2)
    // arrives as column 3 and ends in cell. rowNForObject counts from 0 within the element.
    HRESULT getRowValue(ITestElement* element, uint32_t column, uint32_t rowNForObject,
                        VARIANT* value) override {
        // A value first read after the last row arrives without an element. It is answered before
        // the log, so it leaves no entry in asked.
        if (!element)
            return E_POINTER;
        // Logged before the answer is made, so a cell that fails or throws still counts as asked
        // for.
        asked.emplace_back(nameOf(element), column, rowNForObject);
        // The branches below overwrite the variant without clearing it, so a string already in it
        // would leak.
        EXPECT_EQ(VT_EMPTY, value->vt) << "a cell arrives empty";
        switch (column) {
        case 1:
            value->vt = VT_BSTR;
            // The new string belongs to the variant, and whoever clears the variant frees it.
            value->bstrVal = SysAllocString(nameOf(element).c_str());
            return S_OK;
        case 2:
            value->vt = VT_I4;
            value->lVal = LONG(rowNForObject);
            return S_OK;
        default:
            return cell(value);
        }
    }

    static std::u16string nameOf(ITestElement* element) {
        // The downcast is unchecked, so only TestElement objects may be put in this list.
        return static_cast<TestElement*>(element)->name;
    }

    std::vector<std::u16string> names{u"Name", u"Row", u"Cell"};
    std::vector<QEValueTypeEnum> types{QEStringValue, QEInt32sValue, QEInt32sValue};
    // Keyed by name, so elements with the same name share one row count.
    std::map<std::u16string, uint32_t> rows;
    // Makes the value of columns other than 1 and 2. Tests replace it to fail or to throw, even in
    // the middle of a walk.
    std::function<HRESULT(VARIANT*)> cell = [](VARIANT* value) {
        value->vt = VT_I4;
        value->lVal = 7;
        return S_OK;
    };
    int descriptions = 0;
    int failDescription = 0;
    // Element name, column from 1 and row from 0, in the order of the requests.
    std::vector<std::tuple<std::u16string, uint32_t, uint32_t>> asked;
};

// Records the rowset's events.
class EventSink final : public _IQERowsetEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID__IQERowsetEvents) {
            // The caller receives a counted reference, as COM requires of a successful
            // QueryInterface.
            AddRef();
            *ppv = static_cast<_IQERowsetEvents*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because the member no longer exists after delete this.
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE WillOpen(IQERowset*, VARIANT_BOOL*) override {
        return note("WillOpen");
    }
    HRESULT STDMETHODCALLTYPE OpenProgress(IQERowset*, LONG, LONG) override {
        return note("OpenProgress");
    }
    HRESULT STDMETHODCALLTYPE OpenComplete(IQERowset*, QEEventStatusEnum) override {
        return note("OpenComplete");
    }
    HRESULT STDMETHODCALLTYPE WillMove(IQERowset* rowset, QEMoveTypeEnum moveType,
                                       VARIANT_BOOL* useDefault) override {
        // The flag arrives as true and the sink leaves it so, which lets the rowset make its own
        // move.
        EXPECT_EQ(VARIANT_TRUE, *useDefault);
        EXPECT_EQ(expected, rowset);
        // The move type is logged as its number; the tests see 0 for MoveFirst and 1 for MoveNext.
        return note("WillMove " + std::to_string(moveType));
    }
    HRESULT STDMETHODCALLTYPE MoveComplete(IQERowset* rowset, QEMoveTypeEnum moveType,
                                           QEEventStatusEnum status) override {
        EXPECT_EQ(expected, rowset);
        // The move type comes first and the status second, so "MoveComplete 1 0" is a MoveNext
        // that ended with status 0.
        return note("MoveComplete " + std::to_string(moveType) + " " + std::to_string(status));
    }
    HRESULT STDMETHODCALLTYPE WillClose(IQERowset*) override { return note("WillClose"); }
    HRESULT STDMETHODCALLTYPE Closed(IQERowset*, QEEventStatusEnum) override {
        return note("Closed");
    }

    // Held without a reference, because the rowset already holds the sink and a counted pointer
    // back would keep both alive for ever.
    IQERowset* expected = nullptr;
    std::vector<std::string> events;

private:
    // Private, so the sink cannot live on the stack or be deleted from outside; Release is the way
    // it ends.
    ~EventSink() = default;
    HRESULT note(std::string event) {
        events.push_back(std::move(event));
        return S_OK;
    }
    // Starts at 0, so the first CComPtr that takes the new object brings the count to 1.
    std::atomic<ULONG> refs{0};
};

class SchemaRowsetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        owner_ = static_cast<CQESession*>(session_.p);
        ASSERT_EQ(S_OK, session_->CreateConnection(&connection_));
        list_ = zxtest::makeCollection<SchemaList>(owner_);
    }
    // Runs after the test body has returned, so the test's local pointers are already released.
    // The lock count has to be read last, after the fixture has let go of its own objects.
    void TearDown() override {
        zxtest::takeRaised();
        list_ = nullptr;
        elements_.clear();
        connection_ = nullptr;
        owner_ = nullptr;
        session_ = nullptr;
        EXPECT_EQ(0, g_AtlModule.GetLockCount()) << "every object is gone";
    }

    void add(const char16_t* name, uint32_t rows = 1) {
        elements_.emplace_back(new TestElement(name));
        list_->append(elements_.back());
        // One row is what a missing entry means, so only other counts are stored.
        if (rows != 1)
            list_->rows[name] = rows;
    }
    // A failed build is recorded but does not stop the test, and the returned pointer is then
    // null.
    CComPtr<IQERowset> build() {
        CComPtr<IQERowset> rowset;
        EXPECT_EQ(S_OK, list_->BuildSchemaRowset(connection_, &rowset));
        return rowset;
    }
    static CQESchemaRowsetBase* objectOf(IQERowset* rowset) {
        return static_cast<CQESchemaRowsetBase*>(static_cast<CQERowsetBase*>(rowset));
    }
    // Gives access to hasTable and getTableCount on the object behind the interface pointer.
    CQEConnection* connectionObject() { return static_cast<CQEConnection*>(connection_.p); }

    // The index counts from 0. The collection is released on return, but the column holds its own
    // reference and stays usable.
    static CComPtr<IQERowsetColumn> column(IQERowset* rowset, LONG index) {
        CComPtr<IQERowsetColumns> columns;
        EXPECT_EQ(S_OK, rowset->get_Columns(&columns));
        CComPtr<IQERowsetColumn> found;
        EXPECT_EQ(S_OK, columns->get_Item(CComVariant(int32_t(index)), &found));
        return found;
    }
    static CComVariant value(IQERowset* rowset, LONG index) {
        CComVariant v;
        EXPECT_EQ(S_OK, column(rowset, index)->get_Value(&v));
        return v;
    }
    // A value that is no text gives a visible marker, because reading bstrVal from another type
    // would treat its bits as a pointer.
    static std::u16string name(IQERowset* rowset) {
        const CComVariant v = value(rowset, 0);
        return v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"(not a text)";
    }
    static bool bof(IQERowset* rowset) {
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, rowset->get_BOF(&b));
        return b == VARIANT_TRUE;
    }
    static bool eof(IQERowset* rowset) {
        VARIANT_BOOL b = VARIANT_FALSE;
        EXPECT_EQ(S_OK, rowset->get_EOF(&b));
        return b == VARIANT_TRUE;
    }
    static QERowsetStateEnum state(IQERowset* rowset) {
        // Starts as a state that no test expects, so a getter that writes nothing is noticed.
        QERowsetStateEnum s = QERowsetOpening;
        EXPECT_EQ(S_OK, rowset->get_State(&s));
        return s;
    }
    // Expects the failure and the message raised with it.
    static void expectRaised(HRESULT expected, HRESULT actual, const std::u16string& message) {
        EXPECT_EQ(expected, actual);
        // The tested call ran while the arguments were evaluated, so its error is pending now.
        // Taking it also keeps it from passing for the error of a later call.
        const zxtest::Raised raised = zxtest::takeRaised();
        EXPECT_TRUE(raised.present);
        EXPECT_EQ(expected, raised.code);
        EXPECT_EQ(message, raised.message);
    }
    CComPtr<EventSink> advise(IQERowset* rowset) {
        CComPtr<EventSink> sink(new EventSink);
        sink->expected = rowset;
        CComQIPtr<IConnectionPointContainer> container(rowset);
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__IQERowsetEvents, &point));
        // The cookie is dropped and there is no Unadvise, so the sink stays connected for as long
        // as the rowset lives.
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, point->Advise(sink, &cookie));
        return sink;
    }

    // Declared first and so destroyed last, after the pointers below have released their objects.
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    // Points at the object that session_ holds and takes no reference of its own.
    CQESession* owner_ = nullptr;
    CComPtr<IQEConnection> connection_;
    CComPtr<CComObject<SchemaList>> list_;
    std::vector<CComPtr<TestElement>> elements_;
};

TEST_F(SchemaRowsetTest, ThreeElementsAreReadInOrderUpToTheEnd) {
    add(u"a");
    add(u"b");
    add(u"c");
    CComPtr<IQERowset> rowset = build();
    EXPECT_EQ(QERowsetOpen, state(rowset));
    EXPECT_FALSE(bof(rowset));
    EXPECT_FALSE(eof(rowset));
    EXPECT_EQ(u"a", name(rowset)) << "it stands on the first row without MoveFirst";
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(u"b", name(rowset));
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(u"c", name(rowset));
    EXPECT_FALSE(eof(rowset));
    // Stepping off the last row succeeds and sets EOF. Three rows thus allow three moves, and only
    // the fourth is refused.
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_TRUE(eof(rowset));
    EXPECT_FALSE(bof(rowset));
    expectRaised(kPastEnd, rowset->MoveNext(), kPastEndText);
}

TEST_F(SchemaRowsetTest, AnEmptyCollectionIsOpenAtBothEnds) {
    CComPtr<IQERowset> rowset = build();
    EXPECT_EQ(QERowsetOpen, state(rowset));
    EXPECT_TRUE(bof(rowset));
    EXPECT_TRUE(eof(rowset));
    EXPECT_EQ(S_OK, rowset->MoveFirst()) << "no error for an empty schema rowset";
    // S_OK alone would not show this: an error object could still have been left on the thread.
    EXPECT_FALSE(zxtest::takeRaised().present);
    EXPECT_TRUE(bof(rowset));
    EXPECT_TRUE(eof(rowset));
    expectRaised(kPastEnd, rowset->MoveNext(), kPastEndText);
}

TEST_F(SchemaRowsetTest, AnElementGivesAsManyRowsAsItSays) {
    add(u"multi", 3);
    add(u"single");
    CComPtr<IQERowset> rowset = build();
    std::vector<std::pair<std::u16string, LONG>> seen;
    // The walk visits 3 + 1 = 4 rows, and the row number starts again at 0 with the second
    // element.
    while (!eof(rowset)) {
        seen.emplace_back(name(rowset), value(rowset, 1).lVal);
        EXPECT_EQ(S_OK, rowset->MoveNext());
    }
    EXPECT_EQ((std::vector<std::pair<std::u16string, LONG>>{
                  {u"multi", 0}, {u"multi", 1}, {u"multi", 2}, {u"single", 0}}),
              seen);
}

TEST_F(SchemaRowsetTest, ItOnlyMovesForward) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    expectRaised(kCannotMoveBackward, rowset->MovePrevious(), kBackwardText);
    expectRaised(kCannotMoveBackward, rowset->MoveLast(), kBackwardText);
    CComVariant bookmark;
    EXPECT_EQ(E_NOTIMPL, rowset->get_Bookmark(&bookmark));
    EXPECT_EQ(E_NOTIMPL, rowset->put_Bookmark(bookmark));
    EXPECT_EQ(E_NOTIMPL, rowset->Cancel());
    // The refused moves must not disturb the position, so the first row is still readable.
    EXPECT_EQ(u"a", name(rowset)) << "still on its row";
}

TEST_F(SchemaRowsetTest, CloseThenMoveFirstWalksAFreshSnapshot) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    // Added after the build and before Close, so it tells a new walk from a return to the old one.
    add(u"late");
    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ(QERowsetClosed, state(rowset));
    expectRaised(E_FAIL, rowset->Close(), kClosedText);
    VARIANT_BOOL flag = VARIANT_FALSE;
    expectRaised(E_FAIL, rowset->get_EOF(&flag), kClosedText);
    expectRaised(E_FAIL, rowset->get_BOF(&flag), kClosedText);
    expectRaised(E_FAIL, rowset->MoveNext(), kClosedText);

    // MoveFirst is the way to reopen: the closed rowset refuses MoveNext but starts a new walk
    // here.
    EXPECT_EQ(S_OK, rowset->MoveFirst()) << "not refused on a closed schema rowset";
    EXPECT_EQ(QERowsetOpen, state(rowset));
    EXPECT_EQ(u"a", name(rowset));
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(u"late", name(rowset)) << "the new walk sees the element added since";
}

TEST_F(SchemaRowsetTest, AValueFirstReadWhileClosedIsRefused) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    // Both columns are fetched while the rowset is open, so after Close the two differ only in
    // whether their value was read.
    CComPtr<IQERowsetColumn> read = column(rowset, 0);
    CComPtr<IQERowsetColumn> unread = column(rowset, 1);
    CComVariant v;
    ASSERT_EQ(S_OK, read->get_Value(&v));
    ASSERT_EQ(S_OK, rowset->Close());
    // Emptied so that the text checked below must come from the second read.
    v.Clear();
    EXPECT_EQ(S_OK, read->get_Value(&v)) << "a value read before Close is kept";
    EXPECT_EQ(u"a", std::u16string(v.bstrVal));
    v.Clear();
    expectRaised(E_FAIL, unread->get_Value(&v), kClosedText);
    EXPECT_EQ(VT_EMPTY, v.vt);
}

TEST_F(SchemaRowsetTest, TheNameGoesToTheTable) {
    CComPtr<IQERowset> rowset = build();
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, rowset->get_Name(&text));
    EXPECT_EQ(u"TestSchema", zxtest::takeText(text));
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&table));
    ASSERT_EQ(S_OK, table->get_Name(&text));
    EXPECT_EQ(u"TestSchema", zxtest::takeText(text));

    BSTR renamed = SysAllocString(u"Renamed");
    EXPECT_EQ(S_OK, rowset->put_Name(renamed));
    SysFreeString(renamed);
    ASSERT_EQ(S_OK, rowset->get_Name(&text));
    EXPECT_EQ(u"Renamed", zxtest::takeText(text));
    // The table was built before the rename, so this shows that the new name reaches a table that
    // already exists.
    for (auto getter : {&IQETable::get_Name, &IQETable::get_QualifiedName, &IQETable::get_Alias}) {
        ASSERT_EQ(S_OK, (table->*getter)(&text));
        EXPECT_EQ(u"Renamed", zxtest::takeText(text));
    }
    EXPECT_EQ(E_POINTER, rowset->BuildTableForRowset(nullptr));
    EXPECT_EQ(E_POINTER, rowset->get_Name(nullptr));
}

TEST_F(SchemaRowsetTest, TheTableDescribesTheSchemaAndBelongsToTheConnection) {
    // The third type is changed so that the three fields do not simply repeat the list's default
    // types.
    list_->types = {QEStringValue, QEInt32sValue, QEBooleanValue};
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&table));
    QETableTypeEnum type = QETableTypeEnum(0);
    EXPECT_EQ(S_OK, table->get_Type(&type));
    EXPECT_EQ(QETableType_RowsetTable, type);
    CComPtr<IQEConnection> tableConnection;
    ASSERT_EQ(S_OK, table->get_Connection(&tableConnection));
    EXPECT_EQ(connection_.p, tableConnection.p);
    EXPECT_TRUE(connectionObject()->hasTable(static_cast<CQETable*>(table.p)));

    CComPtr<IQEFields> fields;
    ASSERT_EQ(S_OK, table->get_Fields(&fields));
    LONG count = 0;
    EXPECT_EQ(S_OK, fields->get_Count(&count));
    // Stops the test on a wrong count, because the loop below uses count to index an array of
    // three.
    ASSERT_EQ(3, count);
    const std::pair<const char16_t*, QEValueTypeEnum> expected[] = {
        {u"Name", QEStringValue}, {u"Row", QEInt32sValue}, {u"Cell", QEBooleanValue}};
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEField> field;
        ASSERT_EQ(S_OK, fields->get_Item(CComVariant(int32_t(i)), &field));
        BSTR text = nullptr;
        field->get_Name(&text);
        EXPECT_EQ(expected[i].first, zxtest::takeText(text));
        QEValueTypeEnum fieldType = QEUnknownValue;
        field->get_DataType(&fieldType);
        EXPECT_EQ(expected[i].second, fieldType);
        // An unlikely size to start from, so a getter that writes nothing should not match.
        LONG size = -2;
        field->get_FieldSize(&size);
        EXPECT_EQ(QEValueTypeSize(expected[i].second), size);
        field->get_FullName(&text);
        EXPECT_EQ(u"TestSchema." + std::u16string(expected[i].first), zxtest::takeText(text));
    }

    // Kept as an address to look up after the release. The test must not read through it then.
    CQETable* object = static_cast<CQETable*>(table.p);
    // The table and the rowset belong to one connected tree, so all these pointers have to go
    // before the table can leave the connection.
    fields = nullptr;
    table = nullptr;
    rowset = nullptr;
    EXPECT_FALSE(connectionObject()->hasTable(object)) << "the table left with its rowset";
}

TEST_F(SchemaRowsetTest, EachColumnsCallMakesANewCollectionOfTheSameColumns) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQERowsetColumns> first;
    CComPtr<IQERowsetColumns> second;
    ASSERT_EQ(S_OK, rowset->get_Columns(&first));
    ASSERT_EQ(S_OK, rowset->get_Columns(&second));
    EXPECT_NE(first.p, second.p);
    LONG n1 = 0;
    LONG n2 = 0;
    first->get_Count(&n1);
    second->get_Count(&n2);
    ASSERT_EQ(3, n1);
    ASSERT_EQ(n1, n2);
    for (LONG i = 0; i < n1; ++i) {
        CComPtr<IQERowsetColumn> a;
        CComPtr<IQERowsetColumn> b;
        first->get_Item(CComVariant(int32_t(i)), &a);
        second->get_Item(CComVariant(int32_t(i)), &b);
        // The collections differ but share their column objects, so a value read through one is
        // also held by the other's column.
        EXPECT_EQ(a.p, b.p);
    }
    CComPtr<IQERowsetColumn> byName;
    // Lookup by name ignores case and accepts the table name in front: "testschema.ROW" finds
    // "Row" at index 1.
    EXPECT_EQ(S_OK, first->get_Item(CComVariant(u"testschema.ROW"), &byName));
    CComPtr<IQERowsetColumn> second1;
    second->get_Item(CComVariant(int32_t(1)), &second1);
    EXPECT_EQ(second1.p, byName.p);
    EXPECT_EQ(E_POINTER, rowset->get_Columns(nullptr));
}

TEST_F(SchemaRowsetTest, AThrowingCellIsEmptyAndAFailingOneFailsTheValue) {
    add(u"a");
    add(u"b");
    // The return type is written out because a lambda that only throws would be deduced as void,
    // which does not fit the std::function.
    list_->cell = [](VARIANT*) -> HRESULT { AtlThrow(E_ACCESSDENIED); };
    CComPtr<IQERowset> rowset = build();
    // Starts as the integer 3, so VT_EMPTY shows that the output was really overwritten.
    CComVariant v(int32_t(3));
    EXPECT_EQ(S_OK, column(rowset, 2)->get_Value(&v));
    EXPECT_EQ(VT_EMPTY, v.vt);

    list_->cell = [](VARIANT*) { return E_ACCESSDENIED; };
    // Moves to a row whose cell has not been read yet, so the new function is sure to be asked.
    EXPECT_EQ(S_OK, rowset->MoveNext());
    v.Clear();
    EXPECT_EQ(E_ACCESSDENIED, column(rowset, 2)->get_Value(&v));
}

TEST_F(SchemaRowsetTest, EachAcceptedMoveFiresOneWillMoveAndOneMoveComplete) {
    add(u"a");
    add(u"b");
    CComPtr<IQERowset> rowset = build();
    // Connected after the build, so the log holds only what the test itself does.
    CComPtr<EventSink> sink = advise(rowset);
    EXPECT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 0"}), sink->events);
    sink->events.clear();
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(kPastEnd, rowset->MoveNext()) << "refused before it moves";
    EXPECT_EQ(kCannotMoveBackward, rowset->MovePrevious());
    EXPECT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ(E_FAIL, rowset->MoveNext());
    zxtest::takeRaised();
    // Two MoveNext pairs and one MoveFirst pair. The three refused moves add nothing, and neither
    // does Close.
    EXPECT_EQ((std::vector<std::string>{"WillMove 1", "MoveComplete 1 0", "WillMove 1",
                                        "MoveComplete 1 0", "WillMove 0", "MoveComplete 0 0"}),
              sink->events);
}

TEST_F(SchemaRowsetTest, ACellIsAskedForOncePerRowUntilInvalidate) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQERowsetColumn> cell = column(rowset, 2);
    CComVariant v;
    cell->get_Value(&v);
    v.Clear();
    cell->get_Value(&v);
    // A total of one also shows that building the rowset and standing on its first row ask for no
    // cell.
    EXPECT_EQ(1u, list_->asked.size()) << "the column keeps the value for the row";
    // Invalidate belongs to a second interface of the same object, so it has to be queried for.
    CComQIPtr<IQERowsetHierarchy> hierarchy(rowset.p);
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    v.Clear();
    cell->get_Value(&v);
    ASSERT_EQ(2u, list_->asked.size());
    EXPECT_EQ(list_->asked[0], list_->asked[1]) << "the same element and row again";
}

TEST_F(SchemaRowsetTest, AfterInvalidateOnALaterRowAValueReadStartsAgainFromTheFirst) {
    // An invalidated rowset is not positioned, and a column positions a rowset that is not on
    // its first record before it reads.
    add(u"a");
    add(u"b");
    CComPtr<IQERowset> rowset = build();
    ASSERT_EQ(S_OK, rowset->MoveNext());
    // Fetched on row b but not read there, so no value of b is held when the read comes.
    CComPtr<IQERowsetColumn> first = column(rowset, 0);
    CComPtr<EventSink> sink = advise(rowset);
    CComQIPtr<IQERowsetHierarchy> hierarchy(rowset.p);
    ASSERT_EQ(S_OK, hierarchy->Invalidate());
    CComVariant v;
    ASSERT_EQ(S_OK, first->get_Value(&v));
    EXPECT_EQ(u"a", std::u16string(v.bstrVal));
    // The sink was connected after MoveNext, so this one pair comes from the read, which moved the
    // rowset back to the first row.
    EXPECT_EQ((std::vector<std::string>{"WillMove 0", "MoveComplete 0 0"}), sink->events);
}

TEST_F(SchemaRowsetTest, AValueFirstReadAfterTheLastRowHasNoElement) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQERowsetColumn> cell = column(rowset, 2);
    // The only row is left behind, and the move itself succeeds.
    EXPECT_EQ(S_OK, rowset->MoveNext());
    CComVariant v;
    EXPECT_EQ(E_POINTER, cell->get_Value(&v)) << "the collection's answer for no element";
}

TEST_F(SchemaRowsetTest, RepeatedNamesReadTheLaterPosition) {
    add(u"a");
    // Positions 1 and 3 share a name. Position 1 alone would give the text "a", so the 7 in both
    // reads shows that the name leads to position 3.
    list_->names = {u"Dup", u"Row", u"Dup"};
    list_->types = {QEInt32sValue, QEInt32sValue, QEInt32sValue};
    CComPtr<IQERowset> rowset = build();
    const CComVariant first = value(rowset, 0);
    const CComVariant third = value(rowset, 2);
    EXPECT_EQ(VT_I4, first.vt);
    EXPECT_EQ(7, first.lVal) << "the cell of column 3";
    EXPECT_EQ(VT_I4, third.vt);
    EXPECT_EQ(7, third.lVal);
}

TEST_F(SchemaRowsetTest, AColumnOrTheTableKeepsTheWholeRowsetAlive) {
    add(u"a");
    add(u"b");
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQERowsetColumn> kept = column(rowset, 0);
    CComPtr<IQETable> table;
    ASSERT_EQ(S_OK, rowset->BuildTableForRowset(&table));
    // From here the column and the table are the test's only ties to the rowset, and the list and
    // elements are let go as well.
    rowset = nullptr;
    list_ = nullptr;
    elements_.clear();

    CComPtr<IQERowset> owner;
    ASSERT_EQ(S_OK, kept->get_Rowset(&owner));
    // The rowset had not moved before, so this step leads from a to b and shows that the walk
    // still has its elements.
    EXPECT_EQ(S_OK, owner->MoveNext());
    EXPECT_EQ(u"b", name(owner));
    owner = nullptr;
    // The column goes too, which leaves the table as the only holder.
    kept = nullptr;

    CComPtr<IQEFields> fields;
    ASSERT_EQ(S_OK, table->get_Fields(&fields)) << "the table alone keeps it too";
    LONG count = 0;
    EXPECT_EQ(S_OK, fields->get_Count(&count));
    EXPECT_EQ(3, count);
    CComPtr<IQERowset> attached;
    ASSERT_EQ(S_OK, table->get_Rowset(CComVariant(), &attached));
    // Still on b: a newly built rowset would stand on a.
    EXPECT_EQ(u"b", name(attached)) << "the table's rowset is the one it stands for";
}

TEST_F(SchemaRowsetTest, AKeptColumnCollectionKeepsItsColumnsValid) {
    add(u"a");
    CComPtr<IQERowset> rowset = build();
    CComPtr<IQERowsetColumns> columns;
    ASSERT_EQ(S_OK, rowset->get_Columns(&columns));
    rowset = nullptr;
    list_ = nullptr;
    elements_.clear();
    // Reads the three columns with nothing but the collection held, so their first values are
    // fetched after the test has released the list.
    for (CollectionIter<IQERowsetColumn> it(columns.p); it.current(); it.next()) {
        CComVariant v;
        EXPECT_EQ(S_OK, it.current()->get_Value(&v));
    }
    CComPtr<IQERowsetColumn> first;
    ASSERT_EQ(S_OK, columns->get_Item(CComVariant(u"Name"), &first));
    CComVariant v;
    EXPECT_EQ(S_OK, first->get_Value(&v));
    EXPECT_EQ(u"a", std::u16string(v.bstrVal));
}

TEST_F(SchemaRowsetTest, AFailedInitialisationLeavesNothingBehind) {
    add(u"a");
    // Taken after add(), so the session, the connection and the list are already counted.
    const LONG objectsBefore = g_AtlModule.GetLockCount();
    list_->failDescription = 2; // after the table and the columns are made
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(E_ACCESSDENIED, list_->BuildSchemaRowset(connection_, &rowset));
    EXPECT_EQ(nullptr, rowset.p);
    EXPECT_EQ(0u, connectionObject()->getTableCount());
    EXPECT_EQ(objectsBefore, g_AtlModule.GetLockCount()) << "no table, column or rowset left";

    // The counter stands at 2 after the first half. Without the reset the next call would be
    // number 3 and would not match a failDescription of 1.
    list_->descriptions = 0;
    list_->failDescription = 1;
    EXPECT_EQ(E_ACCESSDENIED, list_->BuildSchemaRowset(connection_, &rowset));
    EXPECT_EQ(objectsBefore, g_AtlModule.GetLockCount());
}

TEST_F(SchemaRowsetTest, ACollectionWithoutSchemaOrAForeignConnectionBuildsNone) {
    // This list type does not describe a schema, and its refusal is a bare code without an error
    // object.
    CComPtr<CComObject<zxtest::TestList>> plain = zxtest::makeCollection<zxtest::TestList>(owner_);
    CComPtr<IQERowset> rowset;
    EXPECT_EQ(E_NOTIMPL, plain->BuildSchemaRowset(connection_, &rowset));
    EXPECT_EQ(nullptr, rowset.p);
    EXPECT_FALSE(zxtest::takeRaised().present);

    CComPtr<IQESession2> other;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&other));
    CComPtr<IQEConnection> foreign;
    ASSERT_EQ(S_OK, other->CreateConnection(&foreign));
    // The foreign connection comes from another session than the list, and the two must share one.
    EXPECT_EQ(E_UNEXPECTED, list_->BuildSchemaRowset(foreign, &rowset));
    EXPECT_EQ(nullptr, rowset.p);
    EXPECT_EQ(E_POINTER, list_->BuildSchemaRowset(nullptr, &rowset));
    EXPECT_EQ(E_POINTER, list_->BuildSchemaRowset(connection_, nullptr));
}

TEST_F(SchemaRowsetTest, OneObjectBehindEveryFace) {
    CComPtr<IQERowset> rowset = build();
    CComPtr<IUnknown> identity;
    // COM compares objects by their IUnknown pointer, so a query for it must give the same address
    // from whichever interface it starts.
    ASSERT_EQ(S_OK, rowset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(rowset.p), identity.p) << "the rowset face is the identity";
    for (const IID* iid : {&IID_IQERowset, &IID_IQEBase, &IID_IDispatch, &IID_IQERowsetHierarchy,
                           &IID_ISupportErrorInfo, &IID_IConnectionPointContainer}) {
        CComPtr<IUnknown> face;
        ASSERT_EQ(S_OK, rowset->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
        CComPtr<IUnknown> same;
        face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same));
        EXPECT_EQ(identity.p, same.p);
    }
    CComQIPtr<ISupportErrorInfo> support(rowset.p);
    EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IQERowset));
    // S_FALSE is a success code, so the exact value has to be compared; a SUCCEEDED test would
    // accept both answers.
    EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQERowsetHierarchy));
    CComPtr<IQESession> session;
    EXPECT_EQ(S_OK, rowset->get_Session(&session));
    EXPECT_EQ(static_cast<IQESession*>(owner_), session.p);
}

} // namespace
