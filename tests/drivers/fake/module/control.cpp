// The control functions of fakedriver_control.h.
#include "fakedriver_control.h"

#include "fakestate.h"
#include "threadid.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace zxfake;

namespace {

// The caller keeps the returned lock in a local, which holds the state until the end of its scope.
// The mutex is not recursive, so a function holding it must not call another one here that locks.
std::unique_lock<std::mutex> lockState() {
    return std::unique_lock<std::mutex>(FakeState::instance().mutex);
}

// Checks ready under the state lock, at once and after each wakeup, and gives up the lock while it
// sleeps so that driver calls can move on. Gives 1 as soon as ready holds and 0 if it still fails
// at the timeout; a timeout of 0 amounts to a single check.
template <class Ready>
int32_t waitFor(uint32_t timeoutMs, Ready&& ready) {
    FakeState& state = FakeState::instance();
    auto lock = lockState();
    return state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready) ? 1 : 0;
}

} // namespace

ZXFAKE_API void ZxFakeReset(void) {
    auto lock = lockState();
    FakeState::instance().reset();
}

// An unknown entry point name is refused before the state is touched, so a mistyped rule gives -1
// instead of never matching.
ZXFAKE_API int32_t ZxFakeAddRule(const ZxFakeRule* rule) {
    EntryPoint entryPoint{};
    if (!rule || !rule->entryPoint || !findEntryPoint(rule->entryPoint, entryPoint))
        return -1;
    ScriptRule copy(entryPoint, *rule);
    auto lock = lockState();
    FakeState::instance().rules.push_back(std::move(copy));
    return 0;
}

ZXFAKE_API int32_t ZxFakeAddTable(const ZxFakeTable* table) {
    if (!table || !table->name)
        return -1;
    auto copy = std::make_shared<const FakeTable>(*table);
    auto lock = lockState();
    FakeState::instance().tables.push_back(std::move(copy));
    return 0;
}

namespace {

// Folds only A to Z, so u"Main.T" and u"main.t" share one entry while other letters must match
// exactly.
std::u16string childKey(std::u16string_view name) {
    std::u16string key(name);
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    return key;
}

} // namespace

// Swaps the first table of that name in place, so its position in the list stays. The qualifiers
// in the argument are ignored: those of the held table carry over. Whoever still shares the old
// table keeps it unchanged.
ZXFAKE_API int32_t ZxFakeReplaceTable(const ZxFakeTable* table) {
    if (!table || !table->name)
        return -1;
    auto copy = std::make_shared<FakeTable>(*table);
    auto lock = lockState();
    for (auto& held : FakeState::instance().tables) {
        if (held->isNamed(copy->qualifiedName)) {
            copy->qualifiers = held->qualifiers;
            copy->qualifierDescriptions = held->qualifierDescriptions;
            held = std::move(copy);
            return 0;
        }
    }
    return -1;
}

// Drops only the list's reference to the first match; a holder of the shared pointer can go on
// using the table.
ZXFAKE_API int32_t ZxFakeRemoveTable(const DbChar* qualifiedName) {
    if (!qualifiedName)
        return -1;
    auto lock = lockState();
    auto& tables = FakeState::instance().tables;
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if ((*it)->isNamed(qualifiedName)) {
            tables.erase(it);
            return 0;
        }
    }
    return -1;
}

// Replaces the whole list for that name. A null children pointer or a count of 0 stores an empty
// list, which is not the same as having no entry. Children without a name are skipped, so three
// with one nameless store two.
ZXFAKE_API void ZxFakeSetChildTables(const DbChar* qualifiedName, uint32_t count,
                                     const ZxFakeTable* children) {
    if (!qualifiedName)
        return;
    std::vector<std::shared_ptr<const FakeTable>> copies;
    for (uint32_t i = 0; children && i < count; ++i) {
        if (children[i].name)
            copies.push_back(std::make_shared<const FakeTable>(children[i]));
    }
    auto lock = lockState();
    FakeState::instance().childTables[childKey(qualifiedName)] = std::move(copies);
}

ZXFAKE_API int32_t ZxFakeAddQualifier(const ZxFakeQualifier* qualifier) {
    if (!qualifier || !qualifier->name)
        return -1;
    FakeQualifier copy(*qualifier);
    auto lock = lockState();
    FakeState::instance().qualifiers.push_back(std::move(copy));
    return 0;
}

ZXFAKE_API int32_t ZxFakeSetTableQualifiers(const DbChar* qualifiedName, uint32_t nQualifiers,
                                            const DbChar* const* qualifiers,
                                            const DbChar* const* descriptions) {
    if (!qualifiedName)
        return -1;
    auto lock = lockState();
    FakeState& state = FakeState::instance();
    for (auto& table : state.tables) {
        if (!table->isNamed(qualifiedName))
            continue;
        // Rowsets may share the table: the scripted one is replaced by a changed copy.
        auto changed = std::make_shared<FakeTable>(*table);
        changed->qualifiers.clear();
        changed->qualifierDescriptions.clear();
        for (uint32_t i = 0; qualifiers && i < nQualifiers; ++i) {
            // A null name or description becomes an empty text, which keeps both lists equally
            // long and matched by index.
            changed->qualifiers.emplace_back(qualifiers[i] ? qualifiers[i] : u"");
            const DbChar* description = descriptions ? descriptions[i] : nullptr;
            changed->qualifierDescriptions.emplace_back(description ? description : u"");
        }
        table = std::move(changed);
        return 0;
    }
    return -1;
}

