// The driver rowset on the fake driver: its state table and events, asynchronous opens,
// cancelling, failed executions, bad input, client buffers for the two drivers that take them,
// field binding (repeated names, the 400 retry, unnamed fields, a binding that fails half-way),
// the connection's kept driver rowsets, restarts, bookmarks and the row count.
#include "driverrowsettesting.h"

#include "qeclientbindinginfo.h"

#include "iqeparameter.h"
#include "iqeparameters.h"
#include "iqeparametervalues.h"

#include "win/safearray.h"
#include "zxdb_shared/zxdb_capabilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zxtest;
using Events = std::vector<RowsetEvent>;
using sqlitetest::Rows;

// The exact code expected when a rowset is made on a connection whose driver name is empty.
constexpr HRESULT kNoDriver = ZX_HR(0x80049005u);

// Gives the tests a connection on the fake driver with the table "T" of three records. The fake
// counts the calls it gets and the objects it has handed out, so tests can check what the driver
// was asked as well as what the rowset answers.
class QERowsetTest : public DriverRowsetTest {
protected:
    void SetUp() override {
        DriverRowsetTest::SetUp();
        addSampleFakeTable(fake_);
        connection_ = openFake();
    }
    void TearDown() override {
        // The connection goes before the violations are read, so that calls made to the driver
        // while it is released are counted too.
        connection_ = nullptr;
        EXPECT_EQ(0u, fake_.stats().violations);
        DriverRowsetTest::TearDown();
    }

    // The rowset comes back closed. The tests run execute themselves, which leaves room to attach
    // an event recorder or script a driver result first; openRowset is used where the opening is
    // not the subject.
    CComPtr<IQERowset> sampleRowset() { return makeRowset(connection_, commandQuery(u"T")); }
    static HRESULT execute(IQERowset* rowset) { return objectOf(rowset)->execute(); }
    // The third name is a null value, which the row helpers write as the text NULL.
    static Rows sampleRows() { return {{"1", "one"}, {"2", "two"}, {"3", "NULL"}}; }

    CComPtr<IQEConnection> connection_;
};

TEST_F(QERowsetTest, ClosedOpenAndClosedAgainWithTheirEventsInOrder) {
    CComPtr<IQERowset> rowset = sampleRowset();
    CComPtr<RowsetEventRecorder> events = RowsetEventRecorder::adviseOn(rowset);
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    ASSERT_EQ(S_OK, execute(rowset)) << utf8Of(takeRaised().message);
    EXPECT_EQ(QERowsetOpen, stateOf(rowset));
    // Taking the events also empties the recorder, so each list below holds just what happened
    // since the previous take.
    EXPECT_EQ((Events{{"OpenComplete", QEEventStatus_Ok}}), events->take());

    EXPECT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ((Events{{"WillMove", QEMoveFirst}, {"MoveComplete", QEEventStatus_Ok}}),
              events->take());
    EXPECT_EQ(sampleRows(), allRows(rowset));
    // Drops the many move events of the full read, so that the next check starts at WillClose.
    events->take();

    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ((Events{{"WillClose"}, {"Closed", QEEventStatus_Ok}}), events->take());
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    EXPECT_EQ(1u, callCount("DbCloseRowset"));
    // The first Close has already left the rowset closed, so a second one is refused with an error
    // instead of passing quietly. Moving is refused in the same way.
    EXPECT_EQ(E_FAIL, rowset->Close());
    EXPECT_EQ(u"This operation is not valid for a closed rowset.", takeRaised().message);
    EXPECT_EQ(E_FAIL, rowset->MoveNext());
    takeRaised();
    // Closing has to give back the bindings of both columns, although the connection is still
    // open.
    EXPECT_EQ(0u, fake_.stats().outstandingByKind[ZxFakeKind_FieldBinding]);
}

TEST_F(QERowsetTest, StillRunningStaysOpeningUntilTheStateIsReadThenReadsTheFirstRecord) {
    // Only the first execute call answers that it is still running. The second one, which comes
    // from reading the state, goes through normally.
    scriptResult("DbExecuteQueryEx", 1, 1, DbErr_StillRunning);
    CComPtr<IQERowset> rowset = sampleRowset();
    CComPtr<RowsetEventRecorder> events = RowsetEventRecorder::adviseOn(rowset);
    ASSERT_EQ(S_OK, execute(rowset));
    EXPECT_EQ(1u, callCount("DbExecuteQueryEx"));
    // The execute itself succeeds while the query is pending: no event has been sent and no record
    // read yet.
    EXPECT_TRUE(events->take().empty());
    EXPECT_EQ(0u, callCount("DbReadRecord"));

    // Reading the state is what drives the open on. It calls the driver's execute a second time,
    // reads the first record and sends OpenComplete, all before it answers Open.
    EXPECT_EQ(QERowsetOpen, stateOf(rowset));
    EXPECT_EQ(2u, callCount("DbExecuteQueryEx"));
    EXPECT_EQ(1u, callCount("DbReadRecord"));
    EXPECT_EQ((Events{{"OpenComplete", QEEventStatus_Ok}}), events->take());
    // The first record is current: moving to it reads nothing more.
    EXPECT_EQ((std::vector<std::string>{"1", "one"}), currentRow(rowset));
    EXPECT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ(1u, callCount("DbReadRecord"));
    EXPECT_EQ(sampleRows(), allRows(rowset));
}

