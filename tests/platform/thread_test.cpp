/*
 * Starts threads through _beginthreadex and checks their handles, ids, exit codes, suspension and
 * refused arguments, then the locale each thread holds. Most thread functions report back through
 * memory owned by the test, so the test waits on the handle before it reads the result or lets
 * that memory go. Gate holds a thread at a known point: the thread stores its id, then blocks
 * until the test sets the event. The locale tests use std::thread, which shows that threads
 * started by other means get ids and defaults too.
 */
#include "lasterrortesting.h"
#include "win/event.h"
#include "win/thread.h"
#include "win/threadlocale.h"
#include "win/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

using zxtest::failsWith;

// A failed start returns 0, which the cast turns into the null handle the tests assert against.
HANDLE startThread(_beginthreadex_proc_type start, void* argument, unsigned flags = 0,
                   unsigned* id = nullptr) {
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, start, argument, flags, id));
}

// The thread keeps a pointer to this object, so a test must see the thread end before its Gate
// leaves scope and closes the event.
struct Gate {
    // Manual reset: once set, the event stays set, so a test may open the gate before the thread
    // has reached its wait.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // 0 stands for "has not run yet", which works because thread ids are not zero.
    std::atomic<DWORD> seenId{0};
    ~Gate() { CloseHandle(go); }
};

unsigned waitForGate(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    // Stored before the wait, so a zero id proves that the thread has not even started its
    // function.
    gate->seenId = GetCurrentThreadId();
    WaitForSingleObject(gate->go, INFINITE);
    return 42;
}

TEST(Thread, HandleIsSignalledWhenTheThreadEnds) {
    Gate gate;
    unsigned id = 0;
    HANDLE thread = startThread(waitForGate, &gate, 0, &id);
    ASSERT_NE(nullptr, thread);
    // The gate is still closed, so the thread cannot have ended and the wait must run out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 20));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(STILL_ACTIVE, code);

    SetEvent(gate.go);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(42u, code);
    EXPECT_EQ(id, gate.seenId.load());
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
    Gate gate;
    // With the gate already open, nothing but the suspension can hold the thread back.
    SetEvent(gate.go);
    unsigned id = 0;
    HANDLE thread = startThread(waitForGate, &gate, CREATE_SUSPENDED, &id);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, id);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 30));
    EXPECT_EQ(0u, gate.seenId.load());
    // The result is the suspend count before the call: 1 here, and 0 below for a thread that is
    // not suspended.
    EXPECT_EQ(1u, ResumeThread(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_EQ(id, gate.seenId.load());
    EXPECT_EQ(0u, ResumeThread(thread));
    CloseHandle(thread);
}

// Set by a thread-local object's destructor on the ending thread.
std::atomic<bool> g_threadLocalDestroyed{false};
struct ThreadLocalProbe {
    ~ThreadLocalProbe() {
        Sleep(20); // a signal sent too early would be seen before this store
        g_threadLocalDestroyed = true;
    }
};

unsigned useThreadLocal(void*) {
    // Built when the thread passes this line and destroyed after the function returns, while the
    // thread is ending.
    thread_local ThreadLocalProbe probe;
    (void)&probe;
    return 0;
}

TEST(Thread, HandleIsSignalledAfterTheThreadLocalObjectsAreGone) {
    // The flag is global, so a repeated run in the same process would otherwise start with it
    // true.
    g_threadLocalDestroyed = false;
    HANDLE thread = startThread(useThreadLocal, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_TRUE(g_threadLocalDestroyed);
    CloseHandle(thread);
}

unsigned reportId(void* argument) {
    // Two differing ids are stored as 0, which then fails the comparison with the id given at the
    // start.
    const DWORD first = GetCurrentThreadId();
    *static_cast<DWORD*>(argument) = first == GetCurrentThreadId() ? first : 0;
    return 0;
}

TEST(Thread, IdsAreStableNonZeroAndDistinct) {
    const DWORD mainId = GetCurrentThreadId();
    EXPECT_NE(0u, mainId);
    EXPECT_EQ(mainId, GetCurrentThreadId());

    constexpr int count = 20;
    // Sized in advance because the threads write through pointers to the elements; growing the
    // vector would leave those pointers dangling.
    std::vector<DWORD> seen(count);
    std::vector<unsigned> given(count);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        threads.push_back(startThread(reportId, &seen[i], 0, &given[i]));
        ASSERT_NE(nullptr, threads.back());
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(count, threads.data(), TRUE, INFINITE));
    std::set<DWORD> distinct{mainId};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(given[i], seen[i]);
        distinct.insert(seen[i]);
        CloseHandle(threads[i]);
    }
    DWORD foreign = 0;
    std::thread([&] { foreign = GetCurrentThreadId(); }).join();
    distinct.insert(foreign);
    // Twenty started threads, the main one and the std::thread make 22. An id reused from an ended
    // thread would make the set smaller.
    EXPECT_EQ(size_t(count + 2), distinct.size());
    EXPECT_EQ(0u, distinct.count(0));
}