ZXFAKE_API void ZxFakeSetThreadSafety(int32_t isThreadSafe, uint16_t canMakeThreadSafe) {
    auto lock = lockState();
    FakeState& state = FakeState::instance();
    state.isThreadSafe = isThreadSafe;
    state.canMakeThreadSafe = canMakeThreadSafe;
}

ZXFAKE_API void ZxFakeSetInfo(uint32_t infoId, uint32_t value) {
    auto lock = lockState();
    FakeState::instance().info[infoId] = value;
}

// Replaces the earlier list as a whole; a count of 0 or a null pointer clears it.
ZXFAKE_API void ZxFakeSetConnectionParameters(uint32_t count, const ZxFakeParameter* parameters) {
    std::vector<FakeParameter> copies;
    for (uint32_t i = 0; parameters && i < count; ++i)
        copies.emplace_back(parameters[i]);
    auto lock = lockState();
    FakeState::instance().connectionParameters = std::move(copies);
}

// A second value for the same index overwrites the first, and a null value leaves the earlier one
// in place.
ZXFAKE_API void ZxFakeSetOutputValue(uint32_t index, const ZxFakeValue* value) {
    if (!value)
        return;
    FakeCell cell(*value);
    auto lock = lockState();
    FakeState::instance().outputValues[index] = std::move(cell);
}

ZXFAKE_API uint32_t ZxFakeRelease(const char* entryPointName) {
    EntryPoint entryPoint{};
    // A null name selects blocked calls of every entry point, whereas an unknown name releases
    // nothing.
    if (entryPointName && !findEntryPoint(entryPointName, entryPoint))
        return 0;
    auto lock = lockState();
    return FakeState::instance().releaseBlocked(
        [&](const BlockedCall& call) { return !entryPointName || call.entryPoint == entryPoint; },
        false);
}

ZXFAKE_API int32_t ZxFakeWaitBlocked(const char* entryPointName, uint32_t count,
                                     uint32_t timeoutMs) {
    EntryPoint entryPoint{};
    // An unknown name fails at once instead of using up the timeout.
    if (entryPointName && !findEntryPoint(entryPointName, entryPoint))
        return 0;
    const EntryPoint* which = entryPointName ? &entryPoint : nullptr;
    // Waits for at least count calls, so more of them also succeed. The pointer to the local
    // entryPoint stays good because waitFor() returns before this function does.
    return waitFor(timeoutMs, [&] { return FakeState::instance().blockedCount(which) >= count; });
}

// Counts the whole log, including calls made before this wait began, so count is a total and not a
// number of new calls.
ZXFAKE_API int32_t ZxFakeWaitCalls(uint32_t count, uint32_t timeoutMs) {
    return waitFor(timeoutMs, [&] { return FakeState::instance().calls.size() >= count; });
}

ZXFAKE_API uint32_t ZxFakeCallCount(void) {
    auto lock = lockState();
    return uint32_t(FakeState::instance().calls.size());
}

ZXFAKE_API int32_t ZxFakeGetCall(uint32_t index, ZxFakeCall* call) {
    auto lock = lockState();
    const auto& calls = FakeState::instance().calls;
    if (!call || index >= calls.size())
        return -1;
    *call = calls[index].info;
    return 0;
}

// Returns the full length without the terminator, even when the copy is cut short. For a text of 6
// units and a capacity of 4 it writes 3 units and a zero, and returns 6. Call it with a null
// buffer to learn the length, then pass that plus one. An index past the end returns 0, as an
// empty text does, but leaves the buffer untouched.
ZXFAKE_API uint32_t ZxFakeGetCallText(uint32_t index, DbChar* buffer, uint32_t capacity) {
    auto lock = lockState();
    const auto& calls = FakeState::instance().calls;
    if (index >= calls.size())
        return 0;
    const std::u16string& text = calls[index].text;
    if (buffer && capacity) {
        const size_t units = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), units * sizeof(DbChar));
        buffer[units] = 0;
    }
    return uint32_t(text.size());
}

ZXFAKE_API void ZxFakeGetStats(ZxFakeStats* stats) {
    if (!stats)
        return;
    auto lock = lockState();
    // Filled under one lock, so the counts belong to the same moment.
    FakeState::instance().fillStats(*stats);
}

ZXFAKE_API uint32_t ZxFakeViolationCount(void) {
    auto lock = lockState();
    return uint32_t(FakeState::instance().violationTexts.size());
}

// Follows the length and truncation rules of ZxFakeGetCallText, but counts bytes. With a capacity
// of 1 it writes just the terminating zero.
ZXFAKE_API uint32_t ZxFakeGetViolation(uint32_t index, char* buffer, uint32_t capacity) {
    auto lock = lockState();
    const auto& texts = FakeState::instance().violationTexts;
    if (index >= texts.size())
        return 0;
    const std::string& text = texts[index];
    if (buffer && capacity) {
        const size_t bytes = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), bytes);
        buffer[bytes] = 0;
    }
    return uint32_t(text.size());
}

// Answers for the calling thread, so a test must call it on the worker whose id it wants to
// compare with the log.
ZXFAKE_API uint32_t ZxFakeCurrentThreadId(void) {
    return currentThreadId();
}
