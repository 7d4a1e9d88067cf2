/*
 * Checks the global memory calls: allocation flags, lock counts, resizing, and the refusal of
 * handles that are not live. A handle is a value apart from the data address, so the tests reach
 * the bytes through GlobalLock and keep using the same handle when the block moves.
 * expectRejected() runs the calls on a dead or forged handle and is shared by the tests for freed
 * and invented ones. The last test does the same work on eight threads at once, with handles from
 * one common table.
 */
#include "win/environment.h"
#include "win/globalmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// What every call answers for a handle that is not live.
void expectRejected(HGLOBAL handle) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
    SetLastError(0);
    EXPECT_EQ(GMEM_INVALID_HANDLE, GlobalFlags(handle));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(nullptr, GlobalLock(handle));
    EXPECT_FALSE(GlobalUnlock(handle));
    EXPECT_EQ(0u, GlobalSize(handle));
    EXPECT_EQ(nullptr, GlobalReAlloc(handle, 16, GMEM_MOVEABLE));
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(handle, GlobalFree(handle));
}

bool allZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

} // namespace

TEST(GlobalMemory, AllocationFlags) {
    // Moveable blocks count their locks, fixed ones do not. The zeroed column is checked only
    // where zeroing was asked for, as other blocks may hold anything.
    struct Case {
        UINT flags;
        bool countsLocks;
        bool zeroed;
    };
    const Case cases[] = {{GMEM_FIXED, false, false},
                          {GMEM_MOVEABLE, true, false},
                          {GPTR, false, true},
                          {GHND, true, true},
                          {GHND | GMEM_SHARE, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HGLOBAL handle = GlobalAlloc(c.flags, 100);
        ASSERT_NE(nullptr, handle);
        EXPECT_EQ(100u, GlobalSize(handle));
        EXPECT_EQ(0u, GlobalFlags(handle));
        void* data = GlobalLock(handle);
        ASSERT_NE(nullptr, data);
        // This holds for fixed blocks too, so even their handle must not be used as a pointer to
        // the data.
        EXPECT_NE(data, static_cast<void*>(handle));
        if (c.zeroed) {
            EXPECT_TRUE(allZero(data, 100));
        }
        std::memset(data, 0xAB, 100);
        // Locking again gives the same address and brings a counted block to 2 locks.
        EXPECT_EQ(data, GlobalLock(handle));
        EXPECT_EQ(c.countsLocks ? 2u : 0u, GlobalFlags(handle) & GMEM_LOCKCOUNT);
        if (c.countsLocks) {
            EXPECT_TRUE(GlobalUnlock(handle));
            EXPECT_EQ(1u, GlobalFlags(handle));
        }
        // Unlocking returns false both when the last lock goes and when there was none, and only
        // the last error tells them apart. The preset error shows that NO_ERROR was really stored.
        // A counted block went from 2 to 1 above and reaches 0 here.
        SetLastError(ERROR_INVALID_FUNCTION);
        EXPECT_FALSE(GlobalUnlock(handle)); // now unlocked
        EXPECT_EQ(NO_ERROR, GetLastError());
        if (c.countsLocks) {
            EXPECT_FALSE(GlobalUnlock(handle)); // was not locked
            EXPECT_EQ(ERROR_NOT_LOCKED, GetLastError());
        }
        EXPECT_EQ(nullptr, GlobalFree(handle));
        expectRejected(handle);
    }
}

TEST(GlobalMemory, ZeroBytes) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(0u, GlobalSize(fixed));
    // A fixed block of 0 bytes still has an address, unlike the moveable one below.
    EXPECT_NE(nullptr, GlobalLock(fixed));
    EXPECT_EQ(nullptr, GlobalFree(fixed));

    // A moveable block of 0 bytes is discarded until it is given a size.
    HGLOBAL moveable = GlobalAlloc(GHND, 0);
    ASSERT_NE(nullptr, moveable);
    EXPECT_EQ(GMEM_DISCARDED, GlobalFlags(moveable));
    EXPECT_EQ(nullptr, GlobalLock(moveable));
    EXPECT_EQ(GMEM_DISCARDED, GlobalFlags(moveable));
    // Giving the block a size ends the discarded state, and the handle stays the same.
    ASSERT_EQ(moveable, GlobalReAlloc(moveable, 8, GMEM_ZEROINIT));
    EXPECT_EQ(0u, GlobalFlags(moveable));
    void* data = GlobalLock(moveable);
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(allZero(data, 8));
    GlobalUnlock(moveable);
    EXPECT_EQ(nullptr, GlobalFree(moveable));
}

