// The raising path: the error collection it builds, the thread's error information, the
// session's most recent error and the log line, for each way in.
#include "configkeys.h"
#include "enginemodule.h"
#include "qeerrorraise.h"
#include "qesession.h"

#include "atl/comptr.h"
#include "iqeerrors.h"
#include "recordinglogger.h"
#include "registryvalues.h"
#include "win/errorinfo.h"
#include "win/oleauto.h"
#include "win/utf.h"
#include "zxdb_shared/zxdb_dbapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using NQLib500::SWCharString;
using Record = zxtest::RecordingLogger::Record;

// Raises errors in each supported way and checks where they arrive: the returned HRESULT, the
// thread's error information, the session's error collection and the log. The fixture creates a
// session and then empties the thread's slot and the log, so that a test sees only what it caused.
// Reading the thread's slot empties it, so takeThreadError serves both to check and to reset. The
// session's collection survives being read and stays until another failure replaces it, which lets
// tests show that a call raised nothing.
constexpr HRESULT kChangeRefused = HRESULT(0x80049006u);
// The unfilled text of message 126, expected as it stands when the argument is empty.
const std::u16string kText126 =
    u"This object or one with the name '%1' already exists in the collection.";

// Takes over the BSTR and frees it. A null BSTR and an empty one both give an empty string, so the
// comparisons do not tell them apart.
std::u16string textOf(BSTR text) {
    std::u16string result = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

// One entry of an error collection as its getters give it.
struct Entry {
    HRESULT code = S_OK;
    std::u16string message;
    // Starts at -1 because the tests expect 0 or a driver's number: a getter that writes nothing
    // is noticed.
    LONG native = -1;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entriesOf(IQEErrors* errors) {
    std::vector<Entry> entries;
    // If the count cannot be read, the loop does not run and the list stays empty.
    LONG count = -1;
    EXPECT_EQ(S_OK, errors->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IQEError> error;
        EXPECT_EQ(S_OK, errors->get_Item(i, &error));
        Entry entry;
        BSTR message = nullptr;
        EXPECT_EQ(S_OK, error->get_ErrorCode(&entry.code));
        EXPECT_EQ(S_OK, error->get_ErrorMessage(&message));
        EXPECT_EQ(S_OK, error->get_NativeError(&entry.native));
        entry.message = textOf(message);
        entries.push_back(entry);
    }
    return entries;
}

// The thread's error information, taken (the slot is empty afterwards); null when none.
CComPtr<IErrorInfo> takeThreadError() {
    CComPtr<IErrorInfo> info;
    // An empty slot gives S_FALSE, which is a success code, so the result is compared with S_OK
    // itself.
    if (GetErrorInfo(0, &info) != S_OK)
        return nullptr;
    return info;
}

std::u16string descriptionOf(IErrorInfo* info) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, info->GetDescription(&text));
    return textOf(text);
}

// A driver error record on the C heap, as the driver layer hands chains over.
DbErrorInfo* driverError(uint32_t code, const char16_t* message, uint32_t native,
                         DbErrorInfo* next = nullptr) {
    // Comes from malloc because chains are released with free. The memory is uninitialized, so
    // InitDbErrorInfo runs first and the native error and the link are set after it.
    auto* record = static_cast<DbErrorInfo*>(std::malloc(sizeof(DbErrorInfo)));
    InitDbErrorInfo(record, code, message);
    record->nativeError = native;
    record->next = next;
    return record;
}

class RaiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logger_.loaded());
        zxtest::setRegistryText(HKEY_LOCAL_MACHINE, kReportsKey, kCommonFilesValue,
                                zx::toUtf16(zxtest::RecordingLogger::folder()));
        ASSERT_TRUE(module_.attached());
        ASSERT_EQ(S_OK, CQESession::CreateInstance(&session_));
        // A plain pointer without a reference of its own, valid only while session_ holds the
        // session.
        owner_ = static_cast<CQESession*>(session_.p);
        takeThreadError();
        logger_.take();
    }
    // The slot belongs to the thread, not to the test. Emptying it here keeps an error from
    // reaching the next test and lets go of its objects before the fixture's members are
    // destroyed.
    void TearDown() override { takeThreadError(); }

    // The text lines logged since the last call.
    std::vector<Record> loggedTexts() {
        // Taking the records empties the logger, so two calls never return the same line; records
        // of other kinds are dropped.
        std::vector<Record> texts;
        for (Record& r : logger_.take())
            if (r.kind == RecordingLoggerText)
                texts.push_back(std::move(r));
        return texts;
    }

    // Members are destroyed in reverse order: the session goes first, then the engine module, and
    // the logger last.
    zxtest::RecordingLogger logger_;
    zxtest::EngineModule module_;
    CComPtr<IQESession2> session_;
    CQESession* owner_ = nullptr;
};

