/*
 * Exercises the message queue each thread can have: posting by thread id, waiting for handles or
 * messages, peeking through a filter and dispatching. A WM_ZX_CALLBACK message carries a function
 * in wParam and its argument in lParam, and DispatchMessageW runs it on the receiving thread,
 * which lets tests count deliveries or set an event from inside a pump. Tests that post to their
 * own thread share its queue with the tests that run after them, so they empty it before they end.
 */
#include "lasterrortesting.h"
#include "win/event.h"
#include "win/message.h"
#include "win/thread.h"
#include "win/tickcount.h"
#include "win/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using zxtest::failsWith;

// A wait on one event that keeps the thread's messages flowing, as the driver layer's waits do:
// wait for the event or a message, dispatch every queued message, and stop as soon as a
// dispatched message has set the event.
DWORD pumpingWait(HANDLE event, DWORD milliseconds, int* dispatched = nullptr) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD left = INFINITE;
        // The time left is counted from the start of the whole wait, so messages cannot prolong
        // it. With a limit of 200 and 150 ms spent the next wait gets 50; at 200 or more it gets
        // 0, because the unsigned subtraction would otherwise wrap to a huge timeout.
        if (milliseconds != INFINITE) {
            const ULONGLONG spent = GetTickCount64() - start;
            left = spent >= milliseconds ? 0 : DWORD(milliseconds - spent);
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &event, FALSE, left, QS_ALLINPUT);
        // With one handle, WAIT_OBJECT_0 is the event and WAIT_OBJECT_0 + 1 the queue. Other
        // results, a timeout or a failure included, end the wait and go to the caller unchanged.
        if (result != WAIT_OBJECT_0 + 1)
            return result;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (dispatched)
                ++*dispatched;
            // A zero timeout only tests the event. Doing so after each dispatch, not once the
            // queue is empty, leaves the messages behind the one that set it for the caller.
            if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0)
                return WAIT_OBJECT_0;
        }
    }
}

// Owns a manual-reset event that starts clear. Once set it satisfies every wait until ResetEvent,
// so testing it does not use up the signal. Threads that use the handle must be joined before the
// object goes.
struct Event {
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
};

void setEvent(LPARAM event) {
    SetEvent(reinterpret_cast<HANDLE>(event));
}

// The argument must be the address of a std::atomic<int>; the cast back from LPARAM cannot check
// that.
void countCall(LPARAM counter) {
    ++*reinterpret_cast<std::atomic<int>*>(counter);
}

// The message holds only the bare pointer, so what it points at must live until the message is
// dispatched or removed.
BOOL postCallback(DWORD thread, ZXMSGCALLBACK callback, const void* argument) {
    return PostThreadMessageW(thread, WM_ZX_CALLBACK, reinterpret_cast<WPARAM>(callback),
                              reinterpret_cast<LPARAM>(argument));
}

TEST(MessageQueue, PostedMessageWakesAMessageWait) {
    Event event;
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] {
        // The pause lets the main thread enter its wait first, so the post has to wake it. Ending
        // in under 2000 ms of the allowed 5000 tells a wake from a late discovery.
        Sleep(30);
        PostThreadMessageW(self, WM_USER + 1, 5, 6);
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WAIT_OBJECT_0 + 1,
              MsgWaitForMultipleObjects(1, &event.handle, FALSE, 5000, QS_ALLINPUT));
    EXPECT_LT(GetTickCount64() - start, 2000u);
    poster.join();
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(nullptr, message.hwnd);
    EXPECT_EQ(WM_USER + 1, message.message);
    EXPECT_EQ(5u, message.wParam);
    EXPECT_EQ(6, message.lParam);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

// A thread that has never had a message waits without a queue; the first message posted to it
// (which makes its queue) still ends its wait at once, and a wait that has ended is not touched
// by later messages.
TEST(MessageQueue, AThreadWithoutAQueueIsWokenByItsFirstMessage) {
    Event event;
    std::atomic<DWORD> waiter{0};
    std::atomic<bool> timedOut{false};
    std::thread thread([&] {
        waiter = GetCurrentThreadId();
        EXPECT_EQ(WAIT_TIMEOUT,
                  MsgWaitForMultipleObjects(1, &event.handle, FALSE, 20, QS_ALLINPUT));
        timedOut = true;
        // The main thread sets waiter to 0 after it has seen the timeout, so the second wait
        // cannot begin before the first is known to be over.
        while (waiter != 0)
            std::this_thread::yield();
        // A message posted after that wait ended waits in the queue it made.
        EXPECT_EQ(WAIT_OBJECT_0 + 1,
                  MsgWaitForMultipleObjects(1, &event.handle, FALSE, 5000, QS_ALLINPUT));
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(WM_USER + 7, message.message);
    });
    while (!timedOut)
        std::this_thread::yield();
    // The id is copied before the 0 is stored, because that 0 releases the thread and the post
    // still needs the id.
    const DWORD id = waiter;
    waiter = 0;
    EXPECT_TRUE(PostThreadMessageW(id, WM_USER + 7, 0, 0));
    thread.join();

    // Waiting already when the first message comes.
    std::atomic<bool> ready{false};
    std::thread sleeper([&] {
        // The id is stored before ready is set, so the main thread cannot post to the 0 left over
        // from the first half.
        waiter = GetCurrentThreadId();
        ready = true;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(WAIT_OBJECT_0 + 1,
                  MsgWaitForMultipleObjects(1, &event.handle, FALSE, 5000, QS_ALLINPUT));
        EXPECT_LT(GetTickCount64() - start, 2000u);
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(WM_USER + 8, message.message);
    });
    while (!ready)
        std::this_thread::yield();
    // Gives the sleeper time to be inside its wait when the message is posted.
    Sleep(30);
    EXPECT_TRUE(PostThreadMessageW(waiter, WM_USER + 8, 0, 0));
    sleeper.join();
}