TEST_F(QERowsetTest, AFailureWhileFinishingTheOpenAnswersClosed) {
    const std::vector<ZxFakeError> chain = {{917, u"disk failed", 42}};
    scriptResult("DbExecuteQueryEx", 1, 1, DbErr_StillRunning);
    // The second execute call, the one made by get_State, fails with the chain. The open has then
    // already returned S_OK, so the error can only reach the caller through the state.
    scriptResult("DbExecuteQueryEx", 2, 1, 917, chain);
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    // Starts as Open so that the check below proves get_State writes Closed even though it returns
    // a failure.
    QERowsetStateEnum state = QERowsetOpen;
    EXPECT_TRUE(FAILED(rowset->get_State(&state)));
    EXPECT_EQ(QERowsetClosed, state);
    EXPECT_NE(std::u16string::npos, takeRaised().message.find(u"disk failed"));
    EXPECT_EQ(nullptr, objectOf(rowset)->getDllRowsetHandle());
}

TEST_F(QERowsetTest, CancelClosesTheDriverRowsetAndRefusesAClosedOne) {
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    // Attached after the execute, so the OpenComplete of the open itself is not in the list, and
    // the one found below belongs to Cancel.
    CComPtr<RowsetEventRecorder> events = RowsetEventRecorder::adviseOn(rowset);
    // Cancel also works on a rowset that has finished opening. It ends up closed after one cancel
    // call and one close call to the driver, and listeners get a second OpenComplete, this time
    // with the status Canceled and without WillClose or Closed.
    EXPECT_EQ(S_OK, rowset->Cancel());
    EXPECT_EQ((Events{{"OpenComplete", QEEventStatus_Canceled}}), events->take());
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    EXPECT_EQ(1u, callCount("DbCancelQuery"));
    EXPECT_EQ(1u, callCount("DbCloseRowset"));
    EXPECT_EQ(E_FAIL, rowset->Cancel());
    EXPECT_EQ(u"This operation is not valid for a closed rowset.", takeRaised().message);
}

TEST_F(QERowsetTest, AFailedExecuteIsClosedWithoutAHandleAndRaisesTheDriversChain) {
    const std::vector<ZxFakeError> chain = {{917, u"disk failed", 42}, {918, u"inner", 0}};
    // Just the first execute call fails, so the repeated execute at the end of the test can
    // succeed on the same rowset.
    scriptResult("DbExecuteQueryEx", 1, 1, 917, chain);
    CComPtr<IQERowset> rowset = sampleRowset();
    CComPtr<RowsetEventRecorder> events = RowsetEventRecorder::adviseOn(rowset);
    EXPECT_TRUE(FAILED(execute(rowset)));
    // The error is fetched straight after the failing call, before other calls on the rowset can
    // raise one of their own.
    const Raised raised = takeRaised();
    EXPECT_NE(std::u16string::npos, raised.message.find(u"disk failed"));
    EXPECT_EQ((Events{{"OpenComplete", QEEventStatus_Error}}), events->take());
    EXPECT_EQ(QERowsetClosed, stateOf(rowset));
    EXPECT_EQ(nullptr, objectOf(rowset)->getDllRowsetHandle());
    // A failed execute leaves nothing to close, so Close answers as it does for a rowset that was
    // never opened.
    EXPECT_EQ(E_FAIL, rowset->Close());
    takeRaised();
    // A later execute runs the query again.
    EXPECT_EQ(S_OK, execute(rowset));
    EXPECT_EQ(sampleRows(), allRows(rowset));
}

TEST_F(QERowsetTest, BadInputIsRefusedBeforeTheDriverIsCalled) {
    // An empty command text is found by execute, not when the rowset is made. The two cases after
    // it, no driver name and no query, already fail in the making and give no rowset.
    CComPtr<IQERowset> empty = makeRowset(connection_, commandQuery(u""));
    EXPECT_EQ(E_INVALIDARG, execute(empty));
    takeRaised();
    EXPECT_EQ(0u, callCount("DbExecuteQueryEx"));

    HRESULT hr = S_OK;
    // The connection is not opened here; an empty driver name is enough for the refusal.
    CComPtr<IQERowset> noDriver = makeRowset(connect(u""), commandQuery(u"T"), &hr);
    EXPECT_EQ(kNoDriver, hr);
    EXPECT_EQ(u"No database connector has been specified.", takeRaised().message);
    EXPECT_FALSE(noDriver);

    CComPtr<IQERowset> noQuery = makeRowset(connection_, nullptr, &hr);
    EXPECT_EQ(E_POINTER, hr);
    EXPECT_FALSE(noQuery);
    takeRaised();
}

TEST_F(QERowsetTest, TheConnectionsKeptRowsetServesTheNextRowsetOfTheSameText) {
    CComPtr<IQERowset> schemaOnly = sampleRowset();
    // Must be set before the execute. The connection then keeps the driver's rowset under the
    // command text, ready for a later rowset with the same text.
    objectOf(schemaOnly)->setForSchemaOnly(true);
    ASSERT_EQ(S_OK, execute(schemaOnly));
    EXPECT_EQ(objectOf(schemaOnly)->getDllRowsetHandle(),
              objectOf(connection_)->findKeptDriverRowset(u"T"));

    // This rowset takes over the kept driver rowset: the execute count stays at 1 and the
    // connection no longer finds an entry for "T". A third rowset of this text could not take the
    // same one from the connection.
    CComPtr<IQERowset> reading = sampleRowset();
    ASSERT_EQ(S_OK, execute(reading));
    EXPECT_EQ(1u, callCount("DbExecuteQueryEx"));
    EXPECT_EQ(nullptr, objectOf(connection_)->findKeptDriverRowset(u"T"));
    // The driver rowset now serves the reading rowset, so closing the one that first opened it
    // must not reach the driver. The single DbCloseRowset comes when the reading rowset closes; an
    // earlier one would break the read in between.
    EXPECT_EQ(S_OK, schemaOnly->Close());
    EXPECT_EQ(0u, callCount("DbCloseRowset"));
    EXPECT_EQ(sampleRows(), allRows(reading));
    EXPECT_EQ(S_OK, reading->Close());
    EXPECT_EQ(1u, callCount("DbCloseRowset"));
}