TEST_F(RaiseTest, AFailureReachesTheThreadTheSessionAndTheLog) {
    EXPECT_EQ(kChangeRefused,
              SetQEError("QEConnection", 42, kChangeRefused, 126, owner_, SWCharString(u"abc")));

    const std::u16string message =
        u"This object or one with the name 'abc' already exists in the collection.";
    CComPtr<IErrorInfo> info = takeThreadError();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(message, descriptionOf(info));
    CComPtr<IQEErrors> errors;
    // The error information and the collection are reached from the same object, so a client can
    // get from the description to the single entries.
    ASSERT_EQ(S_OK, info->QueryInterface(IID_IQEErrors, reinterpret_cast<void**>(&errors)));
    EXPECT_EQ(errors.p, owner_->getErrors().p) << "the session keeps the same collection";
    EXPECT_EQ((std::vector<Entry>{{kChangeRefused, message, 0}}), entriesOf(errors));

    const std::vector<Record> lines = loggedTexts();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(1, lines[0].level);
    EXPECT_EQ("qecommon", lines[0].sourceFile);
    // The record's own source is the place that logs, qecommon 117. The site given by the caller,
    // QEConnection 42, appears only in the text.
    EXPECT_EQ(117, lines[0].line);
    EXPECT_EQ("This object or one with the name 'abc' already exists in the collection. "
              "File Name: \"QEConnection\". Line: 42",
              lines[0].text);
}

TEST_F(RaiseTest, ASuccessRaisesNothing) {
    // A real failure first, so that the session has a collection whose address can be compared
    // after the successes.
    ASSERT_EQ(kChangeRefused, SetQEError("QEConnection", 1, kChangeRefused, 122, owner_));
    const CComPtr<IQEErrors> kept = owner_->getErrors();
    takeThreadError();
    logger_.take();

    EXPECT_EQ(S_OK, SetQEError("QEConnection", 2, S_OK, 122, owner_));
    // A success code is returned as it came, S_FALSE included, and is not turned into S_OK.
    EXPECT_EQ(S_FALSE, SetQEError("QEConnection", 3, S_FALSE, 122, owner_));
    EXPECT_EQ(S_FALSE, SetQEErrorMessage("QEConnection", 4, S_FALSE, u"text", owner_));
    EXPECT_EQ(nullptr, takeThreadError());
    EXPECT_TRUE(loggedTexts().empty());
    EXPECT_EQ(kept.p, owner_->getErrors().p) << "the slot keeps the last failure";
}

struct MessageCase {
    const char* what;
    uint32_t messageId;
    std::vector<std::u16string> arguments;
    std::u16string expected;
};

TEST_F(RaiseTest, TheMessageIsFilledFromItsArguments) {
    const MessageCase cases[] = {
        {"an empty argument keeps the placeholder", 126, {u""}, kText126},
        {"no message", 0, {u"ignored"}, u""},
        {"the Omnivar text", 1002, {u" - d"}, u"Invalid Zerlith Orbitane session:  - d"},
    };
    for (const MessageCase& c : cases) {
        const std::vector<SWCharString> arguments(c.arguments.begin(), c.arguments.end());
        // The row with the single empty argument goes through SetQEError, the others through the
        // form that takes a list, so both ways of passing arguments are used.
        const HRESULT hr =
            c.arguments.size() == 1 && c.arguments[0].empty()
                ? SetQEError("QETable", 9, E_FAIL, c.messageId, owner_, SWCharString())
                : SetQEErrorWithArgs("QETable", 9, E_FAIL, c.messageId, owner_, arguments);
        EXPECT_EQ(E_FAIL, hr) << c.what;
        CComPtr<IErrorInfo> info = takeThreadError();
        ASSERT_NE(nullptr, info) << c.what;
        EXPECT_EQ(c.expected, descriptionOf(info)) << c.what;
    }
    // The log is not taken inside the loop, so the lines of all three cases are here in order;
    // index 1 is the case without a message. Its text begins with the space that otherwise
    // separates message and site.
    const std::vector<Record> lines = loggedTexts();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(" File Name: \"QETable\". Line: 9", lines[1].text) << "no message: the site only";
}

