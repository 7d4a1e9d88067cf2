/*
 * Resolves the fake driver's control functions by name once, at construction, and then reads its
 * log, counters and violations through the stored pointers. A failed lookup leaves a null pointer
 * and clears valid_, so callers must check valid() before using any wrapper. The list readers take
 * a count first and then copy entry by entry into containers the caller owns.
 */
#include "fakedriver.h"

#include <dlfcn.h>

// Each find call may clear valid_, which works because valid_ is declared before the pointers and
// so gets its initial true first; declared after them, it would overwrite a failure.
FakeDriver::FakeDriver(void* module)
    : reset_(find<decltype(reset_)>(module, "ZxFakeReset")),
      addRule_(find<decltype(addRule_)>(module, "ZxFakeAddRule")),
      addTable_(find<decltype(addTable_)>(module, "ZxFakeAddTable")),
      addQualifier_(find<decltype(addQualifier_)>(module, "ZxFakeAddQualifier")),
      setTableQualifiers_(find<decltype(setTableQualifiers_)>(module, "ZxFakeSetTableQualifiers")),
      setThreadSafety_(find<decltype(setThreadSafety_)>(module, "ZxFakeSetThreadSafety")),
      setInfo_(find<decltype(setInfo_)>(module, "ZxFakeSetInfo")),
      setConnectionParameters_(
          find<decltype(setConnectionParameters_)>(module, "ZxFakeSetConnectionParameters")),
      replaceTable_(find<decltype(replaceTable_)>(module, "ZxFakeReplaceTable")),
      removeTable_(find<decltype(removeTable_)>(module, "ZxFakeRemoveTable")),
      setChildTables_(find<decltype(setChildTables_)>(module, "ZxFakeSetChildTables")),
      setOutputValue_(find<decltype(setOutputValue_)>(module, "ZxFakeSetOutputValue")),
      release_(find<decltype(release_)>(module, "ZxFakeRelease")),
      waitBlocked_(find<decltype(waitBlocked_)>(module, "ZxFakeWaitBlocked")),
      waitCalls_(find<decltype(waitCalls_)>(module, "ZxFakeWaitCalls")),
      callCount_(find<decltype(callCount_)>(module, "ZxFakeCallCount")),
      getCall_(find<decltype(getCall_)>(module, "ZxFakeGetCall")),
      getCallText_(find<decltype(getCallText_)>(module, "ZxFakeGetCallText")),
      getStats_(find<decltype(getStats_)>(module, "ZxFakeGetStats")),
      violationCount_(find<decltype(violationCount_)>(module, "ZxFakeViolationCount")),
      getViolation_(find<decltype(getViolation_)>(module, "ZxFakeGetViolation")),
      currentThreadId_(find<decltype(currentThreadId_)>(module, "ZxFakeCurrentThreadId")) {}

template <class Function>
Function FakeDriver::find(void* module, const char* name) {
    // A null module skips dlsym, since a null handle can be a valid pseudo-handle there and search
    // beyond the intended module.
    void* address = module ? dlsym(module, name) : nullptr;
    if (!address)
        valid_ = false;
    return reinterpret_cast<Function>(address);
}

ZxFakeRule FakeDriver::rule(const char* entryPoint) {
    ZxFakeRule rule{};
    rule.entryPoint = entryPoint;
    return rule;
}

std::vector<FakeDriver::Call> FakeDriver::calls() const {
    std::vector<Call> calls;
    const uint32_t count = callCount_();
    for (uint32_t i = 0; i < count; ++i) {
        // getCall_ fills only the ZxFakeCall base; the text is fetched separately below.
        Call call{};
        if (getCall_(i, &call) != 0)
            break; // a reset from another thread shortened the log
        // The first call, with no buffer, only asks for the length. The second passes one more for
        // the terminator, which lands on the string's own: length 5 gives capacity 6.
        call.text.resize(getCallText_(i, nullptr, 0));
        getCallText_(i, call.text.data(), uint32_t(call.text.size() + 1));
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<FakeDriver::Call> FakeDriver::callsTo(std::string_view entryPoint) const {
    std::vector<Call> matching;
    // The temporary vector lives until the loop ends, so its entries can be moved out, keeping log
    // order.
    for (Call& call : calls()) {
        if (entryPoint == call.entryPoint)
            matching.push_back(std::move(call));
    }
    return matching;
}

ZxFakeStats FakeDriver::stats() const {
    ZxFakeStats stats{};
    getStats_(&stats);
    return stats;
}

std::vector<std::string> FakeDriver::violations() const {
    std::vector<std::string> texts;
    const uint32_t count = violationCount_();
    for (uint32_t i = 0; i < count; ++i) {
        // Same two-step read as in calls(): size first, then text plus terminator.
        std::string text(getViolation_(i, nullptr, 0), '\0');
        getViolation_(i, text.data(), uint32_t(text.size() + 1));
        texts.push_back(std::move(text));
    }
    return texts;
}