TEST(MessageQueue, HandlerThatSetsTheEventEndsThePumpingWait) {
    Event event;
    std::atomic<int> calls{0};
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] {
        Sleep(20);
        postCallback(self, countCall, &calls);
        postCallback(self, setEvent, event.handle);
        postCallback(self, countCall, &calls); // still queued when the wait ends
    });
    int dispatched = 0;
    // The first callback raises calls to 1 and the second sets the event, so the pump returns with
    // the third still undelivered.
    EXPECT_EQ(WAIT_OBJECT_0, pumpingWait(event.handle, INFINITE, &dispatched));
    // After the join the third callback is certain to have been posted, so the peek below must
    // find it.
    poster.join();
    EXPECT_EQ(1, calls.load());
    // The wait ended right after the message that set the event; the next one is still there.
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&message);
    EXPECT_EQ(2, calls.load());
    EXPECT_GE(dispatched, 2);
}

TEST(MessageQueue, PumpingWaitTimesOutDespiteMessages) {
    Event event;
    std::atomic<int> calls{0};
    const DWORD self = GetCurrentThreadId();
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        // A message arrives about every 10 ms, so a wait that restarted its 200 ms for each one
        // would not end while this thread runs.
        while (!stop) {
            postCallback(self, countCall, &calls);
            Sleep(10);
        }
    });
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WAIT_TIMEOUT, pumpingWait(event.handle, 200));
    const ULONGLONG elapsed = GetTickCount64() - start;
    stop = true;
    poster.join();
    // The lower bound is 5 ms under the limit to allow for the coarseness of the tick count.
    EXPECT_GE(elapsed, 195u);
    EXPECT_LT(elapsed, 1000u);
    EXPECT_GT(calls.load(), 0);
    MSG message;
    // Messages still queued hold the address of calls, so they are run here before it leaves
    // scope.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(MessageQueue, QueuedMessageCountsAndSignalledHandleComesFirst) {
    Event event;
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0));
    EXPECT_EQ(WAIT_OBJECT_0 + 1,
              MsgWaitForMultipleObjects(1, &event.handle, FALSE, 0, QS_ALLINPUT));
    // Looking at the queue does not hide the message from the next wait.
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(WAIT_OBJECT_0 + 1,
              MsgWaitForMultipleObjects(1, &event.handle, FALSE, 0, QS_POSTMESSAGE));
    SetEvent(event.handle);
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(1, &event.handle, FALSE, 0, QS_ALLINPUT));
    // A wake mask without posted messages ignores the queue.
    ResetEvent(event.handle);
    EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjects(1, &event.handle, FALSE, 10, QS_KEY));
    // With no handles the index for a message is 0, so WAIT_OBJECT_0 here means that a message is
    // queued.
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLPOSTMESSAGE, 0));
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT));
}