TEST(GlobalMemory, ReAllocKeepsTheHandleAndMovesOnlyWhenAllowed) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(nullptr, handle);
    std::memcpy(GlobalLock(handle), "abcd", 4);
    GlobalUnlock(handle);

    // Unlocked moveable: may move; the bytes stay, the added ones are zeroed on request.
    ASSERT_EQ(handle, GlobalReAlloc(handle, 4096, GMEM_ZEROINIT));
    EXPECT_EQ(4096u, GlobalSize(handle));
    // This lock is kept, so the block counts as locked in the resizes that follow.
    auto* data = static_cast<char*>(GlobalLock(handle));
    EXPECT_EQ(0, std::memcmp(data, "abcd", 4));
    EXPECT_TRUE(allZero(data + 4, 4092));

    // Locked: only in place, unless the caller allows a move.
    EXPECT_EQ(nullptr, GlobalReAlloc(handle, 1 << 20, 0));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    // A refused resize leaves the block and its size as they were.
    EXPECT_EQ(4096u, GlobalSize(handle));
    ASSERT_EQ(handle, GlobalReAlloc(handle, 2, 0));
    EXPECT_EQ(data, GlobalLock(handle));
    EXPECT_EQ(2u, GlobalSize(handle));
    // Growing from 2 to 3000 bytes stays within the 4096 that the block had. Bytes 2 and 3 still
    // held "cd" before the shrink, so the zeroing must start at the current size and not at the
    // largest one so far.
    ASSERT_EQ(handle, GlobalReAlloc(handle, 3000, GMEM_ZEROINIT)); // within the block
    EXPECT_EQ(data, GlobalLock(handle));
    EXPECT_EQ('a', data[0]);
    EXPECT_TRUE(allZero(data + 2, 2998));
    ASSERT_EQ(handle, GlobalReAlloc(handle, 1 << 20, GMEM_MOVEABLE));
    // The locks come from the three GlobalLock calls since the block was last unlocked: one before
    // the resizes and one after each of the two that stayed in place.
    EXPECT_EQ(3u, GlobalFlags(handle)); // the locks survive a move
    EXPECT_EQ('b', static_cast<char*>(GlobalLock(handle))[1]);
    EXPECT_EQ(nullptr, GlobalFree(handle)); // freed although locked

    // Fixed: only in place without GMEM_MOVEABLE; GMEM_MODIFY makes it moveable.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
    EXPECT_EQ(nullptr, GlobalReAlloc(fixed, 1024, 0));
    ASSERT_EQ(fixed, GlobalReAlloc(fixed, 1024, GMEM_MOVEABLE));
    EXPECT_EQ(1024u, GlobalSize(fixed));
    GlobalLock(fixed);
    // The lock just taken is not counted, because the block is still fixed even after a move.
    EXPECT_EQ(0u, GlobalFlags(fixed));
    // With GMEM_MODIFY only the attributes change and the size argument is ignored, so the 0 does
    // not discard the block and 1024 bytes remain.
    ASSERT_EQ(fixed, GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE));
    EXPECT_EQ(1024u, GlobalSize(fixed));
    GlobalLock(fixed);
    EXPECT_EQ(1u, GlobalFlags(fixed));
    EXPECT_EQ(nullptr, GlobalFree(fixed));
}

