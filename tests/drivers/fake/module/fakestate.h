// The module's whole state: the script, the call log, the counters, the handles and the memory
// handed out, behind one lock. One instance per loaded module file (each build and each copy
// under another name has its own).
#ifndef ZXDB_FAKE_FAKESTATE_H
#define ZXDB_FAKE_FAKESTATE_H

#include "allocationtracker.h"
#include "entrypoint.h"
#include "fakecell.h"
#include "fakeconnection.h"
#include "fakerowset.h"
#include "faketable.h"
#include "scriptrule.h"

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zxfake {

enum class Violation {
    ConcurrentCall,
    SecondThread,
    NeverCalled,
    RecordSize,
    UnknownHandle,
    PerThread,
    DoubleFree,
    ForeignFree,
    WrongFree,
    Count
};

struct CallRecord {
    ZxFakeCall info{};
    std::u16string text;
};

// A call waiting in a block of the script; lives on the blocked call's stack.
struct BlockedCall {
    EntryPoint entryPoint;
    const void* cancelHandle; // the rowset or connection whose cancellation releases it
    bool untilCancel;
    bool released = false;
    bool cancelled = false;
};

class FakeState {
public:
    static FakeState& instance();

    FakeState(const FakeState&) = delete;
    FakeState& operator=(const FakeState&) = delete;

    std::mutex mutex;
    std::condition_variable changed; // a call blocked, was released, or was logged

    // The script.
    std::vector<ScriptRule> rules;
    std::array<uint32_t, kEntryPointSlots> callCounts{};
    std::vector<std::shared_ptr<const FakeTable>> tables;
    std::vector<FakeQualifier> qualifiers;
    std::map<uint32_t, uint32_t> info;
    std::vector<FakeParameter> connectionParameters;
    // Child tables by the lower-cased qualified name of their parent.
    std::map<std::u16string, std::vector<std::shared_ptr<const FakeTable>>> childTables;
    std::map<uint32_t, FakeCell> outputValues;
    int32_t isThreadSafe = 0;
    uint16_t canMakeThreadSafe = 0;

    // What was observed. The log keeps the first kMaxLoggedCalls calls after a reset.
    static constexpr size_t kMaxLoggedCalls = 200000;
    std::vector<CallRecord> calls;
    uint32_t callsNotLogged = 0;
    std::vector<std::string> violationTexts;
    std::array<uint32_t, size_t(Violation::Count)> violationCounts{};
    uint32_t inside = 0;
    uint32_t maxInside = 0;
    uint32_t checkedInside = 0; // calls inside that the thread checks cover
    uint32_t firstThread = 0;   // of the first call the thread checks cover; 0: none yet
    std::vector<BlockedCall*> blocked;
    AllocationTracker memory;
    std::vector<void*> keptBuffers; // value buffers handed over as staying the driver's

    // Module state that a reset leaves alone, like the handles below.
    std::map<uint32_t, uint32_t> perThreadInits; // thread id -> InitPerThread calls not undone
    int32_t initializeCount = 0;                 // DbInitialize minus DbTerminate

    // Handles, kept for the life of the process.
    uint32_t generation = 0;
    std::unordered_map<const void*, std::unique_ptr<FakeConnection>> connections;
    std::unordered_map<const void*, std::unique_ptr<FakeRowset>> rowsets;

    // All of these expect the lock to be held.
    bool threadChecksOn() const { return isThreadSafe == 0 && canMakeThreadSafe == 0; }
    void violation(Violation kind, std::string text);
    const ScriptRule* findRule(EntryPoint entryPoint, uint32_t callNumber) const;
    std::shared_ptr<const FakeTable> findTable(std::u16string_view qualifiedName) const;
    FakeConnection* newConnection();
    FakeRowset* newRowset(FakeConnection* connection, std::shared_ptr<const FakeTable> table);
    // The connection or rowset of a handle that the call may use; flags others and returns
    // null. A pending handle is accepted only when allowPending.
    FakeConnection* connection(const void* handle, EntryPoint caller, bool allowPending = false);
    FakeRowset* rowset(const void* handle, EntryPoint caller, bool allowPending = false);
    // Flags a record of the engine whose size is not the one the engine builds.
    void checkSize(EntryPoint caller, const char* record, const void* recordPointer,
                   uint32_t expected);
    // Marks the matching blocked calls released; returns how many.
    template <class Match>
    uint32_t releaseBlocked(Match&& match, bool cancelled) {
        uint32_t count = 0;
        for (BlockedCall* call : blocked) {
            if (!call->released && match(*call)) {
                call->released = true;
                call->cancelled = cancelled;
                ++count;
            }
        }
        if (count)
            changed.notify_all();
        return count;
    }
    uint32_t blockedCount(const EntryPoint* entryPoint) const;
    void fillStats(ZxFakeStats& stats) const;
    void reset();

private:
    FakeState() = default;
};

} // namespace zxfake

#endif