TEST_F(RaiseTest, AMarkedFailureCarriesTheMarkAsNativeError) {
    SetQEError("QEOmnivarConnection", 1, E_FAIL, 0, owner_, SWCharString(), true);
    EXPECT_EQ((std::vector<Entry>{{E_FAIL, u"", 0x7FFFFFFF}}), entriesOf(owner_->getErrors()));
    // The same call without the mark gives 0 again: the mark belongs to one error and does not
    // stay with the session.
    SetQEError("QEOmnivarConnection", 2, E_FAIL, 0, owner_, SWCharString(), false);
    EXPECT_EQ((std::vector<Entry>{{E_FAIL, u"", 0}}), entriesOf(owner_->getErrors()));
}

TEST_F(RaiseTest, WithoutAnOwnerOnlyTheThreadHearsOfIt) {
    EXPECT_EQ(E_FAIL, SetQEError("QEConnection", 1, E_FAIL, 122, nullptr));
    CComPtr<IErrorInfo> info = takeThreadError();
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(descriptionOf(info).empty()) << "the default language serves the message";
    // The fixture's session exists but was not passed as the owner, so its slot stays empty.
    EXPECT_EQ(nullptr, owner_->getErrors().p);
}

TEST_F(RaiseTest, ADriverChainBecomesOneEntryPerRecordAndOutlivesItsSession) {
    // Built from the tail forward by the nested calls: 203 is the head and 9999 the last record.
    // Each record's code is mapped by itself: 203 to 0x80049001, 12 to E_INVALIDARG, and 9999 to
    // the general E_FAIL.
    DbErrorInfo* chain =
        driverError(203, u"logon refused", 1017,
                    driverError(12, u"bad argument", 7, driverError(9999, u"something else", 0)));
    EXPECT_EQ(HRESULT(0x80049001u), SetQEDbError("dbdllcommon", 5, owner_, 203, chain, true));
    EXPECT_TRUE(loggedTexts().empty()) << "the driver path logs nothing";

    CComPtr<IErrorInfo> info = takeThreadError();
    ASSERT_NE(nullptr, info);
    CComPtr<IQEErrors> errors;
    ASSERT_EQ(S_OK, info->QueryInterface(IID_IQEErrors, reinterpret_cast<void**>(&errors)));
    EXPECT_EQ(errors.p, owner_->getErrors().p);
    const std::vector<Entry> expected = {
        {HRESULT(0x80049001u), u"logon refused", 1017},
        {E_INVALIDARG, u"bad argument", 7},
        {E_FAIL, u"something else", 0},
    };
    EXPECT_EQ(expected, entriesOf(errors));
    // The collection's description is the message of its first entry.
    EXPECT_EQ(u"logon refused", descriptionOf(info));

    CComPtr<IQEError> first;
    ASSERT_EQ(S_OK, errors->get_Item(0, &first));
    CComPtr<IQESession> sessionOfError;
    EXPECT_EQ(S_OK, first->get_Session(&sessionOfError));
    EXPECT_EQ(static_cast<IQESession*>(owner_), sessionOfError.p);
    // This reference would keep the session alive past the release below.
    sessionOfError = nullptr;

    // The session goes; what the error objects answer stays, and nothing reaches the session.
    owner_ = nullptr;
    // Drops the last reference the test holds. The error objects must not hold one themselves, or
    // get_Session would still succeed below.
    session_ = nullptr;
    EXPECT_EQ(expected, entriesOf(errors));
    EXPECT_EQ(u"logon refused", descriptionOf(info));
    EXPECT_EQ(E_UNEXPECTED, first->get_Session(&sessionOfError));
    EXPECT_EQ(E_UNEXPECTED, errors->get_Session(&sessionOfError));
    EXPECT_EQ(nullptr, sessionOfError.p);
}

TEST_F(RaiseTest, ADriverResultWithoutAChainGivesOneEmptyEntry) {
    // Without a chain the entry is made from the result code alone: 13 gives E_NOTIMPL, with no
    // message and a native error of 0.
    EXPECT_EQ(E_NOTIMPL, SetQEDbError("dbdllcommon", 5, owner_, 13, nullptr, true));
    EXPECT_EQ((std::vector<Entry>{{E_NOTIMPL, u"", 0}}), entriesOf(owner_->getErrors()));
    CComPtr<IErrorInfo> info = takeThreadError();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(u"", descriptionOf(info));
}

