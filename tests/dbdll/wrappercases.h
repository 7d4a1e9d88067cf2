// The driver-call wrappers of DbDll as one table: each case calls its wrapper with arguments the
// fake driver logs, presets the outputs, and checks what the caller receives for a run that
// succeeds, one the driver fails, and one without the entry point. The context holds an instance
// of a build of the fake, logged on, with a rowset on its first record and spare handles for the
// calls that close them.
#ifndef ZX_TESTS_DBDLL_WRAPPERCASES_H
#define ZX_TESTS_DBDLL_WRAPPERCASES_H

#include "dbdlltesting.h"

#include "win/globalmem.h"
#include "win/oleauto.h"
#include "win/variant.h"
#include "zxdb_shared/zxdb_dbvalue.h"
#include "zxdb_shared/zxdb_propcoll.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbdlltest {

// Drives the wrappers through data: a test builds a WrapperContext, may script the fake with
// addSuccessRule, then runs a case's call with the context, an error output and the expected Run.
// The call checks outputs and logged arguments itself and returns the wrapper's result, which the
// test compares. Cases share one context, so those that release a spare handle set it to null, and
// those that open something close it again. The context's destructor then releases what is left.
// The call log is consulted only when a fake is present and the entry point exists.
enum class Run { Success, Failure, Missing };

// The scripted tables: the columns Id (1), Name (2), Note (3, memo) and Data (4, blob).
inline const ZxFakeField kOrderFields[] = {{u"Id", QEInt32sValue, 4, 0, 0},
                                           {u"Name", QEStringValue, 50, 0, 0},
                                           {u"Note", QEMemoValue, 0, 0, 0},
                                           {u"Data", QEBlobValue, 0, 0, 0}};
// Shared by both records of Orders: the first takes all 3 bytes, the second only the first 2, so
// the blobs differ in length.
inline const uint8_t kBlobBytes[] = {1, 2, 3};
// The one parameter of the table Orders; fetchTableParameters expects exactly this name back.
inline const ZxFakeParameter kRegion{u"Region", QEInputParameter, QEStringValue, 20};
// Belongs to the connection and not to a table, so getConnectionParameters must return it while
// fetchTableParameters returns Region.
inline const ZxFakeParameter kTimeout{u"Timeout", QEInputParameter, QEInt32sValue, 4};

// Owns the handles it opens and releases them in its destructor, but only borrows the instance and
// the fake's control, so both must outlive it. With a null driver nothing is scripted or opened
// and the handles stay null; the cases then pass those nulls to the wrappers.
class WrapperContext {
public:
    // The instance of the driver, and the control of its module when it is a build of the fake.
    WrapperContext(DbDll& instance, FakeDriver* fakeDriver) : dll(instance), driver(fakeDriver) {
        // An empty collection: the size member holds the record's own size, the count is 0 and the
        // array null.
        properties = DbPropertyCollection{sizeof(DbPropertyCollection), 0, nullptr};
        // The logon record points into this same object, at the properties member, so it is valid
        // only as long as the context stays where it is.
        logon = DbLogonInfo{sizeof(DbLogonInfo), &properties, nullptr, 0, 0, nullptr};
        orders = DbTableInfo{};
        orders.size = sizeof(DbTableInfo);
        // The record's members are pointers to non-const text, hence the casts. The texts are
        // literals: nothing may write to them or free them, so this record must not go to a
        // function that releases its strings.
        orders.tableName = const_cast<DbChar*>(u"Orders");
        orders.qualifiedName = const_cast<DbChar*>(u"dbo.Orders");
        orders.tableType = QETableType_BaseTable;
        // Differs from the table's name so that checkValidAlias can tell in the log that the
        // alias, and not the name, reached the driver.
        orders.alias = const_cast<DbChar*>(u"Orders 1");
        // The script has to come first: open runs a query on dbo.Orders and reads its first
        // record, which needs the table to exist.
        if (driver) {
            addScript();
            open();
        }
    }
    ~WrapperContext() {
        // Without the fake, open did not run, so there is no handle to give back.
        if (!driver)
            return;
        // The reset comes before the releases. It forgets the scripted tables, which the releases
        // do not need, as they work on handles alone.
        driver->reset();
        // Releases run from the inside out: bindings and bookmark first, then the rowsets they
        // were made on, then the connections. A handle that a case has already released is null
        // here. Results are ignored, since the test's checks are over.
        for (DbFieldBinding binding : {idBinding, dataBinding, spareBinding})
            dll.freeFieldBinding(binding);
        dll.freeBookmark(spareBookmark);
        for (DbRowsetHandle handle : {rowset, spareRowset})
            dll.closeRowset(handle, nullptr);
        // The connections come last because both rowsets were opened on the first of them.
        for (DbConnectionHandle handle : {connection, spareConnection})
            dll.logoffServer(handle, nullptr);
        // Frees what prepareReleases made and no case has taken.
        freeCachedValues();
    }
    // A copy would release the same handles a second time, and its logon record would still point
    // at the properties of the object it was copied from.
    WrapperContext(const WrapperContext&) = delete;
    WrapperContext& operator=(const WrapperContext&) = delete;

    // The tables and parameters a reset of the fake forgets.
    void addScript() {
        // The cells lie record by record in column order, so column c of record r, both counted
        // from 0, is at r * 4 + c. The second record's Name, for example, is cell 1 * 4 + 1 = 5,
        // "Smith". Adding a column means adding a cell to both records.
        const std::vector<ZxFakeValue> cells = {fakeInt(1),
                                                fakeString(u"O'Brien"),
                                                fakeString(u"first note", QEMemoValue),
                                                fakeBytes(kBlobBytes, 3),
                                                fakeInt(2),
                                                fakeString(u"Smith"),
                                                fakeString(u"second note", QEMemoValue),
                                                fakeBytes(kBlobBytes, 2)};
        // The counts here are what the cases expect: 4 fields (fetchRowsetFields,
        // fetchTableFields), 2 records (getNRecords) and 1 parameter (fetchTableParameters).
        // Change them together.
        ZxFakeTable table{u"Orders", u"dbo.Orders", 0, 4,       kOrderFields,
                          2,         cells.data(),  1, &kRegion};
        EXPECT_TRUE(driver->addTable(table));
        // A view with only the column Id and no records. It gives the table list a second entry of
        // another type, which lets fetchTableList show that its options leave out Orders and keep
        // this one.
        ZxFakeTable view{u"Empty", nullptr, QETableType_View, 1, kOrderFields, 0,
                         nullptr,  0,       nullptr};
        EXPECT_TRUE(driver->addTable(view));
        driver->setConnectionParameters({kTimeout});
    }

