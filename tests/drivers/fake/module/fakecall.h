// One call of an entry point, from entry to return: it counts the call inside the module, runs
// the thread checks, logs it, finds the script's rule for it and carries out the rule's delay,
// block and exception. Every entry point starts with one:
//     FakeCall call(EntryPoint::DbGetInfo, err, {connection, nullptr, infoId});
//     DbResult result = call.start(DbErr_NoError);
//     if (result == DbErr_NoError) { ...normal work under call.lock()... }
//     return call.finish(result);
#ifndef ZXDB_FAKE_FAKECALL_H
#define ZXDB_FAKE_FAKECALL_H

#include "fakestate.h"

#include <mutex>
#include <optional>
#include <string>

namespace zxfake {

struct CallArgs {
    const void* handle = nullptr;
    const void* handle2 = nullptr;
    uint32_t arg1 = 0;
    uint32_t arg2 = 0;
    uint32_t options = 0;
    std::u16string text = {};
    // The rowset or connection whose cancellation releases a block until cancel.
    const void* cancelHandle = nullptr;
    // The logon record given, whose binary data and value are logged.
    const DbLogonInfo* logon = nullptr;
};

class FakeCall {
public:
    FakeCall(EntryPoint entryPoint, DbErrorInfo** err, CallArgs args = {});
    ~FakeCall();
    FakeCall(const FakeCall&) = delete;
    FakeCall& operator=(const FakeCall&) = delete;

    // Runs the rule's delay, then its block, then its exception. Returns the code the call
    // goes on with: DbErr_Aborted when the block ended by cancellation, the rule's result when
    // it sets one, else `normal`.
    DbResult start(DbResult normal);
    // The result to return: logged, and given the rule's error chain when it is the rule's
    // failure.
    DbResult finish(DbResult result);

    FakeState& state() { return state_; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(state_.mutex); }

    bool has(uint32_t action) const { return rule_ && rule_->has(action); }
    uint32_t answer(uint32_t otherwise) const {
        return has(ZxFake_Answer) ? rule_->answer : otherwise;
    }
    // The rule's text, or null when it gives none.
    const std::u16string* text() const { return has(ZxFake_Text) ? &rule_->text : nullptr; }
    // The rule that gives the logon record to return; null when none does.
    const ScriptRule* updatedLogon() const {
        return has(ZxFake_UpdatedLogon) ? &*rule_ : nullptr;
    }
    // The size of the records to return: the rule's when it sets one, kept between the oldest
    // size readers accept and `current`.
    uint32_t recordSize(uint32_t current, uint32_t oldest) const;
    bool setsRecordSize() const { return rule_ && rule_->recordSize != 0; }
    // 0-based position of the null entry of a returned array; SIZE_MAX for none.
    size_t nullEntry() const { return rule_ && rule_->nullEntry ? rule_->nullEntry - 1 : SIZE_MAX; }
    uint32_t number() const { return number_; }
    EntryPoint entryPoint() const { return entryPoint_; }
    // Records a handle written by the call (under the lock).
    void setHandle2(const void* handle);

private:
    CallRecord* record(); // under the lock; null after a reset

    FakeState& state_;
    EntryPoint entryPoint_;
    DbErrorInfo** err_;
    const void* cancelHandle_;
    std::optional<ScriptRule> rule_;
    uint32_t number_ = 0;
    uint32_t generation_ = 0;
    size_t logIndex_ = 0;
    bool checked_ = false;
    bool finished_ = false;
    int uncaught_ = 0;
};

} // namespace zxfake

#endif