TEST_F(QERowsetTest, RestartingBackwardOnADriverThatCannotRepositionFailsForwardExecutesAgain) {
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    // MoveFirst used the first read, so the second is the one MoveLast makes. The later reads are
    // not scripted and work.
    scriptResult("DbReadRecord", 2, 1, 501);
    EXPECT_EQ(E_FAIL, rowset->MoveLast());
    takeRaised();
    // The failed move to the end must not run the query again, so the count is still 1. Moving to
    // the first record does run it again, which brings the count to 2 and makes the rowset fully
    // readable.
    EXPECT_EQ(1u, callCount("DbExecuteQueryEx"));
    EXPECT_EQ(S_OK, rowset->MoveFirst()) << utf8Of(takeRaised().message);
    EXPECT_EQ(2u, callCount("DbExecuteQueryEx"));
    EXPECT_EQ(sampleRows(), allRows(rowset));
}

TEST_F(QERowsetTest, ReadsBackwardAndMovesToBookmarks) {
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    EXPECT_EQ((Rows{{"3", "NULL"}, {"2", "two"}, {"1", "one"}}), allRowsBackward(rowset));
    // The backward read ends by stepping off the front, so the rowset stands before its first
    // record.
    VARIANT_BOOL bof = VARIANT_FALSE;
    EXPECT_EQ(S_OK, rowset->get_BOF(&bof));
    EXPECT_EQ(VARIANT_TRUE, bof);
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    // The bookmarks start from the second record on purpose, to show that their values do not
    // follow the record's position.
    ASSERT_EQ(S_OK, rowset->MoveNext());
    CComVariant first;
    CComVariant again;
    // A bookmark's value is an index handed out in the order of asking. The second record is asked
    // first and gets 0; asking again on the same record gives 0 again, not a new one. The third
    // record is asked next and gets 1.
    EXPECT_EQ(S_OK, rowset->get_Bookmark(&first));
    EXPECT_EQ(S_OK, rowset->get_Bookmark(&again));
    EXPECT_EQ(VT_I4, first.vt);
    EXPECT_EQ(0, first.lVal);
    EXPECT_EQ(0, again.lVal);
    ASSERT_EQ(S_OK, rowset->MoveNext());
    CComVariant second;
    EXPECT_EQ(S_OK, rowset->get_Bookmark(&second));
    EXPECT_EQ(1, second.lVal);
    EXPECT_EQ(S_OK, rowset->put_Bookmark(first));
    EXPECT_EQ((std::vector<std::string>{"2", "two"}), currentRow(rowset));
    // The text "0" is refused for its type, though the number 0 would be valid. The number 2 is
    // refused because only 0 and 1 have been handed out.
    for (const CComVariant& bad : {CComVariant(u"0"), CComVariant(int32_t(2))}) {
        EXPECT_EQ(E_INVALIDARG, rowset->put_Bookmark(bad));
        takeRaised();
    }
    EXPECT_EQ(S_OK, rowset->Close());
    // The driver's own bookmarks last as long as the rowset is open, and closing it frees them
    // all. The indexes held by the test mean nothing after that.
    EXPECT_EQ(0u, fake_.stats().outstandingByKind[ZxFakeKind_Bookmark]);
}

TEST_F(QERowsetTest, RowCountIsTheDriversCountOrZero) {
    CComPtr<IQERowset> rowset = sampleRowset();
    // A value that no answer gives, so that the later checks show the count was really written.
    LONG count = -1;
    EXPECT_EQ(E_FAIL, rowset->get_RowCount(&count));
    takeRaised();
    ASSERT_EQ(S_OK, execute(rowset));
    scriptAnswer("DbGetNRecords", 1, 1, 7);
    // When the driver cannot count, the caller still gets S_OK, with a count of 0. The variable
    // held 7 from the call before, so the 0 must have been written. A count of 0 therefore does
    // not prove that there are no records.
    scriptResult("DbGetNRecords", 2, 1, 917);
    EXPECT_EQ(S_OK, rowset->get_RowCount(&count));
    EXPECT_EQ(7, count);
    EXPECT_EQ(S_OK, rowset->get_RowCount(&count));
    EXPECT_EQ(0, count);
}

TEST_F(QERowsetTest, AMarshalledDriverReadsTheRequestedValuesWithEachRecordAndNoOthers) {
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    const std::vector<CComPtr<IQERowsetColumn>> columns = columnList(rowset);
    ASSERT_EQ(2u, columns.size());
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    CComVariant name;
    // Asked once, the name is read with every later record in the read's own request.
    EXPECT_EQ(S_OK, columns[1]->get_Value(&name));
    EXPECT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ(S_OK, rowset->MoveNext());
    const std::vector<FakeDriver::Call> reads = fake_.callsTo("DbReadVariantColumnValue");
    // One value was read for the first record on request, then one each with the second and third.
    // The Id column was never asked for, so it adds none; reading it too would give more than
    // three.
    ASSERT_EQ(3u, reads.size());
    const uint64_t nameBinding = reads[0].handle2;
    const std::vector<FakeDriver::Call> records = fake_.callsTo("DbReadRecord");
    ASSERT_EQ(3u, records.size());
    // The same binding in all three reads proves that they are for the name, and the same thread
    // shows that they are made where the records are read.
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(nameBinding, reads[i].handle2);
        EXPECT_EQ(records[0].threadId, reads[i].threadId);
    }
    // Starts at 1 because the first value was read by get_Value and not along with a record. Each
    // later value must come after its own record and before the next one; the last record has none
    // after it, hence the inner condition.
    for (size_t i = 1; i < reads.size(); ++i) {
        EXPECT_GT(reads[i].sequence, records[i].sequence);
        if (i + 1 < records.size()) {
            EXPECT_LT(reads[i].sequence, records[i + 1].sequence);
        }
    }
    // The third record's name already came with the record, so asking for it adds no driver call
    // and the total stays at 3.
    CComVariant value;
    EXPECT_EQ(S_OK, columns[1]->get_Value(&value));
    EXPECT_EQ("NULL", rowText(value));
    EXPECT_EQ(3u, fake_.callsTo("DbReadVariantColumnValue").size());
    // Adding the two counters checks both at once: no calls overlapped and none came from a second
    // thread.
    EXPECT_EQ(0u, fake_.stats().concurrentCalls + fake_.stats().secondThreadCalls);
}