    // A value in a buffer of the driver's, and a blob, for the releases to hand back. The limiter
    // test makes them before it fills the limiter (reading them may be counted).
    void prepareReleases() {
        // The null checks make a second call harmless: a value that is still held is kept and not
        // overwritten, which would lose the only pointer to it.
        if (!blob)
            blob = readBlob();
        if (!driverBuffer)
            driverBuffer = readIntoDriverBuffer();
    }
    // Hands the blob over to the caller, who must free it. Clearing the member in the same step
    // keeps the destructor from freeing it again. If none was prepared, or it was already taken, a
    // new one is read.
    HGLOBAL takeBlob() { return blob ? std::exchange(blob, nullptr) : readBlob(); }
    // Works like takeBlob: the caller becomes the owner of the buffer, and a buffer is read on the
    // spot when none is held.
    void* takeDriverBuffer() {
        return driverBuffer ? std::exchange(driverBuffer, nullptr) : readIntoDriverBuffer();
    }

    // Used by the destructor as well, so the instance must still be alive when the context goes.
    DbDll& dll;
    // Null when the instance is not a build of the fake; the cases test it before they look at the
    // log or script anything.
    FakeDriver* driver;
    // Both rowsets are opened on this connection, and no case closes it. Cases that need to log
    // off use spareConnection.
    DbConnectionHandle connection = nullptr;
    DbConnectionHandle spareConnection = nullptr;
    // The three bindings are made on this rowset, and it stays on its first record between cases:
    // a case that moves it has to go back there, or readFieldValue no longer finds the Id 1.
    DbRowsetHandle rowset = nullptr;
    // For the closeRowset case to close; the spare bookmark is taken from it too.
    DbRowsetHandle spareRowset = nullptr;
    // Bound to column 1, Id, whose value on the first record is 1.
    DbFieldBinding idBinding = nullptr;
    // Bound to column 4, Data; readBlob reads through it.
    DbFieldBinding dataBinding = nullptr;
    // Bound to column 2, Name, only to be freed by the freeFieldBinding case. No case reads
    // through it.
    DbFieldBinding spareBinding = nullptr;
    DbBookmark spareBookmark = nullptr;
    DbPropertyCollection properties;
    DbLogonInfo logon;
    DbTableInfo orders;

private:
    // The braces zero the members that are not set here, so a cell carries only its type and its
    // value.
    static ZxFakeValue fakeInt(int32_t value) {
        ZxFakeValue cell{};
        cell.valueType = QEInt32sValue;
        cell.integer = value;
        return cell;
    }
    // Keeps the pointer, not a copy, so the text must live as long as the cell is in use; the
    // callers pass literals. The type parameter lets the memo column Note use the same helper.
    static ZxFakeValue fakeString(const DbChar* text, uint32_t type = QEStringValue) {
        ZxFakeValue cell{};
        cell.valueType = type;
        cell.text = text;
        return cell;
    }
    // The count may be smaller than the array behind the pointer: the second record passes 2 for
    // the 3 bytes of kBlobBytes. Like fakeString, it stores only the pointer.
    static ZxFakeValue fakeBytes(const void* bytes, uint32_t count) {
        ZxFakeValue cell{};
        cell.valueType = QEBlobValue;
        cell.bytes = bytes;
        cell.byteCount = count;
        return cell;
    }

    // The steps depend on each other: rowsets need a connection, bindings need a rowset, and the
    // bookmark is taken once its rowset is on a record. The expectations do not stop at a failure,
    // so a handle whose call failed is passed on as it is and later steps may fail as well.
    void open() {
        DbRecordPtr<DbLogonInfo> updated;
        for (DbConnectionHandle* handle : {&connection, &spareConnection}) {
            EXPECT_EQ(DbErr_NoError,
                      dll.logonServer(&logon, updated, nullptr, u"", handle, nullptr));
        }
        // Both rowsets go on the first connection, which leaves spareConnection with nothing open
        // on it when the logoffServer case closes it.
        for (DbRowsetHandle* handle : {&rowset, &spareRowset}) {
            EXPECT_EQ(DbErr_NoError,
                      dll.executeQuery(connection, QueryType_CommandText, nullptr, nullptr,
                                       u"dbo.Orders", 0, 0, nullptr, handle, nullptr, nullptr));
        }
        // Ordinals count from 1: Id is 1, Name is 2 and Data is 4.
        idBinding = bind(1);
        dataBinding = bind(4);
        spareBinding = bind(2);
        // Puts the rowset on the record with Id 1, the state that the cases reading values start
        // from.
        EXPECT_EQ(DbErr_NoError, dll.readRecord(rowset, DbRead_First, nullptr, nullptr, nullptr));
        EXPECT_EQ(DbErr_NoError,
                  dll.readRecord(spareRowset, DbRead_First, nullptr, nullptr, nullptr));
        EXPECT_EQ(DbErr_NoError, dll.getBookmark(spareRowset, &spareBookmark, nullptr));
    }

    // Binds on the main rowset only. When the wrapper fails, the expectation reports it and the
    // returned binding is whatever the wrapper left, null if it wrote nothing.
    DbFieldBinding bind(uint32_t ordinal) {
        DbClientBinding field;
        field.bindingKind = DbBinding_ByOrdinal;
        field.ordinal = ordinal;
        DbFieldBinding binding = nullptr;
        uint16_t usesClientBuffer = 0;
        EXPECT_EQ(DbErr_NoError,
                  dll.bindToField(rowset, &field, &usesClientBuffer, &binding, nullptr));
        return binding;
    }

    // Passes a null buffer of size 0, so the storage comes from the callee and not from here. The
    // caller owns the returned handle and gives it back through freeBlob.
    HGLOBAL readBlob() {
        void* buffer = nullptr;
        bool isNull = true;
        uint32_t type = 0, flags = 0;
        EXPECT_EQ(DbErr_NoError, dll.readFieldValue(rowset, dataBinding, QEBlobValue, 0, &buffer, 0,
                                                    &isNull, &type, &flags, nullptr));
        return buffer;
    }