TEST(MessageQueue, WaitForAllNeedsTheHandlesAndAMessage) {
    Event event;
    SetEvent(event.handle);
    EXPECT_EQ(WAIT_TIMEOUT,
              MsgWaitForMultipleObjectsEx(1, &event.handle, 0, QS_ALLINPUT, MWMO_WAITALL));
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // With MWMO_WAITALL success is reported as WAIT_OBJECT_0, not as the index of the message that
    // completed the set.
    EXPECT_EQ(WAIT_OBJECT_0,
              MsgWaitForMultipleObjectsEx(1, &event.handle, 0, QS_ALLINPUT, MWMO_WAITALL));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, PeekKeepsOrderAndHonoursTheFilter) {
    const DWORD self = GetCurrentThreadId();
    // The ids are posted as 3, 1, 2, so number order and queue order differ. Once 1 has been taken
    // through the filter, 3 must come before 2.
    for (UINT id : {WM_USER + 3, WM_USER + 1, WM_USER + 2})
        PostThreadMessageW(self, id, id, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(WM_USER + 2, message.message);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 1, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(WM_USER + 1, message.message);
    // There are no windows to take messages for.
    EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_WINDOW_HANDLE, [&] {
        return PeekMessageW(&message, reinterpret_cast<HWND>(0x100), 0, 0, PM_REMOVE);
    }));
    // GetMessageW reports failure as -1 because 0 already stands for WM_QUIT.
    EXPECT_TRUE(failsWith(-1, ERROR_INVALID_WINDOW_HANDLE, [&] {
        return GetMessageW(&message, reinterpret_cast<HWND>(0x100), 0, 0);
    }));
    // A window of -1 asks for messages that belong to no window, which is what PostThreadMessageW
    // queues.
    ASSERT_TRUE(PeekMessageW(&message, reinterpret_cast<HWND>(intptr_t(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 3, message.message);
    EXPECT_LE(message.time, GetTickCount());
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 2, message.message);
    // An empty queue is no failure: the last error stays.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_PARAMETER,
                          [] { return PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE); }));
    EXPECT_TRUE(
        failsWith(-1, ERROR_INVALID_PARAMETER, [] { return GetMessageW(nullptr, nullptr, 0, 0); }));
}

// State shared by the test and the thread it starts. The test reads last only after waiting for
// the thread; it starts as TRUE, so FALSE proves that the loop stored a result.
struct Pump {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    BOOL last = TRUE;
    ~Pump() { CloseHandle(ready); }
};

unsigned runGetMessageLoop(void* argument) {
    auto* pump = static_cast<Pump*>(argument);
    // Waiting on the handle alone keeps the thread away from its queue until the test has posted
    // the first message.
    WaitForSingleObject(pump->ready, INFINITE);
    MSG message;
    BOOL result;
    // The loop ends on 0 for WM_QUIT and on -1 for an error; testing for nonzero would spin on the
    // error. The caller tells the two apart by last.
    while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0)
        DispatchMessageW(&message);
    pump->last = result;
    return 0;
}

TEST(MessageQueue, PostBeforeTheThreadLooksCreatesItsQueueAndGetMessageEndsAtQuit) {
    Pump pump;
    unsigned id = 0;
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, runGetMessageLoop, &pump, 0, &id));
    ASSERT_NE(nullptr, thread);
    // The thread has not touched its queue yet.
    EXPECT_TRUE(postCallback(id, countCall, &pump.calls));
    SetEvent(pump.ready);
    Sleep(20);
    EXPECT_TRUE(postCallback(id, countCall, &pump.calls));
    // WM_QUIT is posted behind both callbacks, so the loop has run them by the time it ends and
    // calls is 2.
    EXPECT_TRUE(PostThreadMessageW(id, WM_QUIT, 0, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    EXPECT_EQ(2, pump.calls.load());
    EXPECT_EQ(FALSE, pump.last);
    // The thread has ended: its queue is gone and its id names no thread.
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    // A handle from _beginthreadex belongs to the caller and stays open after the thread has
    // ended.
    CloseHandle(thread);
}

TEST(MessageQueue, ForeignThreadsHaveQueuesToo) {
    std::atomic<int> calls{0};
    std::atomic<DWORD> id{0};
    Event posted;
    std::thread worker([&] {
        id = GetCurrentThreadId();
        WaitForSingleObject(posted.handle, INFINITE);
        MSG message;
        // The callback is posted before the event is set, so this loop finds it without waiting
        // for messages. The thread comes from std::thread, not _beginthreadex.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    });
    while (id == 0)
        std::this_thread::yield();
    EXPECT_TRUE(postCallback(id, countCall, &calls));
    SetEvent(posted.handle);
    worker.join();
    EXPECT_EQ(1, calls.load());
    // The thread has ended: its id names no thread any more.
    EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_THREAD_ID,
                          [&] { return PostThreadMessageW(id, WM_USER, 0, 0); }));
}

TEST(MessageQueue, UnknownThreadAndPlainMessagesAreHarmless) {
    // Neither value is the id of a running thread: one is zero, the other close to the top of the
    // range.
    for (DWORD id : {0u, 0xFFFFFFF0u}) {
        EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_THREAD_ID,
                              [&] { return PostThreadMessageW(id, WM_USER, 0, 0); }));
    }
    MSG plain{};
    plain.message = WM_USER;
    EXPECT_EQ(0, DispatchMessageW(&plain));
    // wParam is 0, so there is no function to call and dispatch has to return 0 instead of jumping
    // to null.
    MSG noCallback{};
    noCallback.message = WM_ZX_CALLBACK;
    EXPECT_EQ(0, DispatchMessageW(&noCallback));
    EXPECT_EQ(0, DispatchMessageW(nullptr));
    EXPECT_FALSE(TranslateMessage(&plain));
}

} // namespace