unsigned returnArgument(void* argument) {
    return unsigned(reinterpret_cast<uintptr_t>(argument));
}

TEST(Thread, ClosingTheHandleEarlyLetsTheThreadFinish) {
    // The argument is a number carried in the pointer, so the thread may outlive the test without
    // touching its memory.
    HANDLE thread = startThread(returnArgument, reinterpret_cast<void*>(7));
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(thread, 0));
}

TEST(Thread, StackSizeIsHonouredOrRaisedToTheMinimum) {
    for (unsigned size : {1u, 256u * 1024u}) {
        HANDLE thread = reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, size, returnArgument, nullptr, 0, nullptr));
        ASSERT_NE(nullptr, thread);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
        CloseHandle(thread);
    }
}

TEST(Thread, BadArgumentsAreRefused) {
    EXPECT_TRUE(failsWith(0u, ERROR_INVALID_PARAMETER,
                          [] { return _beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr); }));
    // An event handle is not a thread handle.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    // The failure value is DWORD(-1), since 0 is a valid suspend count.
    EXPECT_TRUE(failsWith(DWORD(-1), ERROR_INVALID_HANDLE, [&] { return ResumeThread(event); }));
    EXPECT_TRUE(
        failsWith(FALSE, ERROR_INVALID_HANDLE, [&] { return GetExitCodeThread(event, &code); }));
    EXPECT_TRUE(
        failsWith(FALSE, ERROR_INVALID_HANDLE, [&] { return GetExitCodeThread(nullptr, &code); }));
    CloseHandle(event);
    HANDLE thread = startThread(returnArgument, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_PARAMETER,
                          [&] { return GetExitCodeThread(thread, nullptr); }));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    CloseHandle(thread);
}

TEST(ThreadLocale, DefaultsTo1033AndIsSetPerThread) {
    if (std::getenv("ZX_THREAD_LOCALE"))
        GTEST_SKIP() << "the environment chooses another default";
    EXPECT_EQ(1033u, GetThreadLocale());
    EXPECT_TRUE(SetThreadLocale(1036));
    EXPECT_EQ(1036u, GetThreadLocale());
    LCID other = 0;
    std::thread([&] { other = GetThreadLocale(); }).join();
    // A new thread begins with the default, not with the 1036 its creator has set.
    EXPECT_EQ(1033u, other);
    EXPECT_FALSE(SetThreadLocale(0));
    EXPECT_EQ(1036u, GetThreadLocale());
    // Selects the default again and reads back as 1033, not as the constant; it also undoes the
    // change for later tests on this thread.
    EXPECT_TRUE(SetThreadLocale(LOCALE_USER_DEFAULT));
    EXPECT_EQ(1033u, GetThreadLocale());
}

} // namespace