    // Offers a buffer of its own, as the engine would, but scripts the fake to answer with the
    // driver's buffer instead. The returned pointer is therefore something that freeFieldValue has
    // to release.
    void* readIntoDriverBuffer() {
        // Only the next read hands its value over in a buffer of the driver's.
        ZxFakeRule own = FakeDriver::rule("DbReadFieldValue");
        // The rule counts calls of the entry point from the start of the log. If 3 reads are
        // logged, nth becomes 4, and with times at 1 the fifth read is normal again. The count
        // must be taken right before the read, as another read in between would use up the rule.
        own.nth = uint32_t(driver->callsTo("DbReadFieldValue").size()) + 1;
        own.times = 1;
        own.actions = ZxFake_DriverBuffer;
        EXPECT_TRUE(driver->addRule(own));
        int32_t engineBuffer = 0;
        void* buffer = &engineBuffer;
        bool isNull = true;
        uint32_t type = 0, flags = 0;
        EXPECT_EQ(DbErr_NoError,
                  dll.readFieldValue(rowset, idBinding, QEInt32sValue, 4, &buffer,
                                     sizeof engineBuffer, &isNull, &type, &flags, nullptr));
        // The wrapper must have replaced the pointer. Were it still the local variable's address,
        // the function would return a pointer to storage that ends with it.
        EXPECT_NE(static_cast<void*>(&engineBuffer), buffer);
        return buffer;
    }

    // Both branches leave the member null: freeBlob clears it through the address it is given,
    // while freeFieldValue takes the pointer by value, so the exchange clears it here.
    void freeCachedValues() {
        if (blob)
            dll.freeBlob(&blob);
        if (driverBuffer)
            dll.freeFieldValue(std::exchange(driverBuffer, nullptr));
    }

    // Filled by prepareReleases and null again once takeBlob has handed it over; a value here is
    // one the context still has to free.
    HGLOBAL blob = nullptr;
    // The same rule as for the blob: non-null means that the context still owns it.
    void* driverBuffer = nullptr;
};

// The table fills this struct by position, so a new member changes the meaning of each entry after
// it. missingResult stands last because it has a default: only freeBlob overrides it, and the
// other entries leave it out.
struct WrapperCase {
    // Names the case. The entry point cannot do that, as two wrappers may share one:
    // fetchTableList and fetchTableListForQualifiers both call DbFetchTableList.
    const char* wrapper;
    // The entry point the wrapper calls when the module has every one, and the one it calls
    // when the module lacks the preferred variant (null: no variant).
    const char* entryPoint;
    // Where this is set, a run without the entry point needs a module that lacks both forms. With
    // only the preferred one gone the wrapper goes on to this one, and the result is not
    // missingResult.
    const char* olderEntryPoint;
    // The release entry point a successful call hands the driver's data back through (null:
    // the call returns nothing of the driver's).
    const char* release;
    // Counted by the limiter of direct calls.
    bool limited;
    // A failure's error chain reaches the caller.
    bool errorInfo;
    // The rule that makes an optional entry point of the fake take its normal path (0: none).
    uint32_t successActions;
    // Calls the wrapper with outputs preset to stale values and checks what it gives back.
    std::function<DbResult(WrapperContext&, DbErrorInfo**, Run)> call;
    // What a run without the entry point returns.
    DbResult missingResult = DbErr_NotImplemented;
};

// The last logged call of the entry point.
inline FakeDriver::Call lastCall(WrapperContext& c, const char* entryPoint) {
    // Works on the list of logged calls of that one entry point, so calls of others made in
    // between, such as releases, do not matter.
    const auto calls = c.driver->callsTo(entryPoint);
    EXPECT_FALSE(calls.empty()) << entryPoint;
    // An empty list has no last element, so a blank call is returned after the failure is
    // recorded. The caller's comparisons can then go on without reading past the list.
    return calls.empty() ? FakeDriver::Call{} : calls.back();
}

// The last logged call of either form of an entry point.
inline FakeDriver::Call lastCallTo(WrapperContext& c, std::string_view preferred,
                                   std::string_view older) {
    // Needs the whole log, not the calls of one entry point, because only the order across both
    // forms tells which came last.
    const auto calls = c.driver->calls();
    // Goes from the newest call to the oldest and stops at the first match. The caller reads
    // entryPoint from the result to learn which form ran, since the two may log different
    // arguments.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->entryPoint == preferred || call->entryPoint == older)
            return *call;
    }
    // Reached only when neither form was logged; the blank call lets the caller's checks carry on
    // after the failure.
    ADD_FAILURE() << "no call of " << preferred;
    return FakeDriver::Call{};
}

// Brings a pointer into the 64-bit form in which the log keeps handles. The step through uintptr_t
// keeps the conversion to an integer of the pointer's own width before it is widened.
inline uint64_t handleOf(const void* handle) {
    return uint64_t(uintptr_t(handle));
}

// A list with one entry already in it, for use as a preset output. A wrapper that appends without
// clearing would give 5 fields where the cases expect 4, and one that leaves the list alone on
// failure would give 1 instead of 0.
template <class T>
DbRecordList<T> staleList() {
    DbRecordList<T> list;
    list.push_back(CopyDbRecord<T>(nullptr));
    return list;
}

