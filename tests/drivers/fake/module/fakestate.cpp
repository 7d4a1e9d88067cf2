/*
 * Keeps the script, call log, violations, handles and memory records that the entry points share.
 * A call finds its rule and resolves its handles here, misuse is counted as a violation, and
 * fillStats turns the counters and live handles into one summary. Apart from instance, the methods
 * take no lock, so the caller must hold the mutex. Handles are stamped with the generation they
 * were made in, and reset raises that number instead of deleting them, so old handles stay
 * recognisable but drop out of the open counts.
 */
#include "fakestate.h"

#include "win/globalmem.h"

namespace zxfake {

namespace {

constexpr size_t kMaxViolationTexts = 1000;

// Indexed by Violation, so the order must follow the enum; the assert below catches a missing tag
// but not two swapped ones.
const char* const kViolationTags[] = {"CONCURRENT_CALL", "SECOND_THREAD",  "NEVER_CALLED",
                                      "RECORD_SIZE",     "UNKNOWN_HANDLE", "PER_THREAD",
                                      "DOUBLE_FREE",     "FOREIGN_FREE",   "WRONG_FREE"};
static_assert(std::size(kViolationTags) == size_t(Violation::Count));

std::string hex(const void* pointer) {
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    return text;
}

} // namespace

FakeState& FakeState::instance() {
    // Never destroyed: engine threads may still call in while the process ends.
    static FakeState* state = new FakeState;
    return *state;
}

void FakeState::violation(Violation kind, std::string text) {
    ++violationCounts[size_t(kind)];
    // The texts stop at the limit while the count above goes on, so the counts give the true
    // total.
    if (violationTexts.size() < kMaxViolationTexts)
        violationTexts.push_back(std::string(kViolationTags[size_t(kind)]) + " " + text);
}

const ScriptRule* FakeState::findRule(EntryPoint entryPoint, uint32_t callNumber) const {
    // Rules are tried in their stored order and the first that covers the call wins, so a narrow
    // rule must stand before a broad one.
    for (const ScriptRule& rule : rules) {
        if (rule.covers(entryPoint, callNumber))
            return &rule;
    }
    return nullptr;
}

std::shared_ptr<const FakeTable> FakeState::findTable(std::u16string_view qualifiedName) const {
    for (const auto& table : tables) {
        if (table->isNamed(qualifiedName))
            return table;
    }
    return nullptr;
}

FakeConnection* FakeState::newConnection() {
    auto connection = std::make_unique<FakeConnection>();
    connection->generation = generation;
    FakeConnection* handle = connection.get();
    // The map is keyed by the object's own address, so an incoming handle can be looked up without
    // being dereferenced.
    connections.emplace(handle, std::move(connection));
    return handle;
}

FakeRowset* FakeState::newRowset(FakeConnection* connection,
                                 std::shared_ptr<const FakeTable> table) {
    auto rowset = std::make_unique<FakeRowset>();
    rowset->generation = generation;
    rowset->connection = connection;
    rowset->table = std::move(table);
    FakeRowset* handle = rowset.get();
    rowsets.emplace(handle, std::move(rowset));
    return handle;
}

FakeConnection* FakeState::connection(const void* handle, EntryPoint caller, bool allowPending) {
    auto it = connections.find(handle);
    if (it != connections.end()) {
        HandleState state = it->second->state;
        if (state == HandleState::Open || (allowPending && state == HandleState::Pending))
            return it->second.get();
    }
    // Unknown, null and closed handles end up here, as do pending ones unless allowed; "not open"
    // marks those that the module did make.
    violation(Violation::UnknownHandle, std::string(entryPointName(caller)) + " connection " +
                                            hex(handle) +
                                            (it == connections.end() ? "" : " (not open)"));
    return nullptr;
}

FakeRowset* FakeState::rowset(const void* handle, EntryPoint caller, bool allowPending) {
    auto it = rowsets.find(handle);
    if (it != rowsets.end()) {
        HandleState state = it->second->state;
        if (state == HandleState::Open || (allowPending && state == HandleState::Pending))
            return it->second.get();
    }
    violation(Violation::UnknownHandle, std::string(entryPointName(caller)) + " rowset " +
                                            hex(handle) +
                                            (it == rowsets.end() ? "" : " (not open)"));
    return nullptr;
}

void FakeState::checkSize(EntryPoint caller, const char* record, const void* recordPointer,
                          uint32_t expected) {
    if (!recordPointer)
        return;
    // The size is read from the first 32 bits, so a record passed here must begin with its size
    // field.
    uint32_t size = *static_cast<const uint32_t*>(recordPointer);
    if (size != expected)
        violation(Violation::RecordSize, std::string(entryPointName(caller)) + " " + record +
                                             " size " + std::to_string(size) + ", expected " +
                                             std::to_string(expected));
}

uint32_t FakeState::blockedCount(const EntryPoint* entryPoint) const {
    uint32_t count = 0;
    for (const BlockedCall* call : blocked) {
        // A released call stays in the list until its own thread wakes and removes it, so it must
        // not count as blocked.
        if (!call->released && (!entryPoint || call->entryPoint == *entryPoint))
            ++count;
    }
    return count;
}

void FakeState::fillStats(ZxFakeStats& stats) const {
    stats = ZxFakeStats{};
    // Calls beyond the log limit are included: 200000 logged and 5 dropped give 200005.
    stats.calls = uint32_t(calls.size()) + callsNotLogged;
    stats.callsNotLogged = callsNotLogged;
    stats.callsInside = inside;
    stats.maxCallsInside = maxInside;
    stats.blockedNow = blockedCount(nullptr);
    stats.concurrentCalls = violationCounts[size_t(Violation::ConcurrentCall)];
    stats.secondThreadCalls = violationCounts[size_t(Violation::SecondThread)];
    stats.neverCalledCalls = violationCounts[size_t(Violation::NeverCalled)];
    stats.badRecordSizes = violationCounts[size_t(Violation::RecordSize)];
    stats.unknownHandles = violationCounts[size_t(Violation::UnknownHandle)];
    stats.perThreadMismatches = violationCounts[size_t(Violation::PerThread)];
    stats.doubleFrees = violationCounts[size_t(Violation::DoubleFree)];
    stats.foreignFrees = violationCounts[size_t(Violation::ForeignFree)];
    stats.wrongFrees = violationCounts[size_t(Violation::WrongFree)];
    for (uint32_t count : violationCounts)
        stats.violations += count;
    stats.handedOut = memory.handedOut();
    stats.returned = memory.returned();
    memory.forEachRoot([&](const void* root, const AllocationTracker::Root& handedOut) {
        // Without DbFreeBlob the engine releases a blob itself.
        if (handedOut.kind == ZxFakeKind_Blob &&
            GlobalFlags(const_cast<void*>(root)) == GMEM_INVALID_HANDLE) {
            ++stats.blobsFreedByEngine;
            return;
        }
        ++stats.outstanding;
        ++stats.outstandingByKind[handedOut.kind];
    });
    stats.initializeCount = initializeCount;
    for (const auto& [handle, connection] : connections) {
        if (connection->generation == generation && connection->state == HandleState::Open)
            ++stats.openConnections;
    }
    for (const auto& [handle, rowset] : rowsets) {
        // Pending rowsets count as open here, whereas the loop above leaves pending connections
        // out.
        if (rowset->generation == generation && rowset->state != HandleState::Closed)
            ++stats.openRowsets;
    }
    stats.perThreadInits = uint32_t(perThreadInits.size());
}

void FakeState::reset() {
    rules.clear();
    callCounts.fill(0);
    tables.clear();
    qualifiers.clear();
    info.clear();
    connectionParameters.clear();
    childTables.clear();
    outputValues.clear();
    isThreadSafe = 0;
    canMakeThreadSafe = 0;
    calls.clear();
    callsNotLogged = 0;
    violationTexts.clear();
    violationCounts.fill(0);
    // Calls still inside will leave after the reset, so inside is kept and the maximum restarts
    // from it; 2 calls inside give a maximum of 2, not 0.
    maxInside = inside;
    firstThread = 0;
    // Blocked calls are released as cancelled, so they return DbErr_Aborted unless their rule
    // throws. They go on once the caller gives up the mutex.
    releaseBlocked([](const BlockedCall&) { return true; }, true);
    // The module keeps ownership of these buffers, so it releases them itself, ahead of the
    // tracker's own reset.
    for (void* buffer : keptBuffers)
        memory.release(buffer);
    keptBuffers.clear();
    memory.reset();
    // Calls still inside hold the old number, so record() gives them null and they cannot
    // overwrite entries of the new log.
    ++generation;
}

} // namespace zxfake