TEST(GlobalMemory, ForgedAndFreedHandlesAreRejectedWithoutBeingRead) {
    EXPECT_EQ(nullptr, GlobalFree(nullptr));
    EXPECT_EQ(GMEM_INVALID_HANDLE, GlobalFlags(nullptr));
    EXPECT_EQ(nullptr, GlobalLock(nullptr));

    HGLOBAL live = GlobalAlloc(GHND, 32);
    ASSERT_NE(nullptr, live);
    // The lock is held throughout, and it is the 1 expected from GlobalFlags after the forged
    // handles were tried.
    void* data = GlobalLock(live);
    const auto value = reinterpret_cast<uintptr_t>(live);

    std::vector<HGLOBAL> forged = {
        static_cast<HGLOBAL>(data), // the data address is not a handle
        reinterpret_cast<HGLOBAL>(value + 1),
        reinterpret_cast<HGLOBAL>(value ^ (uintptr_t(1) << 40)),       // another generation
        reinterpret_cast<HGLOBAL>(value + (uintptr_t(1) << 8) * 5000), // an unused slot
        reinterpret_cast<HGLOBAL>(uintptr_t(0xFFFFFFFFFFFFFFFFull)),
        reinterpret_cast<HGLOBAL>(uintptr_t(0x5B)),
        reinterpret_cast<HGLOBAL>(uintptr_t(0xFFFFFF5Bull)),
        &forged};
    // The fixed seed gives the same 2000 values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240613);
    for (int i = 0; i < 2000; ++i)
        forged.push_back(reinterpret_cast<HGLOBAL>(uintptr_t(random())));
    for (HGLOBAL handle : forged)
        expectRejected(handle);
    // expectRejected() also tries to unlock, resize and free, so a forged value that reached this
    // block would have changed its size or its lock count.
    EXPECT_EQ(32u, GlobalSize(live)); // untouched by all of that
    EXPECT_EQ(1u, GlobalFlags(live));

    // A freed handle stays rejected after its slot is given to a new block.
    EXPECT_EQ(nullptr, GlobalFree(live));
    expectRejected(live);
    HGLOBAL reused = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(nullptr, reused);
    // The new handle must differ from the old one even if it takes the same slot, or the old one
    // would come back to life.
    EXPECT_NE(live, reused);
    expectRejected(live);
    EXPECT_EQ(8u, GlobalSize(reused));
    EXPECT_EQ(nullptr, GlobalFree(reused));
}

TEST(GlobalMemory, ThreadsShareTheTable) {
    // Each thread frees its blocks while the others allocate, so slots pass between threads
    // and every stale handle must read as invalid while its slot may be live for another.
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::vector<HGLOBAL> stale;
            for (int round = 0; round < kRounds; ++round) {
                // Sizes from 1 to 200 that differ between threads: round 30 of thread 5 gives 1 +
                // 215 % 200 = 16.
                const size_t size = size_t(1 + (round * 7 + t) % 200);
                HGLOBAL handle = GlobalAlloc(round % 2 ? GHND : GPTR, size);
                ASSERT_NE(nullptr, handle);
                auto* data = static_cast<unsigned char*>(GlobalLock(handle));
                ASSERT_NE(nullptr, data);
                // Each thread fills its block with its own number, so a block given to two threads
                // at once would show a foreign number in the check below.
                std::memset(data, t, size);
                GlobalUnlock(handle);
                ASSERT_EQ(size, GlobalSize(handle));
                data = static_cast<unsigned char*>(GlobalLock(handle));
                for (size_t i = 0; i < size; ++i)
                    ASSERT_EQ(t, data[i]);
                ASSERT_EQ(nullptr, GlobalFree(handle));
                stale.push_back(handle);
                for (HGLOBAL old : stale)
                    ASSERT_EQ(GMEM_INVALID_HANDLE, GlobalFlags(old));
                // Keeps the last 16 freed handles, which bounds the check above while other
                // threads go on reusing slots.
                if (stale.size() > 16)
                    stale.erase(stale.begin());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}