// Builds the table anew on each call. The lambdas capture by value because they outlive this
// function: they take copies of the two helpers below, where references would dangle after the
// return.
inline std::vector<WrapperCase> wrapperCases() {
    using C = WrapperContext;
    using E = DbErrorInfo**;
    // The outputs carry values only in a successful run; a failed call and an absent entry point
    // are expected to leave the same cleared outputs.
    const auto ok = [](Run run) { return run == Run::Success; };
    // A call that the driver fails is still logged, so arguments are checked for Success and
    // Failure alike. In a Missing run no call is logged, and lastCall would report that as a
    // failure of its own.
    const auto fakeHere = [](const C& c, Run run) { return c.driver && run != Run::Missing; };
    return {
        {"attachToRowset", "DbAttachToRowset", nullptr, "DbFreeString", true, true, 0,
         [=](C& c, E err, Run run) {
             // An integer variant owns no memory, so it needs no VariantClear. Its type, not its
             // value 5, is what the log is checked for.
             VARIANT info;
             VariantInit(&info);
             V_VT(&info) = VT_I4;
             V_I4(&info) = 5;
             DbRowsetHandle attached = nullptr;
             SWCharString name = u"stale", text2 = u"stale";
             DbRecordPtr<DbLogonInfo> logon = CopyDbRecord<DbLogonInfo>(nullptr);
             const DbResult r = c.dll.attachToRowset(&info, &attached, name, logon, text2, err);
             EXPECT_EQ(ok(run) ? u"FakeRowset" : u"", name);
             // Null in a successful run too, as is the empty second text: the fake supplies
             // neither, and the stale presets must still be gone.
             EXPECT_EQ(nullptr, logon.get());
             EXPECT_TRUE(text2.isEmpty());
             if (fakeHere(c, run)) {
                 EXPECT_EQ(uint32_t(VT_I4), lastCall(c, "DbAttachToRowset").arg1);
             }
             // A successful attach opened a new rowset that the context does not know, so it is
             // closed here. The null error output keeps the caller's err as the tested call left
             // it.
             if (attached)
                 c.dll.closeRowset(attached, nullptr);
             return r;
         }},
        {"bindToField", "DbBindToFieldEx", "DbBindToField", nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             DbClientBinding field;
             field.bindingKind = DbBinding_ByOrdinal;
             field.ordinal = 2;
             // Both outputs start as values that the wrapper must overwrite: 7, and a non-null
             // pointer that is no binding. On failure the pointer has to become null, or the
             // branch below would try to free a local variable.
             uint16_t usesClientBuffer = 7;
             DbFieldBinding binding = &usesClientBuffer;
             const DbResult r =
                 c.dll.bindToField(c.rowset, &field, &usesClientBuffer, &binding, err);
             EXPECT_EQ(0, usesClientBuffer);
             EXPECT_EQ(ok(run), binding != nullptr);
             if (binding) {
                 const auto call = lastCallTo(c, "DbBindToFieldEx", "DbBindToField");
                 EXPECT_EQ(handleOf(c.rowset), call.handle);
                 EXPECT_EQ(2u, call.arg2);
                 c.dll.freeFieldBinding(binding);
             }
             return r;
         }},
        {"buildCommand", "DbBuildCommand", nullptr, "DbFreeString", true, true, ZxFake_Text,
         [=](C& c, E err, Run run) {
             // The expected text is the one that addSuccessRule puts into its rule, and the flag
             // passed as true is logged as 1.
             SWCharString text = u"stale";
             const DbResult r = c.dll.buildCommand(c.connection, nullptr, nullptr, true, text, err);
             EXPECT_EQ(ok(run) ? u"scripted text" : u"", text);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(handleOf(c.connection), lastCall(c, "DbBuildCommand").handle);
                 EXPECT_EQ(1u, lastCall(c, "DbBuildCommand").arg1);
             }
             return r;
         }},
        {"buildFullyQualifiedTableName", "DbBuildFullyQualifiedTableName", nullptr, "DbFreeString",
         true, true, 0,
         [=](C& c, E err, Run run) {
             // The three parts come back joined by dots, cat.dbo.Orders, and the fake logs the
             // same joined text, so one comparison covers the order of all three arguments.
             SWCharString text = u"stale";
             const DbResult r = c.dll.buildFullyQualifiedTableName(c.connection, u"cat", u"dbo",
                                                                   u"Orders", text, err);
             EXPECT_EQ(ok(run) ? u"cat.dbo.Orders" : u"", text);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"cat.dbo.Orders", lastCall(c, "DbBuildFullyQualifiedTableName").text);
             }
             return r;
         }},
        {"canAttachToRowset", "DbCanAttachToRowset", nullptr, nullptr, true, true, ZxFake_Answer,
         [=](C& c, E err, Run run) {
             VARIANT info;
             VariantInit(&info);
             V_VT(&info) = VT_BSTR;
             // The variant owns this string. VariantClear frees it right after the call, whichever
             // way the run went, and the log check needs only the type.
             V_BSTR(&info) = SysAllocString(u"rowset");
             uint32_t score = 99;
             const DbResult r = c.dll.canAttachToRowset(&info, &score, err);
             VariantClear(&info);
             // 42 is the answer that addSuccessRule scripts. The preset 99 must not survive a
             // failure, so a caller that ignores the result sees a score of 0.
             EXPECT_EQ(ok(run) ? 42u : 0u, score);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(uint32_t(VT_BSTR), lastCall(c, "DbCanAttachToRowset").arg1);
             }
             return r;
         }},
        {"canOpenDataFile", "DbCanOpenDataFile", nullptr, nullptr, true, true, ZxFake_Answer,
         [=](C& c, E err, Run run) {
             uint32_t score = 99;
             const DbResult r = c.dll.canOpenDataFile(u"/data/x.fake", u"/data", &score, err);
             EXPECT_EQ(ok(run) ? 42u : 0u, score);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"/data/x.fake", lastCall(c, "DbCanOpenDataFile").text);
             }
             return r;
         }},
        {"cancelLogon", "DbCancelLogon", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run) { return c.dll.cancelLogon(nullptr, err); }},
        {"cancelQuery", "DbCancelQuery", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r = c.dll.cancelQuery(c.rowset, 0, err);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(handleOf(c.rowset), lastCall(c, "DbCancelQuery").handle);
             }
             return r;
         }},
        {"checkValidAlias", "DbCheckValidAlias", nullptr, "DbFreeString", false, false, ZxFake_Text,
         [=](C& c, E err, Run run) {
             SWCharString alias = u"stale";
             const DbResult r = c.dll.checkValidAlias(c.connection, &c.orders, alias, err);
             EXPECT_EQ(ok(run) ? u"scripted text" : u"", alias);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"Orders 1", lastCall(c, "DbCheckValidAlias").text);
             }
             return r;
         }},
        {"closeRowset", "DbCloseRowset", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r = c.dll.closeRowset(c.spareRowset, err);
             // The handle is given up only when the driver has closed it. After a failed or
             // missing call the rowset is still open, and the destructor has to close it.
             if (ok(run))
                 c.spareRowset = nullptr;
             return r;
         }},
        {"convertValueToString", "DbConvertValueToString", nullptr, "DbFreeString", false, true, 0,
         [=](C& c, E err, Run run) {
             DbValue value;
             InitDbValue(&value, QEStringValue);
             // The value points at a literal that contains a quote. On success the text comes back
             // in quotes with the inner one doubled, so it's becomes 'it''s'.
             SetDbValueBuffer(&value, QEStringValue, const_cast<DbChar*>(u"it's"), true);
             SWCharString text = u"stale";
             const DbResult r = c.dll.convertValueToString(c.connection, &value, QEStringValue, 0,
                                                           true, text, err);
             ClearDbValue(&value);
             EXPECT_EQ(ok(run) ? u"'it''s'" : u"", text);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(1u, lastCall(c, "DbConvertValueToString").arg2);
             }
             return r;
         }},
        {"executeQuery", "DbExecuteQueryEx", "DbExecuteQuery", nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             DbClientBinding binding;
             // The wrapper takes an array of pointers and a count, here 1. The log shows that
             // count as arg2 for the preferred form.
             DbClientBinding* bindings[] = {&binding};
             DbRowsetHandle opened = nullptr;
             const DbResult r =
                 c.dll.executeQuery(c.connection, QueryType_CommandText, nullptr, nullptr,
                                    u"dbo.Orders", 0, 1, bindings, &opened, nullptr, err);
             EXPECT_EQ(ok(run), opened != nullptr);
             if (fakeHere(c, run)) {
                 const auto call = lastCallTo(c, "DbExecuteQueryEx", "DbExecuteQuery");
                 EXPECT_EQ(handleOf(c.connection), call.handle);
                 EXPECT_EQ(u"dbo.Orders", call.text);
                 // The older form never receives the client bindings.
                 EXPECT_EQ(std::string(call.entryPoint) == "DbExecuteQueryEx" ? 1u : 0u, call.arg2);
             }
             // The query opened a further rowset on the shared connection; it is closed here so
             // that rowsets do not pile up over the runs.
             if (opened)
                 c.dll.closeRowset(opened, nullptr);
             return r;
         }},
        {"fetchChildTables", "DbFetchChildTableAndFieldList", nullptr, nullptr, true, true,
         ZxFake_Result,
         [=](C& c, E err, Run) {
             DbRecordList<DbTableInfo> tables = staleList<DbTableInfo>();
             // One stale inner list, so that the check for an empty outer list means something.
             // Both outputs are expected empty even on success, because the scripted rule sets
             // only the result.
             std::vector<DbRecordList<DbFieldInfo>> fields(1);
             const DbResult r =
                 c.dll.fetchChildTables(c.connection, &c.orders, tables, fields, err);
             EXPECT_TRUE(tables.empty());
             EXPECT_TRUE(fields.empty());
             return r;
         }},
        {"fetchDatabaseType", "DbFetchDatabaseType", nullptr, "DbFreeString", true, true, 0,
         [=](C& c, E err, Run run) {
             SWCharString text = u"stale";
             const DbResult r = c.dll.fetchDatabaseType(text, err);
             EXPECT_EQ(ok(run) ? u"Fake" : u"", text);
             return r;
         }},
        {"fetchLogonUIInfo", "DbFetchLogonUIInfo2", "DbFetchLogonUIInfo", "DbFreeLogonInfo", true,
         true, 0,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbLogonInfo> out = CopyDbRecord<DbLogonInfo>(nullptr);
             const DbResult r = c.dll.fetchLogonUIInfo(c.connection, &c.logon, u"", out, err);
             EXPECT_EQ(ok(run), out != nullptr);
             if (out) {
                 EXPECT_EQ(40u, out->size);
                 EXPECT_NE(nullptr, out->logonProperties);
             }
             if (fakeHere(c, run)) {
                 EXPECT_EQ(handleOf(c.connection),
                           lastCallTo(c, "DbFetchLogonUIInfo2", "DbFetchLogonUIInfo").handle);
             }
             return r;
         }},
        {"fetchRowsetFields", "DbFetchRowsetFields", nullptr, "DbFreeFieldList", true, true, 0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbFieldInfo> fields = staleList<DbFieldInfo>();
             const DbResult r = c.dll.fetchRowsetFields(c.rowset, fields, err);
             EXPECT_EQ(ok(run) ? 4u : 0u, fields.size());
             // Guards the access to index 2 when the count is wrong, since the expectation above
             // does not stop the case. Index 2 is the third column, Note.
             if (fields.size() == 4) {
                 EXPECT_EQ(u"Note", SWCharString(fields[2]->fieldName));
                 EXPECT_EQ(uint32_t(QEMemoValue), fields[2]->valueType);
                 EXPECT_EQ(nullptr, fields[2]->table);
             }
             return r;
         }},
        {"fetchServerName", "DbFetchServerName", nullptr, "DbFreeString", true, true, 0,
         [=](C& c, E err, Run run) {
             SWCharString text = u"stale";
             const DbResult r = c.dll.fetchServerName(c.connection, text, err);
             EXPECT_EQ(ok(run) ? u"FakeServer" : u"", text);
             return r;
         }},
        {"fetchTableFields", "DbFetchTableFields", nullptr, "DbFreeFieldList", true, true, 0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbFieldInfo> fields = staleList<DbFieldInfo>();
             const DbResult r =
                 c.dll.fetchTableFields(c.connection, &c.orders, 0, nullptr, nullptr, fields, err);
             EXPECT_EQ(ok(run) ? 4u : 0u, fields.size());
             for (const auto& field : fields) {
                 // The fields refer to the caller's own table record, not to a copy, so that
                 // record has to live as long as the list. Fields of a rowset have a null table
                 // instead.
                 EXPECT_EQ(&c.orders, field->table);
             }
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"dbo.Orders", lastCall(c, "DbFetchTableFields").text);
             }
             return r;
         }},
        {"fetchTableIndexes", "DbFetchTableIndexes", nullptr, nullptr, true, true, ZxFake_Result,
         [=](C& c, E err, Run) {
             DbRecordList<DbIndexInfo> indexes = staleList<DbIndexInfo>();
             const DbResult r = c.dll.fetchTableIndexes(c.connection, &c.orders, indexes, err);
             EXPECT_TRUE(indexes.empty());
             return r;
         }},
        {"fetchTableInfo", "DbFetchTableInfoEx", "DbFetchTableInfo", "DbFreeTableInfo", true, true,
         0,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbTableInfo> table = CopyDbRecord<DbTableInfo>(nullptr);
             DbTableInfoOptions options;
             // A value other than 0, so the log can tell the two forms apart: 4 for the preferred
             // form, 0 for the older one, which does not get the options.
             options.optionWord = 4;
             const DbResult r =
                 c.dll.fetchTableInfo(c.connection, u"dbo.Orders", &options, table, err);
             EXPECT_EQ(ok(run), table != nullptr);
             if (table) {
                 EXPECT_EQ(136u, table->size);
                 EXPECT_EQ(u"Orders", SWCharString(table->tableName));
             }
             if (fakeHere(c, run)) {
                 const auto call = lastCallTo(c, "DbFetchTableInfoEx", "DbFetchTableInfo");
                 EXPECT_EQ(u"dbo.Orders", call.text);
                 // The preferred form receives a new record carrying the caller's options.
                 EXPECT_EQ(std::string(call.entryPoint) == "DbFetchTableInfoEx" ? 4u : 0u,
                           call.arg1);
             }
             return r;
         }},
        {"fetchTableList", "DbFetchTableList", nullptr, "DbFreeTableList", true, true, 0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbTableInfo> tables = staleList<DbTableInfo>();
             DbTableListOptions views;
             // Leaves out base tables. Of the two scripted tables Orders is one and goes, so the
             // view Empty is the single entry left.
             views.includeBaseTables = 0;
             const DbResult r = c.dll.fetchTableList(c.connection, &views, nullptr, 1, tables, err);
             // Two tables came back: the engine keeps those that pass the options.
             EXPECT_EQ(ok(run) ? 1u : 0u, tables.size());
             if (!tables.empty()) {
                 EXPECT_EQ(u"Empty", SWCharString(tables[0]->tableName));
             }
             if (fakeHere(c, run)) {
                 EXPECT_EQ(1u, lastCall(c, "DbFetchTableList").arg1);
             }
             return r;
         }},
        {"fetchTableListForQualifiers", "DbFetchTableList", nullptr, "DbFreeTableList", true, true,
         0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbTableInfo> tables = staleList<DbTableInfo>();
             const DbResult r = c.dll.fetchTableListForQualifiers(c.connection, nullptr,
                                                                  {u"cat", u"dbo"}, 0, tables, err);
             // With null options nothing is filtered, so both scripted tables stay, where
             // fetchTableList keeps one.
             EXPECT_EQ(ok(run) ? 2u : 0u, tables.size());
             return r;
         }},
        {"fetchTableParameters", "DbFetchTableParameters", nullptr, "DbFreeParametersList", true,
         true, 0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbParameter> parameters = staleList<DbParameter>();
             const DbResult r =
                 c.dll.fetchTableParameters(c.connection, &c.orders, parameters, err);
             EXPECT_EQ(ok(run) ? 1u : 0u, parameters.size());
             if (!parameters.empty()) {
                 EXPECT_EQ(u"Region", SWCharString(parameters[0]->parameterName));
             }
             return r;
         }},
        {"fetchTableQualifiers", "DbFetchTableQualifiers", nullptr, nullptr, true, true,
         ZxFake_Result,
         [=](C& c, E err, Run run) {
             DbRecordList<DbTableQualifier> qualifiers = staleList<DbTableQualifier>();
             // The parent lives on the stack and borrows a literal as its name, so it is for
             // passing in only and must not be released as a driver's record.
             DbTableQualifier parent;
             InitDbTableQualifier(&parent);
             parent.qualifierName = const_cast<DbChar*>(u"cat");
             const DbResult r =
                 c.dll.fetchTableQualifiers(c.connection, nullptr, &parent, qualifiers, err);
             EXPECT_TRUE(qualifiers.empty());
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"cat", lastCall(c, "DbFetchTableQualifiers").text);
             }
             return r;
         }},
        {"fetchTableQualifiersForNames", "DbFetchTableQualifiers", nullptr, nullptr, true, true,
         ZxFake_Result,
         [=](C& c, E err, Run run) {
             DbRecordList<DbTableQualifier> qualifiers = staleList<DbTableQualifier>();
             const DbResult r = c.dll.fetchTableQualifiersForNames(
                 c.connection, nullptr, {u"cat", u"dbo", u"sales"}, qualifiers, err);
             EXPECT_TRUE(qualifiers.empty());
             // The last qualifier of the chain is the parent.
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"sales", lastCall(c, "DbFetchTableQualifiers").text);
             }
             return r;
         }},
        {"freeBlob", "DbFreeBlob", nullptr, nullptr, false, false, 0,
         [=](C& c, E, Run) {
             // With the fake, the blob is one that the driver made. Without it, a real global
             // memory block is allocated, because the wrapper then releases the handle as global
             // memory itself.
             HGLOBAL blob = c.driver ? c.takeBlob() : GlobalAlloc(GMEM_MOVEABLE, 4);
             const DbResult r = c.dll.freeBlob(&blob);
             // The handle is cleared in all three runs, so the caller cannot release it again
             // after a failure.
             EXPECT_EQ(nullptr, blob);
             return r;
         },
         // Without DbFreeBlob the blob is released as global memory.
         DbErr_NoError},
        {"freeBookmark", "DbFreeBookmark", nullptr, nullptr, false, false, 0,
         [=](C& c, E, Run run) {
             const DbResult r = c.dll.freeBookmark(c.spareBookmark);
             if (ok(run))
                 c.spareBookmark = nullptr;
             return r;
         }},
        {"freeFieldBinding", "DbFreeFieldBinding", nullptr, nullptr, false, false, 0,
         [=](C& c, E, Run run) {
             const DbResult r = c.dll.freeFieldBinding(c.spareBinding);
             if (ok(run))
                 c.spareBinding = nullptr;
             return r;
         }},
        {"freeFieldValue", "DbFreeFieldValue", nullptr, nullptr, false, false, 0,
         [=](C& c, E, Run) {
             int32_t stale = 0;
             // Without the fake there is no driver buffer to give back, and the local variable
             // only supplies a non-null pointer for a call that finds no entry point.
             void* value = c.driver ? c.takeDriverBuffer() : &stale;
             return c.dll.freeFieldValue(value);
         }},
        {"getBookmark", "DbGetBookmark", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             // The context's address stands in as a stale, non-null bookmark. A failed run must
             // replace it with null; otherwise the branch below would hand it to freeBookmark.
             DbBookmark bookmark = &c;
             const DbResult r = c.dll.getBookmark(c.rowset, &bookmark, err);
             EXPECT_EQ(ok(run), bookmark != nullptr);
             if (bookmark)
                 c.dll.freeBookmark(bookmark);
             return r;
         }},
        {"getConnectionParameters", "DbGetConnectionParameters", nullptr, "DbFreeParametersList",
         true, true, 0,
         [=](C& c, E err, Run run) {
             DbRecordList<DbParameter> parameters = staleList<DbParameter>();
             DbConnectionParameterOptions options{sizeof(DbConnectionParameterOptions), 0};
             const DbResult r =
                 c.dll.getConnectionParameters(c.connection, &options, parameters, err);
             EXPECT_EQ(ok(run) ? 1u : 0u, parameters.size());
             if (!parameters.empty()) {
                 EXPECT_EQ(u"Timeout", SWCharString(parameters[0]->parameterName));
             }
             return r;
         }},
        {"getForeignKeyInfo", "DbGetForeignKeyInfo", nullptr, nullptr, true, true, ZxFake_Result,
         [=](C& c, E err, Run) {
             DbRecordList<DbForeignKeyInfo> keys = staleList<DbForeignKeyInfo>();
             const DbResult r =
                 c.dll.getForeignKeyInfo(c.connection, &c.orders, nullptr, keys, err);
             EXPECT_TRUE(keys.empty());
             return r;
         }},
        {"getInfo", "DbGetInfo", nullptr, nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             // Scripts the answer first, so item 21 yields 5. The output is checked only after a
             // success; a failed run makes no demand on it.
             if (c.driver)
                 c.driver->setInfo(21, 5);
             uint32_t value = 99;
             const DbResult r = c.dll.getInfo(c.connection, 21, &value, err);
             if (ok(run)) {
                 EXPECT_EQ(5u, value);
             }
             if (fakeHere(c, run)) {
                 EXPECT_EQ(handleOf(c.connection), lastCall(c, "DbGetInfo").handle);
                 EXPECT_EQ(21u, lastCall(c, "DbGetInfo").arg1);
             }
             return r;
         }},
        {"getNRecords", "DbGetNRecords", nullptr, nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             int32_t count = 99;
             const DbResult r = c.dll.getNRecords(c.rowset, 3, &count, err);
             // Orders has two records. On failure the count must be 0 and not the preset 99, which
             // a caller could take for a real number.
             EXPECT_EQ(ok(run) ? 2 : 0, count);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(3u, lastCall(c, "DbGetNRecords").arg1);
             }
             return r;
         }},
        {"getNativeConnectionPtr", "DbGetNativeConnectionPtr", nullptr, nullptr, false, true,
         ZxFake_Result,
         [=](C& c, E err, Run) {
             // Not a real interface, only a non-null preset, so nothing may be called through it.
             // It must be null afterwards even on success, as the rule sets a result and no
             // connection object.
             IUnknown* native = reinterpret_cast<IUnknown*>(&c);
             const DbResult r = c.dll.getNativeConnectionPtr(c.connection, &native, err);
             EXPECT_EQ(nullptr, native);
             return r;
         }},
        {"getServerFunctionInfo", "DbGetServerFunctionInfo", nullptr, "DbFreeServerFunctionInfo",
         false, true, ZxFake_Result,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbServerFunctionList> info = CopyDbRecord<DbServerFunctionList>(nullptr);
             const DbResult r = c.dll.getServerFunctionInfo(c.connection, 3, info, err);
             EXPECT_EQ(ok(run), info != nullptr);
             if (info) {
                 EXPECT_EQ(16u, info->size);
             }
             if (fakeHere(c, run)) {
                 EXPECT_EQ(3u, lastCall(c, "DbGetServerFunctionInfo").arg1);
             }
             return r;
         }},
        {"handleUIPropertyRequest", "DbHandleUIPropertyRequest", nullptr,
         "DbFreePropertyCollection", false, true, ZxFake_Answer,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbPropertyCollection> out = CopyDbRecord<DbPropertyCollection>(nullptr);
             const DbResult r = c.dll.handleUIPropertyRequest(c.connection, 6, &c.properties, u"",
                                                              u"context", out, err);
             EXPECT_EQ(ok(run), out != nullptr);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(6u, lastCall(c, "DbHandleUIPropertyRequest").arg1);
             }
             return r;
         }},
        {"logoffServer", "DbLogoffServer", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r = c.dll.logoffServer(c.spareConnection, err);
             // Only a completed logoff clears the handle; otherwise the connection is still open
             // and the destructor logs it off.
             if (ok(run))
                 c.spareConnection = nullptr;
             return r;
         }},
        {"logonServer", "DbLogonServer2", "DbLogonServer", nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbLogonInfo> updated = CopyDbRecord<DbLogonInfo>(nullptr);
             DbConnectionHandle connection = nullptr;
             const DbResult r =
                 c.dll.logonServer(&c.logon, updated, nullptr, u"", &connection, err);
             // No updated logon record is expected even on success, so the preset one must be
             // gone. The new connection alone shows that the logon worked.
             EXPECT_EQ(nullptr, updated.get());
             EXPECT_EQ(ok(run), connection != nullptr);
             if (fakeHere(c, run)) {
                 const auto call = lastCallTo(c, "DbLogonServer2", "DbLogonServer");
                 // Only the preferred form has its arg1 checked; for a call of the older form the
                 // case makes no demand on that argument.
                 if (std::string(call.entryPoint) == "DbLogonServer2") {
                     EXPECT_EQ(1033u, call.arg1);
                 }
             }
             if (connection)
                 c.dll.logoffServer(connection, nullptr);
             return r;
         }},
        {"matchLogonInfo", "DbMatchLogonInfo", nullptr, nullptr, true, false, 0,
         [=](C& c, E err, Run run) {
             bool match = false;
             DbMatchLogonOptions options{sizeof(DbMatchLogonOptions), 1, {0, 0}};
             const DbResult r =
                 c.dll.matchLogonInfo(&c.logon, &c.logon, u"", u"", &options, &match, err);
             EXPECT_EQ(ok(run), match);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(1u, lastCall(c, "DbMatchLogonInfo").arg1);
             }
             return r;
         }},
        {"notifyEvent", "DbNotifyEvent", nullptr, nullptr, false, true, ZxFake_Answer,
         [=](C& c, E err, Run run) {
             uint16_t refresh = 0;
             const DbResult r =
                 c.dll.notifyEvent(c.connection, 0, 1031, uint64_t(uintptr_t(&refresh)), err);
             EXPECT_EQ(ok(run) ? 42 : 0, refresh);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(1031u, lastCall(c, "DbNotifyEvent").arg2);
             }
             return r;
         }},
        {"parseExpressionOnServer", "DbParseExpressionOnServer", nullptr, nullptr, true, true,
         ZxFake_Result,
         [=](C& c, E err, Run run) {
             DbFieldInfo field;
             InitDbFieldInfo(&field);
             // The field is input and output at once: the driver reads the expression from it and
             // the wrapper fills in the size, 8 on success and still 0 otherwise.
             field.expressionText = const_cast<DbChar*>(u"Id * 2");
             DbTableInfo* tables[] = {&c.orders};
             const DbResult r = c.dll.parseExpressionOnServer(c.connection, &field, 1, tables, err);
             // Takes the borrowed literal out of the record once the driver has read it, so the
             // record no longer points at text it does not own.
             field.expressionText = nullptr;
             EXPECT_EQ(ok(run) ? 8u : 0u, field.fieldSize);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(u"Id * 2", lastCall(c, "DbParseExpressionOnServer").text);
             }
             return r;
         }},
        {"readFieldValue", "DbReadFieldValue", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             int32_t value = 0;
             void* buffer = &value;
             bool isNull = false;
             // 9 is a stale value that has to become 0 in each of the runs, success included.
             uint32_t type = 0, flags = 9;
             const DbResult r =
                 c.dll.readFieldValue(c.rowset, c.idBinding, QEInt32sValue, 4, &buffer,
                                      sizeof value, &isNull, &type, &flags, err);
             // A failed read reports the value as null and its type as unknown, so a caller that
             // skips the result check does not take the untouched buffer for data. A good read
             // gives 1, the Id of the first record.
             EXPECT_EQ(!ok(run), isNull);
             EXPECT_EQ(ok(run) ? uint32_t(QEInt32sValue) : uint32_t(QEUnknownValue), type);
             EXPECT_EQ(0u, flags);
             EXPECT_EQ(ok(run) ? 1 : 0, value);
             return r;
         }},
        {"readRecord", "DbReadRecord", nullptr, nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r = c.dll.readRecord(c.rowset, DbRead_First, nullptr, nullptr, err);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(uint32_t(DbRead_First), lastCall(c, "DbReadRecord").arg1);
             }
             return r;
         }},
        {"readRecordEx", "DbReadRecordEx", nullptr, nullptr, true, true, 0,
         [=](C& c, E err, Run) {
             const DbFieldBinding bindings[] = {c.idBinding};
             // These arrays run in parallel: entry i of each belongs to binding i, and the count
             // of 1 passed below must match their length. The case checks only the returned
             // result, not what the arrays receive.
             const uint32_t types[] = {QEInt32sValue}, sizes[] = {4};
             uint16_t nulls[] = {0};
             uint32_t outTypes[] = {QEUnknownValue}, flags[] = {2};
             return c.dll.readRecordEx(c.rowset, DbRead_First, nullptr, nullptr, 1, bindings, types,
                                       sizes, nulls, outTypes, flags, err);
         }},
        {"readVariantColumnValue", "DbReadVariantColumnValue", nullptr, nullptr, false, true, 0,
         [=](C& c, E err, Run run) {
             VARIANT value;
             // Has to come before the call: VariantClear runs after a failure as well and needs a
             // valid variant even if the driver wrote nothing.
             VariantInit(&value);
             const DbResult r =
                 c.dll.readVariantColumnValue(c.rowset, c.idBinding, QEInt32sValue, 4, &value, err);
             if (ok(run)) {
                 EXPECT_EQ(VT_I4, V_VT(&value));
                 EXPECT_EQ(1, V_I4(&value));
             }
             VariantClear(&value);
             return r;
         }},
        {"setConnectionParameterValues", "DbSetConnectionParameterValues", nullptr, nullptr, true,
         true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r =
                 c.dll.setConnectionParameterValues(c.connection, 0, nullptr, nullptr, err);
             if (fakeHere(c, run)) {
                 EXPECT_EQ(handleOf(c.connection),
                           lastCall(c, "DbSetConnectionParameterValues").handle);
             }
             return r;
         }},
        {"updateFilter", "DbUpdateFilter", nullptr, nullptr, true, true, 0,
         [=](C& c, E err, Run run) {
             const DbResult r = c.dll.updateFilter(c.rowset, nullptr, err);
             // Back on the first record for the cases after this one.
             if (ok(run))
                 c.dll.readRecord(c.rowset, DbRead_First, nullptr, nullptr, nullptr);
             return r;
         }},
        {"updateLogonInfo", "DbUpdateLogonInfo", nullptr, "DbFreeLogonInfo", true, true,
         ZxFake_Result,
         [=](C& c, E err, Run run) {
             DbRecordPtr<DbLogonInfo> out = CopyDbRecord<DbLogonInfo>(nullptr);
             const DbResult r = c.dll.updateLogonInfo(c.connection, &c.logon, out, u"", err);
             EXPECT_EQ(ok(run), out != nullptr);
             return r;
         }},
    };
}

// Makes an optional entry point of the fake succeed, or answer 42 or a text, as the case needs.
inline void addSuccessRule(FakeDriver& driver, const WrapperCase& test) {
    // Entry points with 0 here succeed without help, and a rule would only get in the way of their
    // normal path.
    if (!test.successActions)
        return;
    // Covers the preferred entry point only. That is enough for this table, as the cases with an
    // older form all have 0 for successActions and do not get this far.
    ZxFakeRule rule = FakeDriver::rule(test.entryPoint);
    rule.actions = test.successActions;
    // Result, answer and text are filled in for each rule, and the actions decide which of them
    // the fake uses. The cases compare against 42 and this text, so a change here has to be made
    // there too.
    rule.result = DbErr_NoError;
    rule.answer = 42;
    rule.text = u"scripted text";
    EXPECT_TRUE(driver.addRule(rule));
}

} // namespace dbdlltest

#endif