TEST_F(QERowsetTest, DateTimesKeepTheirMillisecondsOrBecomeWholeSeconds) {
    struct Case {
        double fraction; // of the day, after noon
        WORD second;
        WORD milliseconds;
    };
    // Dates are counted in days, so one second is 1/86400 of the unit.
    const double second = 1.0 / 86400;
    // A quarter second stays 250 milliseconds and 30.5 seconds become 30 and 500. Fractions very
    // near a whole second are rounded to it: 0.999 seconds become second 1 with 0 milliseconds,
    // and 0.0004 seconds become 0.
    for (const Case& c : {Case{0.250 * second, 0, 250}, Case{0.999 * second, 1, 0},
                          Case{0.0004 * second, 0, 0}, Case{30.5 * second, 30, 500}}) {
        SCOPED_TRACE(c.fraction / second);
        SYSTEMTIME time{};
        // The .5 puts the time at noon, so the hour must be 12. Near 45000 a double still tells
        // times less than a microsecond apart, so the addition does not disturb the milliseconds.
        ASSERT_EQ(S_OK, CQERowset::dateToSystemTime(45000.5 + c.fraction, time));
        EXPECT_EQ(12, time.wHour);
        EXPECT_EQ(0, time.wMinute);
        EXPECT_EQ(c.second, time.wSecond);
        EXPECT_EQ(c.milliseconds, time.wMilliseconds);
    }
}

TEST_F(QERowsetTest, OutputParametersAreReadFromTheDriversSlots) {
    addFakeProcedure(fake_, u"P",
                     {{u"Result", QEOutputParameter, QEInt32sValue, 4},
                      {u"Limit", QEInputParameter, QEInt32sValue, 4}},
                     5);
    const ZxFakeValue answer{QEInt32sValue, 0, 42, 0, nullptr, {}, nullptr, 0};
    // Slot 0 will hold 42, a value that differs from the 7 given as input and from the 5 in the
    // row, so the source of each result can be told apart.
    fake_.setOutputValue(0, answer);
    // A new connection, because the one from SetUp was opened before the procedure was added to
    // the fake.
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQETable> procedure = tableOf(connection, u"P");
    CComPtr<IQEQueryInfo> query =
        tablesQuery({fieldOf(connection, u"P", u"Id")}, QueryType_StoredProcedure);
    CComPtr<IQEParameters> declared;
    ASSERT_EQ(S_OK, procedure->get_Parameters(&declared)) << utf8Of(takeRaised().message);
    CComPtr<IQEParameterValues> inputs;
    ASSERT_EQ(S_OK, query->get_ParameterInputValues(&inputs));
    // Both declared parameters get the input value 7, the output parameter included. The result
    // must still be the 42 from the driver.
    for (int32_t i = 0; i < 2; ++i) {
        CComPtr<IQEParameter> parameter;
        ASSERT_EQ(S_OK, declared->get_Item(CComVariant(i), &parameter));
        EXPECT_EQ(S_OK, inputs->Add(parameter, CComVariant(int32_t(7))))
            << utf8Of(takeRaised().message);
    }
    CComPtr<IQERowset> rowset = makeRowset(connection, query);
    CComPtr<IQEParameterValues> outputs;
    // Output values exist only after the query has run, so a closed rowset refuses to give them.
    EXPECT_EQ(E_FAIL, rowset->get_ParameterOutputValues(&outputs));
    takeRaised();
    ASSERT_EQ(S_OK, execute(rowset)) << utf8Of(takeRaised().message);
    ASSERT_EQ(S_OK, rowset->get_ParameterOutputValues(&outputs)) << utf8Of(takeRaised().message);
    LONG count = 0;
    EXPECT_EQ(S_OK, outputs->get_Count(&count));
    // Limit is an input parameter and is not listed among the outputs, which leaves Result alone.
    ASSERT_EQ(1, count);
    CComVariant value;
    EXPECT_EQ(S_OK, outputs->get_Value(CComVariant(int32_t(0)), &value));
    EXPECT_EQ("42", rowText(value));
    EXPECT_EQ((Rows{{"5"}}), allRows(rowset));
}

