// Module services, initialisation, capabilities and events.
#include "entrypointsupport.h"
#include "threadid.h"

using namespace zxfake;

namespace {

// InitPerThread and UninitPerThread: the per-thread count the engine must keep balanced.
int32_t perThread(EntryPoint entryPoint, bool init) {
    // These entry points have no error parameter, so the call gets null. They also return a plain
    // number, so what start returns is not used.
    FakeCall call(entryPoint, nullptr);
    call.start(0);
    const uint32_t thread = currentThreadId();
    int32_t answer = 1;
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        // The answer is 1 unless the call supplies another. The count below is kept the same way
        // whatever the answer is.
        answer = int32_t(call.answer(1));
        // Indexing the map adds a 0 for a thread not seen before. The erase at the end of the
        // block removes it again, so the map holds just the threads whose count is above 0.
        uint32_t& count = state.perThreadInits[thread];
        // A repeated init is reported yet still counted: two inits give a count of 2, and two
        // uninits are then needed to bring it back to 0.
        if (init && count > 0)
            state.violation(Violation::PerThread,
                            "InitPerThread again on thread " + std::to_string(thread));
        if (!init && count == 0)
            state.violation(Violation::PerThread, "UninitPerThread on thread " +
                                                      std::to_string(thread) +
                                                      " without InitPerThread");
        // The count is unsigned, so an uninit at 0 must not subtract, or the count would wrap to
        // 4294967295 and hide later mistakes.
        if (init)
            ++count;
        else if (count > 0)
            --count;
        // This must stay the last use of count, since erasing the entry leaves the reference
        // dangling.
        if (count == 0)
            state.perThreadInits.erase(thread);
    }
    call.finish(uint32_t(answer));
    return answer;
}

} // namespace

ZXDB_EXPORT int32_t IsThreadSafe(void) {
    FakeCall call(EntryPoint::IsThreadSafe, nullptr);
    call.start(0);
    int32_t answer = 0;
    {
        auto lock = call.lock();
        // The thread-safety setting of the state is the default, and the call may replace it. The
        // casts only carry the signed number through the unsigned answer and back.
        answer = int32_t(call.answer(uint32_t(call.state().isThreadSafe)));
    }
    call.finish(uint32_t(answer));
    return answer;
}

ZXDB_EXPORT int32_t InitPerThread(void) {
    return perThread(EntryPoint::InitPerThread, true);
}

ZXDB_EXPORT int32_t UninitPerThread(void) {
    return perThread(EntryPoint::UninitPerThread, false);
}

ZXDB_EXPORT DbResult DbCanMakeThreadSafeConnection(const DbLogonInfo* logon,
                                                   const DbChar* currentDirectory,
                                                   const DbChar* language,
                                                   uint16_t* outThreadSafe) {
    (void)currentDirectory;
    (void)language;
    FakeCall call(EntryPoint::DbCanMakeThreadSafeConnection, nullptr, {.text = logonText(logon)});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbLogonInfo", logon, sizeof(DbLogonInfo));
        // The value is written on success only; a null outThreadSafe is accepted and simply gets
        // nothing.
        if (result == DbErr_NoError && outThreadSafe)
            *outThreadSafe = uint16_t(call.answer(state.canMakeThreadSafe));
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbInitialize(const DbInitInfo* info, const DbChar* processLanguage,
                                  DbErrorInfo** err) {
    (void)processLanguage;
    // A null info gives zeros and an empty text. Otherwise the text holds the search path and the
    // temporary path on two lines.
    FakeCall call(EntryPoint::DbInitialize, err,
                  {.arg1 = info ? info->threadSafeMode : 0u,
                   .arg2 = info ? info->runtimeLocation : 0u,
                   .text = info ? textOf(info->searchPath) + u'\n' + textOf(info->tempPath)
                                : u""});
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        state.checkSize(call.entryPoint(), "DbInitInfo", info, sizeof(DbInitInfo));
        // Only successful calls count, so a failed DbInitialize needs no DbTerminate to balance
        // it.
        if (result == DbErr_NoError)
            ++state.initializeCount;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbTerminate(const DbChar* language, DbErrorInfo** err) {
    (void)language;
    FakeCall call(EntryPoint::DbTerminate, err);
    DbResult result = call.start(DbErr_NoError);
    {
        auto lock = call.lock();
        FakeState& state = call.state();
        // The count goes down whatever result the call has, and it never drops below 0. One
        // initialise followed by two terminates gives 1, 0 and then a violation, while the result
        // of the second terminate stays what start returned.
        if (state.initializeCount <= 0)
            state.violation(Violation::PerThread, "DbTerminate without DbInitialize");
        else
            --state.initializeCount;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbGetInfo(DbConnectionHandle connection, uint32_t infoId, uint32_t* outValue,
                               DbErrorInfo** err) {
    FakeCall call(EntryPoint::DbGetInfo, err, {.handle = connection, .arg1 = infoId});
    DbResult result = call.start(DbErr_NoError);
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        FakeState& state = call.state();
        // The order of the tests below decides the result. A null connection is allowed, but a
        // given one must be known, and outValue must not be null. An answer set for the call then
        // beats the table, and an id found in neither gives DbErr_NotImplemented.
        auto known = state.info.find(infoId);
        // A connection whose logon is still pending may be asked as well.
        if (connection && !state.connection(connection, call.entryPoint(), true))
            result = DbErr_InvalidArgument;
        else if (!outValue)
            result = DbErr_InvalidArgument;
        else if (call.has(ZxFake_Answer))
            *outValue = call.answer(0);
        else if (known != state.info.end())
            *outValue = known->second;
        else
            result = DbErr_NotImplemented;
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbFetchDatabaseType(const DbChar* language, DbChar** outText,
                                         DbErrorInfo** err) {
    (void)language;
    FakeCall call(EntryPoint::DbFetchDatabaseType, err);
    DbResult result = call.start(DbErr_NoError);
    // No connection is involved, so success depends on start alone.
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        answerText(call, u"Fake", outText);
    }
    return call.finish(result);
}

ZXDB_EXPORT DbResult DbNotifyEvent(DbConnectionHandle connection, uint32_t eventCode, uint64_t arg1,
                                   uint64_t arg2, DbErrorInfo** err) {
    // arg2 of the record is the caller's arg1 cut to 32 bits: 0x100000002 is recorded as 2.
    FakeCall call(EntryPoint::DbNotifyEvent, err,
                  {.handle = connection, .arg1 = eventCode, .arg2 = uint32_t(arg1)});
    DbResult result = call.start(DbErr_NoError);
    // A connection that is not found does not fail the call, as the lookup's return value is not
    // used. For codes 0 and 1 a nonzero arg2 must be the address of a writable 16-bit value, which
    // gets 0 unless the call sets another answer.
    if (result == DbErr_NoError) {
        auto lock = call.lock();
        if (connection)
            call.state().connection(connection, call.entryPoint());
        // Codes 0 and 1 (locale changes) carry the address of the refresh flag.
        if ((eventCode == 0 || eventCode == 1) && arg2)
            *reinterpret_cast<uint16_t*>(uintptr_t(arg2)) = uint16_t(call.answer(0));
    }
    return call.finish(result);
}

ZXDB_EXPORT void DbForceInitialize(void) {
    FakeCall call(EntryPoint::DbForceInitialize, nullptr);
    // The function returns nothing, so the result of start is dropped.
    call.start(DbErr_NoError);
}
