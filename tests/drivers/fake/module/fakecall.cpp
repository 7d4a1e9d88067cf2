/*
 * Carries one entry point call through its life: the constructor counts and logs it and copies its
 * script rule, start acts the rule out, finish stores the result and any error chain, and the
 * destructor takes the call off the inside counts. The constructor, finish and the destructor lock
 * the state's mutex themselves, so a caller must not hold it around them, while record and
 * setHandle2 rely on the caller's lock. A generation number ties the call to its log entry,
 * because a reset may empty the log while the call is still inside.
 */
#include "fakecall.h"

#include "driverrecords.h"
#include "threadid.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

namespace zxfake {

namespace {

// What is logged of a logon record: its binary data and the object of its value.
void logLogon(ZxFakeCall& info, const DbLogonInfo* logon) {
    if (!logon || !ZXFAKE_COVERS(logon, canFreeBinaryData))
        return;
    info.logonBinaryLength = logon->binaryDataLength;
    info.logonBinaryOwned = logon->canFreeBinaryData;
    if (!ZXFAKE_COVERS(logon, value) || !logon->value)
        return;
    const DbValue& value = *logon->value;
    // The content of such a value points at the object pointer, hence the extra dereference; the
    // object itself is not touched.
    if (value.kind == DbValueKind_Scalar && value.valueType == QEInterfacePtrValue && value.content)
        info.logonObject = uint64_t(uintptr_t(*static_cast<void* const*>(value.content)));
}

} // namespace

FakeCall::FakeCall(EntryPoint entryPoint, DbErrorInfo** err, CallArgs args)
    : state_(FakeState::instance()), entryPoint_(entryPoint), err_(err),
      cancelHandle_(args.cancelHandle), uncaught_(std::uncaught_exceptions()) {
    const uint32_t thread = currentThreadId();
    std::lock_guard<std::mutex> guard(state_.mutex);
    number_ = ++state_.callCounts[uint32_t(entryPoint)];
    // The rule is copied, so a reset that clears the script during a delay or block cannot leave
    // this call with a dangling pointer.
    if (const ScriptRule* rule = state_.findRule(entryPoint, number_))
        rule_ = *rule;
    ++state_.inside;
    if (state_.inside > state_.maxInside)
        state_.maxInside = state_.inside;
    const char* name = entryPointName(entryPoint);
    if (state_.threadChecksOn() && !runsOnCallerThread(entryPoint)) {
        // Remembered so that the destructor lowers checkedInside exactly when it was raised here,
        // even if the script turns the checks on or off meanwhile.
        checked_ = true;
        if (state_.checkedInside > 0)
            state_.violation(Violation::ConcurrentCall, std::string(name) + " on thread " +
                                                            std::to_string(thread) + " while " +
                                                            std::to_string(state_.checkedInside) +
                                                            " other call(s) are inside");
        if (state_.firstThread == 0)
            state_.firstThread = thread;
        else if (thread != state_.firstThread)
            state_.violation(Violation::SecondThread,
                             std::string(name) + " on thread " + std::to_string(thread) +
                                 ", first caller " + std::to_string(state_.firstThread));
        ++state_.checkedInside;
    }
    generation_ = state_.generation;
    // A full log still counts the call. SIZE_MAX fails the range test in record(), so later
    // updates of this call are dropped.
    if (state_.calls.size() >= FakeState::kMaxLoggedCalls) {
        ++state_.callsNotLogged;
        logIndex_ = SIZE_MAX;
        return;
    }
    logIndex_ = state_.calls.size();
    CallRecord& call = state_.calls.emplace_back();
    call.info.sequence = uint32_t(logIndex_);
    call.info.entryPoint = name;
    call.info.number = number_;
    call.info.threadId = thread;
    call.info.handle = uint64_t(uintptr_t(args.handle));
    call.info.handle2 = uint64_t(uintptr_t(args.handle2));
    call.info.arg1 = args.arg1;
    call.info.arg2 = args.arg2;
    call.info.options = args.options;
    call.info.outcome = ZxFakeOutcome_Inside;
    logLogon(call.info, args.logon);
    call.text = std::move(args.text);
    state_.changed.notify_all();
}

FakeCall::~FakeCall() {
    std::lock_guard<std::mutex> guard(state_.mutex);
    --state_.inside;
    if (checked_)
        --state_.checkedInside;
    // A call that never reached finish is logged as thrown when more exceptions are in flight than
    // at construction: 0 then and 1 now means it threw, 1 and 1 means it returned.
    if (CallRecord* call = record(); call && !finished_)
        call->info.outcome = std::uncaught_exceptions() > uncaught_
                                 ? uint32_t(ZxFakeOutcome_Threw)
                                 : uint32_t(ZxFakeOutcome_Returned);
}

CallRecord* FakeCall::record() {
    if (generation_ != state_.generation || logIndex_ >= state_.calls.size())
        return nullptr;
    return &state_.calls[logIndex_];
}

DbResult FakeCall::start(DbResult normal) {
    if (!rule_)
        return normal;
    if (rule_->delayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule_->delayMs));
    bool cancelled = false;
    if (rule_->has(ZxFake_Block | ZxFake_BlockUntilCancel)) {
        BlockedCall blocked{entryPoint_, cancelHandle_, rule_->has(ZxFake_BlockUntilCancel)};
        std::unique_lock<std::mutex> guard(state_.mutex);
        state_.blocked.push_back(&blocked);
        state_.changed.notify_all();
        // Waiting gives up the mutex, so other calls can enter and release this one; testing the
        // flag guards against spurious wakeups.
        state_.changed.wait(guard, [&] { return blocked.released; });
        // The entry lives on this stack frame, so its pointer must leave the list before the
        // function ends.
        std::erase(state_.blocked, &blocked);
        cancelled = blocked.cancelled;
    }
    // The mutex is free by now, which matters because the destructor locks it while the exception
    // unwinds.
    if (rule_->has(ZxFake_Throw))
        throw std::runtime_error(std::string("scripted exception from ") +
                                 entryPointName(entryPoint_));
    if (cancelled)
        return DbErr_Aborted;
    return rule_->has(ZxFake_Result) ? rule_->result : normal;
}

DbResult FakeCall::finish(DbResult result) {
    std::lock_guard<std::mutex> guard(state_.mutex);
    finished_ = true;
    if (CallRecord* call = record()) {
        call->info.result = result;
        call->info.outcome = ZxFakeOutcome_Returned;
    }
    // The chain is attached when the returned code equals the rule's failure code, so a different
    // failure found by the entry point leaves err untouched here.
    if (err_ && rule_ && rule_->has(ZxFake_Result) && result == rule_->result &&
        result != DbErr_NoError && result != DbErr_StillRunning && !rule_->errors.empty()) {
        *err_ = DriverRecords(state_.memory).errorChain(rule_->errors);
        state_.memory.handOut(*err_, ZxFakeKind_ErrorInfo, entryPoint_);
    }
    return result;
}

uint32_t FakeCall::recordSize(uint32_t current, uint32_t oldest) const {
    // With current 40 and oldest 24, a rule size of 32 gives 32, 10 is raised to 24, and 0 or 50
    // gives 40.
    if (!rule_ || rule_->recordSize == 0 || rule_->recordSize > current)
        return current;
    return std::max(rule_->recordSize, oldest);
}

void FakeCall::setHandle2(const void* handle) {
    if (CallRecord* call = record())
        call->info.handle2 = uint64_t(uintptr_t(handle));
}

} // namespace zxfake