TEST_F(QERowsetTest, ANewQueryKeepsTheValuesAndBindingsOfTheColumnsItShares) {
    CComPtr<IQERowset> rowset = sampleRowset();
    ASSERT_EQ(S_OK, execute(rowset));
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ((std::vector<std::string>{"1", "one"}), currentRow(rowset));
    // The connection's own table of that name has the field.
    CComPtr<IQEField> name = fieldOf(connection_, u"T", u"Name");
    // The same command text, but now with Name as the single required field. The rowset has bound
    // both Id and Name by this time, so one column is shared and one must go.
    CComPtr<IQEQueryInfo> narrower = commandQuery(u"T");
    CComPtr<IQEFields> required;
    ASSERT_EQ(S_OK, narrower->get_RequiredFields(&required));
    ASSERT_EQ(S_OK, required->Add(name));

    // The rowset stays open on its current record while the query is swapped. The MoveNext below
    // goes on from there to the second record instead of starting again.
    ASSERT_EQ(S_OK, objectOf(rowset)->rebuildQuery(objectOf(narrower)))
        << utf8Of(takeRaised().message);
    EXPECT_EQ(objectOf(narrower), objectOf(rowset)->getQueryInfo());
    EXPECT_EQ((std::vector<std::u16string>{u"Name"}), columnNames(rowset));
    // Id's binding has been given back to the driver, and the one left belongs to Name.
    EXPECT_EQ(1u, fake_.stats().outstandingByKind[ZxFakeKind_FieldBinding]);
    // The reads are counted before and after the row is fetched. The value "one" was read under
    // the old query and must be served again without a driver call.
    const size_t reads = fake_.callsTo("DbReadVariantColumnValue").size();
    EXPECT_EQ((std::vector<std::string>{"one"}), currentRow(rowset));
    EXPECT_EQ(reads, fake_.callsTo("DbReadVariantColumnValue").size());
    ASSERT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ((std::vector<std::string>{"two"}), currentRow(rowset));
    // Still the two bind calls of the first execute: the shared column kept its binding and was
    // not bound anew.
    EXPECT_EQ(2u, callCount("DbBindToFieldEx"));
    EXPECT_EQ(E_POINTER, objectOf(rowset)->rebuildQuery(nullptr));
    takeRaised();
}

// ---- Field binding ----------------------------------------------------------------------

class QERowsetBindingTest : public DriverRowsetTest {
protected:
    void TearDown() override {
        EXPECT_EQ(0u, fake_.stats().violations);
        DriverRowsetTest::TearDown();
    }
    // Lists the driver's bind calls in order, refused ones included. A call by name adds its text,
    // and a call by ordinal adds # and the number, such as #2. The index that goes with a repeated
    // name is not shown, so Amount and its first repeat both appear as Amount.
    std::vector<std::u16string> boundNames() {
        std::vector<std::u16string> names;
        for (const FakeDriver::Call& call : fake_.callsTo("DbBindToFieldEx")) {
            if (call.arg1 == DbBinding_ByName) {
                names.push_back(call.text);
                continue;
            }
            std::u16string ordinal = u"#";
            ordinal += utf16Of(std::to_string(call.arg2));
            names.push_back(ordinal);
        }
        return names;
    }
};

TEST_F(QERowsetBindingTest, RepeatedNamesAreBoundByTheirIndexAndAgainByTheFullNameAfter400) {
    // Two fields really share a name, while Total(2) is a field's true name that merely looks like
    // a repeat. Total(x) has no number in its brackets and is bound by its full name at once. That
    // makes five bind calls for four columns.
    addFakeRows(fake_, u"R",
                {{{u"Amount", QEInt32sValue, 4},
                  {u"Amount", QEInt32sValue, 4},
                  {u"Total(2)", QEInt32sValue, 4},
                  {u"Total(x)", QEInt32sValue, 4}},
                 {{u"1", u"2", u"3", u"4"}}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQERowset> rowset = openRowset(connection, commandQuery(u"R"));
    ASSERT_TRUE(rowset);
    EXPECT_EQ((std::vector<std::u16string>{u"Amount", u"Amount(1)", u"Total(2)", u"Total(x)"}),
              columnNames(rowset));
    // Amount(1) goes as the first repeat of Amount; Total(2) as the second repeat of Total,
    // which the driver refuses, and then by its full name.
    EXPECT_EQ(
        (std::vector<std::u16string>{u"Amount", u"Amount", u"Total", u"Total(2)", u"Total(x)"}),
        boundNames());
    EXPECT_EQ((Rows{{"1", "2", "3", "4"}}), allRows(rowset));
}

TEST_F(QERowsetBindingTest, AnUnnamedFieldIsBoundByItsOrdinal) {
    addFakeRows(fake_, u"U",
                {{{u"Id", QEInt32sValue, 4}, {u"", QEInt32sValue, 4}}, {{u"1", u"5"}}});
    CComPtr<IQEConnection> connection = openFake();
    CComPtr<IQERowset> rowset = openRowset(connection, commandQuery(u"U"));
    ASSERT_TRUE(rowset);
    EXPECT_EQ((std::vector<std::u16string>{u"Id", u"Expr1001"}), columnNames(rowset));
    // The made-up name is tried first and refused by the driver, and the ordinal follows. Ordinals
    // count from one, so the second column is #2.
    EXPECT_EQ((std::vector<std::u16string>{u"Id", u"Expr1001", u"#2"}), boundNames());
    EXPECT_EQ((Rows{{"1", "5"}}), allRows(rowset));
}

TEST_F(QERowsetBindingTest, ABindingThatFailsHalfWayLeavesNoBinding) {
    addSampleFakeTable(fake_);
    CComPtr<IQEConnection> connection = openFake();
    // Id is bound by the first call, and the second one, for Name, fails. This leaves one live
    // binding that the failing execute has to give back.
    scriptResult("DbBindToFieldEx", 2, 1, 917, {{917, u"no binding", 0}});
    CComPtr<IQERowset> rowset = makeRowset(connection, commandQuery(u"T"));
    EXPECT_TRUE(FAILED(objectOf(rowset)->execute()));
    EXPECT_NE(std::u16string::npos, takeRaised().message.find(u"no binding"));
    EXPECT_EQ(2u, callCount("DbBindToFieldEx"));
    EXPECT_EQ(0u, fake_.stats().outstandingByKind[ZxFakeKind_FieldBinding]);
    // The columns can still be listed after the failure, and none may claim a client buffer. The
    // temporary list lives until the loop ends, which keeps the plain pointers valid.
    for (IQERowsetColumn* column : columnList(rowset)) {
        VARIANT_BOOL usesBuffer = VARIANT_TRUE;
        EXPECT_EQ(S_OK, column->get_UsingClientBindingInfo(&usesBuffer));
        EXPECT_EQ(VARIANT_FALSE, usesBuffer);
    }
}

// ---- Client buffers ---------------------------------------------------------------------

struct ClientBufferCase {
    const char16_t* driver;
    // The path of the driver's build. A slash in it means that the driver lies in a subfolder, and
    // openDriver then extends the search path.
    const char* file;
    bool usesBuffers;
};

class QERowsetClientBufferTest : public DriverRowsetTest,
                                 public ::testing::WithParamInterface<ClientBufferCase> {
protected:
    // The driver's build in its folder, with the sample table, and a connection on it.
    CComPtr<IQEConnection> openDriver(FakeDriver& driver) {
        const std::string file = GetParam().file;
        // The search path has to be set before the connection looks for its driver.
        if (file.find('/') != std::string::npos) {
            EXPECT_EQ(S_OK,
                      setSessionProperty(session_, u"DLL Search Path",
                                         CComVariant(testDriverFolder() + u"/specialdrivers")));
        }
        // Clears what an earlier test may have left in this library. It comes before the table is
        // added, since the table must survive it.
        driver.reset();
        addSampleFakeTable(driver);
        CComPtr<IQEConnection> connection = connect(GetParam().driver);
        EXPECT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
        return connection;
    }
    CComPtr<IQEClientBindingInfo> binding(BYTE* buffer, LONG size, const char16_t* field) {
        CComPtr<IQEClientBindingInfo> info;
        CComBSTR name(field);
        EXPECT_EQ(S_OK, session_->CreateClientBindingInfo(buffer, size, name, &info));
        return info;
    }
    // A VARIANT array of the objects.
    static CComVariant arrayOf(const std::vector<IUnknown*>& objects) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(objects.size()));
        for (LONG i = 0; i < LONG(objects.size()); ++i) {
            // The variant takes its own reference to the object and SafeArrayPutElement copies the
            // variant, so the array keeps the objects alive after the local element is gone.
            CComVariant element(objects[size_t(i)]);
            EXPECT_EQ(S_OK, SafeArrayPutElement(array, &i, &element));
        }
        CComVariant value;
        // Setting the type and the pointer by hand makes the variant the owner of the array, which
        // it destroys with itself. The array must not be destroyed separately.
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return value;
    }
};

