// The session's connection list while two threads add connections at once and one of the two
// registrations fails: the failed one leaves the list, the other stays. A registration fails
// only when memory runs out; this program replaces operator new so that one allocation of one
// thread fails, at the moment the test chooses.
#include "enginemodule.h"
#include "qeconnection.h"
#include "qesession.h"

#include "atl/comptr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <new>
#include <semaphore>

namespace {

// The allocations of one thread: recorded by size, or one of them made to fail (after a call
// that runs just before the failure).
struct AllocationProbe {
    static constexpr int kMaxRecorded = 16;
    bool recording = false;
    int recorded = 0;
    std::size_t sizes[kMaxRecorded] = {};
    std::size_t failSize = 0; // 0: nothing fails
    void (*beforeFailure)(void*) = nullptr;
    void* context = nullptr;
};
thread_local AllocationProbe tProbe;

// Freed through a pointer: the compiler would otherwise take this operator delete's free() for
// a mismatch with the operator new its caller used.
void (*volatile releaseBlock)(void*) = std::free;

} // namespace

void* operator new(std::size_t n) {
    AllocationProbe& probe = tProbe;
    if (probe.recording && probe.recorded < AllocationProbe::kMaxRecorded)
        probe.sizes[probe.recorded++] = n;
    if (probe.failSize != 0 && n == probe.failSize) {
        probe.failSize = 0;
        if (probe.beforeFailure)
            probe.beforeFailure(probe.context);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(n ? n : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n) {
    return ::operator new(n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept {
    return ::operator new(n, tag);
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    releaseBlock(p);
}
void operator delete[](void* p) noexcept {
    releaseBlock(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    releaseBlock(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    releaseBlock(p);
}

namespace {

// A new connection of the session, not yet in its list, held by the pointer.
CComPtr<IQEConnection> unlistedConnection(CQESession* session, CQEConnection** object) {
    CQEConnection* made = nullptr;
    EXPECT_EQ(S_OK, CQEConnection::CreateInstance(&made, session));
    *object = made;
    return CComPtr<IQEConnection>(made);
}

struct Rendezvous {
    std::binary_semaphore firstListed{0};
    std::binary_semaphore secondAdded{0};
};

// Runs on the first thread inside its registration, after its connection joined the list and
// before the registration fails: the second thread adds its connection now.
void letTheSecondThreadAdd(void* context) {
    auto* rendezvous = static_cast<Rendezvous*>(context);
    rendezvous->firstListed.release();
    rendezvous->secondAdded.acquire();
}

TEST(QESessionConnections, AFailedRegistrationRemovesOnlyItsOwnConnection) {
    zxtest::EngineModule module;
    ASSERT_TRUE(module.attached());
    CComPtr<IQESession2> sessionFace;
    ASSERT_EQ(S_OK, CQESession::CreateInstance(&sessionFace));
    auto* session = static_cast<CQESession*>(sessionFace.p);

    Rendezvous rendezvous;
    CComPtr<IQEConnection> second;
    auto adding = std::async(std::launch::async, [&] {
        rendezvous.firstListed.acquire();
        const HRESULT hr = sessionFace->CreateConnection(&second);
        rendezvous.secondAdded.release();
        return hr;
    });
    auto failing = std::async(std::launch::async, [&] {
        // The allocation by which a fresh connection registers its first dependent.
        CQEConnection* scratch = nullptr;
        CComPtr<IQEConnection> scratchFace = unlistedConnection(session, &scratch);
        tProbe.recording = true;
        const HRESULT added = scratch->addDependentObject(session);
        tProbe.recording = false;
        EXPECT_EQ(S_OK, added);
        scratch->removeDependentObject(session);
        EXPECT_GE(tProbe.recorded, 1);

        CQEConnection* first = nullptr;
        CComPtr<IQEConnection> firstFace = unlistedConnection(session, &first);
        tProbe.failSize = tProbe.sizes[0];
        tProbe.beforeFailure = letTheSecondThreadAdd;
        tProbe.context = &rendezvous;
        const HRESULT hr = session->addConnection(first);
        tProbe.failSize = 0;
        tProbe.beforeFailure = nullptr;
        return hr; // the first connection goes with its last reference
    });
    EXPECT_EQ(E_OUTOFMEMORY, failing.get());
    ASSERT_EQ(S_OK, adding.get());

    const std::vector<CQEConnection*> listed = session->getConnections();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(session->findConnection(second), listed[0]);
    // The listed connection leaves the list when it goes.
    second = nullptr;
    EXPECT_TRUE(session->getConnections().empty());
}

} // namespace