TEST_F(RaiseTest, DriverSuccessRaisesNothingButStillFreesTheChain) {
    // The leak check of the sanitizer build tells whether the chain was freed.
    EXPECT_EQ(S_OK, SetQEDbError("dbdllcommon", 5, owner_, 0,
                                 driverError(0, u"a", 0, driverError(0, u"b", 0)), true));
    EXPECT_EQ(nullptr, takeThreadError());
    EXPECT_EQ(nullptr, owner_->getErrors().p);

    // Here the result is a failure and the chain is not handed over, so the record is still
    // readable after the call.
    DbErrorInfo* kept = driverError(10, u"kept", 0);
    EXPECT_EQ(E_OUTOFMEMORY, SetQEDbError("dbdllcommon", 5, owner_, 10, kept, false));
    EXPECT_EQ(10u, kept->errorCode) << "without freeChain the caller keeps its chain";
    FreeDbErrorInfo(kept);
    // The record itself came from malloc in driverError and is freed separately from what
    // FreeDbErrorInfo releases.
    std::free(kept);
}

// The thread's current error information, as a failed call into another object leaves it.
void setThreadError(const char16_t* description) {
    // The description can only be set through ICreateErrorInfo, while the thread's slot takes an
    // IErrorInfo, so the same object is asked for its other interface.
    CComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(&create));
    ASSERT_EQ(S_OK, create->SetDescription(description));
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)));
    ASSERT_EQ(S_OK, SetErrorInfo(0, info));
}

struct ComCallCase {
    const char* what;
    uint32_t failed;
    const char16_t* currentDescription; // null: no current error information
    uint32_t raised;
    std::u16string message;
};

TEST_F(RaiseTest, AFailedSemanticViewCallIsMappedWithItsDescription) {
    const ComCallCase cases[] = {
        {"a listed code", 0x80047003u, u"no session", 0x80049302u,
         u"Invalid Zerlith Orbitane session:  - no session"},
        {"a code the map does not list", 0x8004703Au, u"odd", 0x8004703Au, u" - odd"},
        {"no current error information", 0x8004703Au, nullptr, 0x8004703Au, u""},
    };
    for (const ComCallCase& c : cases) {
        // A null description needs no reset: the previous round has already taken the thread's
        // error information.
        if (c.currentDescription)
            setThreadError(c.currentDescription);
        // For the listed code, 0x80047003 becomes 0x80049302, and the description is put after " -
        // " into that error's message. An unlisted code is returned unchanged with " - odd" as its
        // whole message, and without a description the message is empty.
        EXPECT_EQ(HRESULT(c.raised),
                  SetQEErrorFromComCall(owner_, HRESULT(c.failed), "QEOmnivarConnection", 3))
            << c.what;
        CComPtr<IErrorInfo> info = takeThreadError();
        ASSERT_NE(nullptr, info) << c.what;
        EXPECT_EQ(c.message, descriptionOf(info)) << c.what;
        EXPECT_EQ((std::vector<Entry>{{HRESULT(c.raised), c.message, 0}}),
                  entriesOf(owner_->getErrors()))
            << c.what;
    }
}

TEST_F(RaiseTest, AnExceptionIsRaisedOnlyWithAMessage) {
    ASSERT_EQ(E_FAIL, SetQEError("QEConnection", 1, E_FAIL, 122, owner_));
    const CComPtr<IQEErrors> kept = owner_->getErrors();
    takeThreadError();
    logger_.take();

    // Message number 0 means that there is nothing to raise: the code is still returned, but the
    // text is ignored and both slots stay as they were.
    EXPECT_EQ(E_ABORT, SetQEErrorFromException(QEException(E_ABORT, 0, u"ignored"), owner_));
    EXPECT_EQ(kept.p, owner_->getErrors().p);
    EXPECT_EQ(nullptr, takeThreadError());

    const QEException thrown(kChangeRefused, 126, u"row");
    // The copy is what gets raised below, so its arguments must outlast the copying for "row" to
    // appear in the message.
    const QEException copy = thrown;
    ASSERT_EQ(1u, copy.args.size()) << "a copy carries the arguments";
    EXPECT_EQ(u"row", copy.args[0].str());
    EXPECT_TRUE(QEException(E_FAIL, 126, u"").args.empty()) << "an empty argument is not kept";

    EXPECT_EQ(kChangeRefused, SetQEErrorFromException(copy, owner_));
    const std::u16string message =
        u"This object or one with the name 'row' already exists in the collection.";
    EXPECT_EQ((std::vector<Entry>{{kChangeRefused, message, 0}}), entriesOf(owner_->getErrors()));
    const std::vector<Record> lines = loggedTexts();
    ASSERT_EQ(1u, lines.size());
    // The exception is built without a call site, so the line names the place in qecommon that
    // raises it.
    EXPECT_EQ("This object or one with the name 'row' already exists in the collection. "
              "File Name: \"qecommon\". Line: 70",
              lines[0].text);
}

} // namespace