TEST_P(QERowsetClientBufferTest, OnlyTheTwoNamedDriversGetTheUsableBuffers) {
    FakeDriver driver = fakeDriver(GetParam().file);
    CComPtr<IQEConnection> connection = openDriver(driver);
    // Both buffers are declared before the binding infos and the rowset, so they outlive
    // everything that may hold their addresses.
    BYTE nameBuffer[80] = {};
    BYTE idBuffer[16] = {};
    CComPtr<IQEClientBindingInfo> name = binding(nameBuffer, sizeof nameBuffer, u"Name");
    // Neither an address nor a size of nothing is ever written to.
    CComPtr<IQEClientBindingInfo> noAddress = binding(nullptr, 16, u"Id");
    CComPtr<IQEClientBindingInfo> noSize = binding(idBuffer, 0, u"Id");
    CComPtr<IQERowset> rowset = makeRowset(connection, commandQuery(u"T"));
    ASSERT_EQ(S_OK, rowset->SetupClientBindingInfo(arrayOf({name, noAddress, noSize})));
    ASSERT_EQ(S_OK, objectOf(rowset)->execute()) << utf8Of(takeRaised().message);
    const std::vector<FakeDriver::Call> executions = driver.callsTo("DbExecuteQueryEx");
    ASSERT_EQ(1u, executions.size());
    // Of the three infos handed over, just the one for Name has both an address and a size. A
    // driver that takes buffers is given a count of 1, and the other driver a count of 0.
    EXPECT_EQ(GetParam().usesBuffers ? 1u : 0u, executions[0].arg2);
    const std::vector<CComPtr<IQERowsetColumn>> columns = columnList(rowset);
    ASSERT_EQ(2u, columns.size());
    VARIANT_BOOL usesBuffer = VARIANT_TRUE;
    EXPECT_EQ(S_OK, columns[0]->get_UsingClientBindingInfo(&usesBuffer));
    // Both infos for Id are unusable, so Id is read the ordinary way with each of the drivers.
    EXPECT_EQ(VARIANT_FALSE, usesBuffer);
    EXPECT_EQ(S_OK, columns[1]->get_UsingClientBindingInfo(&usesBuffer));
    EXPECT_EQ(GetParam().usesBuffers ? VARIANT_TRUE : VARIANT_FALSE, usesBuffer);
    // The rows are the same whether the name travels through the client's buffer or not, the null
    // name included.
    EXPECT_EQ((Rows{{"1", "one"}, {"2", "two"}, {"3", "NULL"}}), allRows(rowset));
    EXPECT_EQ(S_OK, rowset->Close());
    // TearDown's callers look at fake_, so a driver loaded under another file name has its
    // violations checked here.
    EXPECT_EQ(0u, driver.stats().violations);
}

TEST_P(QERowsetClientBufferTest, AnElementNotOfTheEngineIsRefusedWhereBuffersAreUsed) {
    FakeDriver driver = fakeDriver(GetParam().file);
    CComPtr<IQEConnection> connection = openDriver(driver);
    // A query info is a valid COM object but not a binding info, which is what makes it a stranger
    // in the array.
    CComPtr<IQEQueryInfo> stranger = commandQuery(u"T");
    CComPtr<IQERowset> rowset = makeRowset(connection, commandQuery(u"T"));
    // The array is accepted without a look at its elements; the refusal comes with the execute.
    ASSERT_EQ(S_OK, rowset->SetupClientBindingInfo(arrayOf({stranger})));
    const HRESULT hr = objectOf(rowset)->execute();
    takeRaised();
    EXPECT_EQ(GetParam().usesBuffers ? E_UNEXPECTED : S_OK, hr);
    // With a driver that takes buffers, the bad element stops the execute before the driver is
    // called. With the other one the array is not used, and the query runs once as usual.
    EXPECT_EQ(GetParam().usesBuffers ? 0u : 1u, driver.callsTo("DbExecuteQueryEx").size());
}

TEST_F(QERowsetBindingTest, ADriverWithoutVariantValuesIsReadThroughItsValueBuffers) {
    FakeDriver driver = fakeDriver("zxdb_fakenovariant.so");
    driver.reset();
    addSampleFakeTable(driver);
    CComPtr<IQEConnection> connection = connect(u"zxdb_fakenovariant.dll");
    ASSERT_EQ(S_OK, connection->Open(QEOpenConnection_Default)) << utf8Of(takeRaised().message);
    CComPtr<IQERowset> rowset = openRowset(connection, commandQuery(u"T"));
    ASSERT_TRUE(rowset);
    EXPECT_EQ((Rows{{"1", "one"}, {"2", "two"}, {"3", "NULL"}}), allRows(rowset));
    // Three records of two columns make six reads, so the null name costs a read as well.
    EXPECT_EQ(6u, driver.callsTo("DbReadFieldValue").size());
    EXPECT_EQ(S_OK, rowset->Close());
    EXPECT_EQ(0u, driver.stats().outstanding);
    EXPECT_EQ(0u, driver.stats().violations);
}

// The last driver is asked for in mixed case while its file is in lower case, so both finding it
// and recognising it must work whatever the case.
INSTANTIATE_TEST_SUITE_P(
    Drivers, QERowsetClientBufferTest,
    ::testing::Values(ClientBufferCase{u"zxdb_fake.dll", "zxdb_fake.so", false},
                      ClientBufferCase{u"zxdb_qryfile.dll", "specialdrivers/zxdb_qryfile.so", true},
                      ClientBufferCase{u"ZXDB_Zolvane.DLL", "specialdrivers/zxdb_zolvane.so",
                                       true}));

} // namespace

namespace {

// The fake returns every record whatever the filter: what a rowset returns here is what its own
// test of the selection kept.
class QERowsetLocalSelectionTest : public QERowsetTest {
protected:
    // A node query over Id and Name of "T" (or Name alone) with the selection, tested locally.
    CComPtr<IQEQueryInfo> localQuery(IQERangeInfoNode* selection, bool withId = true) {
        // Without Id the query has Name as its single column, yet the selection may still test Id.
        // The selection may also be null, for callers that need the query first and put the
        // selection in afterwards.
        CComPtr<IQEField> name = fieldOf(connection_, u"T", u"Name");
        CComPtr<IQEQueryInfo> query =
            withId ? tablesQuery({idField(), name}) : tablesQuery({name});
        EXPECT_EQ(S_OK, query->put_RangeInfo(selection));
        objectOf(query)->setEvaluateSelectionLocally(true);
        return query;
    }
    CComPtr<IQEField> idField() { return fieldOf(connection_, u"T", u"Id"); }
    CComPtr<IQEField> nameField() { return fieldOf(connection_, u"T", u"Name"); }
};

TEST_F(QERowsetLocalSelectionTest, KeepsOnlyTheRecordsThatMatch) {
    struct Case {
        const char* name;
        CComPtr<IQERangeInfoNode> selection;
        Rows rows;
    };
    // The fourth case keeps nothing because ids 1 and 2 both have names. An empty AND is true for
    // every record and an empty OR for none. The range from 2 to 3 leaves out 3. A field compared
    // with itself keeps all three records, as no Id is null.
    const Case cases[] = {
        {"IsNull", range(nameField(), QESelectIfIsNull), {{"3", "NULL"}}},
        {"NotEqual", range(idField(), QESelectIfNotEqual, CComVariant(int32_t(2))),
         {{"1", "one"}, {"3", "NULL"}}},
        {"OrOfTwo",
         combine(QERange_OrNode, {range(idField(), QESelectIfEqual, CComVariant(int32_t(1))),
                                  range(nameField(), QESelectIfLike, CComVariant(u"t*"))}),
         {{"1", "one"}, {"2", "two"}}},
        {"AndMissing",
         combine(QERange_AndNode, {range(idField(), QESelectIfLessThan, CComVariant(int32_t(3))),
                                   range(nameField(), QESelectIfIsNull)}),
         {}},
        {"EmptyAndKeepsAll", combine(QERange_AndNode, {}), sampleRows()},
        {"EmptyOrKeepsNone", combine(QERange_OrNode, {}), {}},
        {"RangeExcludesItsEnd", range(idField(), QESelectIfEqual, between(2, 3)), {{"2", "two"}}},
        {"FieldAgainstItself", range(idField(), QESelectIfEqual, CComVariant(idField().p)),
         sampleRows()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CComPtr<IQERowset> rowset = openRowset(connection_, localQuery(test.selection));
        ASSERT_TRUE(rowset);
        EXPECT_EQ(test.rows, allRows(rowset));
    }
}

// What the test reads of the selection is read once per query: a range value changed while the
// records are read counts from the next query on (the rowset read again from the first).
TEST_F(QERowsetLocalSelectionTest, TheSelectionIsReadOncePerQuery) {
    const CComVariant bounds = between(1, 3);
    // This is the very object inside the selection's value, so a change through it changes the
    // selection. The trailing underscore keeps the name apart from the helper range, which is
    // called a few lines on.
    CComQIPtr<IQERangeValue> range_{bounds.pdispVal};
    ASSERT_TRUE(range_);
    CComPtr<IQERowset> rowset =
        openRowset(connection_, localQuery(range(idField(), QESelectIfEqual, bounds)));
    ASSERT_TRUE(rowset);
    ASSERT_EQ(S_OK, rowset->MoveFirst());
    EXPECT_EQ((std::vector<std::string>{"1", "one"}), currentRow(rowset));
    // Moves the excluded end from 3 to 4, so that record 3 would now match. The query in progress
    // has already read its bounds and must not notice.
    ASSERT_EQ(S_OK, range_->put_EndValue(CComVariant(int32_t(4))));
    ASSERT_EQ(S_OK, rowset->MoveNext());
    EXPECT_EQ((std::vector<std::string>{"2", "two"}), currentRow(rowset));
    EXPECT_EQ(S_FALSE, rowset->MoveNext()) << "this query's bounds exclude 3";
    EXPECT_EQ(sampleRows(), allRows(rowset)) << "the next query's include it";
}

TEST_F(QERowsetLocalSelectionTest, AParameterTakesTheQuerysValueAndOneWithoutAValueIsNamed) {
    // Made without a selection, because the parameter needs the query to hold its value. The
    // selection is put in afterwards, and local testing stays switched on.
    CComPtr<IQEQueryInfo> query = localQuery(nullptr);
    ASSERT_EQ(S_OK, query->put_RangeInfo(range(
                        idField(), QESelectIfGreaterThan, parameter(query, CComVariant(int32_t(1))))));
    CComPtr<IQERowset> rowset = openRowset(connection_, query);
    ASSERT_TRUE(rowset);
    EXPECT_EQ((Rows{{"2", "two"}, {"3", "NULL"}}), allRows(rowset));

    CComPtr<IQEQueryInfo> unset = localQuery(nullptr);
    // An empty variant means that the parameter has no value in this query.
    ASSERT_EQ(S_OK, unset->put_RangeInfo(
                        range(idField(), QESelectIfGreaterThan, parameter(unset, CComVariant()))));
    CComPtr<IQERowset> failing = openRowset(connection_, unset);
    ASSERT_TRUE(failing);
    // Opening succeeds, and the missing value is found when the first record is wanted. The
    // message must name the parameter, so that the user knows which one to fill in.
    EXPECT_EQ(E_INVALIDARG, failing->MoveFirst());
    EXPECT_NE(std::string::npos, utf8Of(takeRaised().message).find("\"lowest\""));
}

TEST_F(QERowsetLocalSelectionTest, AChildKeepsOnlyTheRecordsOfItsParentsLinkValues) {
    for (const bool pushDown : {false, true}) {
        SCOPED_TRACE(pushDown ? "link pushed down" : "link tested only locally");
        // The new setting is made before a connection is opened on it, which is why each pass
        // opens its own instead of using connection_.
        fake_.setInfo(DbInfo_AddLinkPushDownToFilter, pushDown ? 1 : 0);
        CComPtr<IQEConnection> connection = openFake();
        CComPtr<IQEField> id = fieldOf(connection, u"T", u"Id");
        CComPtr<IQEField> name = fieldOf(connection, u"T", u"Name");
        CComPtr<IQEQueryInfo> query = tablesQuery({id, name});
        // The child's own selection keeps records 1 and 2, and the link keeps 2 and 3. Only record
        // 2 meets both.
        ASSERT_EQ(S_OK, query->put_RangeInfo(range(name, QESelectIfNotIsNull)));
        objectOf(query)->setEvaluateSelectionLocally(true);
        // The parent's current record has Id 1; the link keeps the child records without it.
        CComPtr<IQERowset> rowset = childRowset(
            connection, query, range(id, QESelectIfNotEqual, CComVariant(int32_t(1))));
        ASSERT_TRUE(rowset);
        ASSERT_EQ(S_OK, execute(rowset)) << utf8Of(takeRaised().message);
        // Shows whether the driver was told that the filter includes the link. The fake ignores
        // filters, so the rows come out the same in both passes just because the rowset tests the
        // link itself.
        EXPECT_EQ(pushDown ? 1u : 0u,
                  uint32_t(objectOf(query)->getDbQueryOptions(false).rangeIncludesParentLink));
        EXPECT_EQ((Rows{{"2", "two"}}), allRows(rowset));
        EXPECT_EQ((Rows{{"2", "two"}}), allRowsBackward(rowset));
    }
}

TEST_F(QERowsetLocalSelectionTest, AFieldWithoutAColumnIsUnexpected) {
    // Id is tested but not read.
    CComPtr<IQERowset> rowset = openRowset(
        connection_, localQuery(range(idField(), QESelectIfEqual, CComVariant(int32_t(1))), false));
    ASSERT_TRUE(rowset);
    // The open does not look for the missing column. The error comes with the first move, when a
    // record has to be tested and there is no Id value to test.
    EXPECT_EQ(E_UNEXPECTED, rowset->MoveFirst());
    takeRaised();
}

TEST_F(QERowsetLocalSelectionTest, WithoutLocalEvaluationEveryRecordTheDriverGivesIsKept) {
    CComPtr<IQEQueryInfo> query = localQuery(range(nameField(), QESelectIfIsNull));
    // Turns off what localQuery switched on. The selection would keep record 3 alone, but now it
    // is left to the driver, and this one returns all three.
    objectOf(query)->setEvaluateSelectionLocally(false);
    CComPtr<IQERowset> rowset = openRowset(connection_, query);
    ASSERT_TRUE(rowset);
    EXPECT_EQ(sampleRows(), allRows(rowset));
}

} // namespace
