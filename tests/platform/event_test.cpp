/*
 * Checks events and the waits on them: time limits, manual and automatic reset, waits for one or
 * several handles, and refused arguments. Most tests wrap their handles in Event, which closes
 * them at scope end, and releasedWaiters() counts how many blocked threads a set lets through. The
 * EventObject tests set, reset and look at the same event through the object behind its handle and
 * check that both views agree. Failing calls go through failsWith, together with the result and
 * the error code expected. Several tests depend on short sleeps to bring threads into the intended
 * order.
 */
#include "lasterrortesting.h"
#include "win/event.h"
#include "win/tickcount.h"
#include "win/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using zxtest::failsWith;

// Owns one event handle. Copying is ruled out because two owners would close the same handle
// twice.
class Event {
public:
    explicit Event(bool manualReset, bool signalled = false)
        : handle(CreateEventW(nullptr, manualReset, signalled, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE handle;
};

// Milliseconds since a tick count taken earlier.
ULONGLONG elapsedSince(ULONGLONG start) {
    return GetTickCount64() - start;
}

TEST(Event, WaitTimesOutAfterItsTime) {
    Event event(true);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event.handle, 1000));
    const ULONGLONG elapsed = elapsedSince(start);
    EXPECT_GE(elapsed, 990u);
    // The upper bound is loose because a loaded machine may wake the thread late.
    EXPECT_LT(elapsed, 1500u);
}

TEST(Event, SignalledEventReturnsAtOnce) {
    for (bool manual : {true, false}) {
        Event event(manual, true);
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event.handle, INFINITE));
        EXPECT_LT(elapsedSince(start), 100u);
        // A manual-reset event stays signalled, an auto-reset one was taken by the wait.
        EXPECT_EQ(manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT, WaitForSingleObject(event.handle, 0));
    }
}

TEST(Event, ResetMakesItNonSignalled) {
    Event event(true, true);
    EXPECT_TRUE(ResetEvent(event.handle));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event.handle, 0));
    EXPECT_TRUE(SetEvent(event.handle));
    // An event is a state and not a counter, so setting it again changes nothing.
    EXPECT_TRUE(SetEvent(event.handle));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event.handle, 0));
}

// Starts waiters on the event, sets it, and counts the ones released within a short time.
template <class Set>
int releasedWaiters(Event& event, int waiters, Set set) {
    std::atomic<int> released{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            ++started;
            // The 500 ms limit is what ends the waiters that the set did not release; they are
            // joined but not counted.
            if (WaitForSingleObject(event.handle, 500) == WAIT_OBJECT_0)
                ++released;
        });
    // Each thread counts itself just before it waits, so this proves that it runs and not yet that
    // it blocks, which the sleep below allows for.
    while (started < waiters)
        std::this_thread::yield();
    Sleep(50); // let them block
    set();
    for (auto& thread : threads)
        thread.join();
    return released;
}

int releasedWaiters(Event& event, int waiters) {
    return releasedWaiters(event, waiters, [&] { SetEvent(event.handle); });
}

TEST(Event, AutoResetReleasesOneWaiter) {
    Event event(false);
    EXPECT_EQ(1, releasedWaiters(event, 3));
    // The single released waiter used up the signal, so nothing is left for a later wait.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event.handle, 0));
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    Event event(true);
    EXPECT_EQ(3, releasedWaiters(event, 3));
}

TEST(Event, SetFromAnotherThreadEndsAnInfiniteWait) {
    Event event(false);
    std::thread setter([&] {
        Sleep(20);
        SetEvent(event.handle);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event.handle, INFINITE));
    setter.join();
}

TEST(Event, BadHandlesAreRefused) {
    // Created signalled, so a stale handle that still reached the event would give WAIT_OBJECT_0
    // instead of a failure.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(nullptr, closed);
    EXPECT_TRUE(CloseHandle(closed));
    // A new event may take the freed slot; the old handle still names nothing.
    Event reuse(true, true);
    const HANDLE bad[] = {closed, nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234),
                          reinterpret_cast<HANDLE>(0xFFFFFFF000000004u)};
    for (HANDLE handle : bad) {
        EXPECT_TRUE(failsWith(WAIT_FAILED, ERROR_INVALID_HANDLE,
                              [&] { return WaitForSingleObject(handle, 0); }));
        EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_HANDLE, [&] { return SetEvent(handle); }));
        EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_HANDLE, [&] { return ResetEvent(handle); }));
        EXPECT_TRUE(failsWith(FALSE, ERROR_INVALID_HANDLE, [&] { return CloseHandle(handle); }));
    }
    // None of the refused calls, ResetEvent and CloseHandle among them, may have reached the new
    // event, which is therefore still open and signalled.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reuse.handle, 0));
}

TEST(Event, NamedEventsAreNotOffered) {
    EXPECT_TRUE(failsWith(nullptr, ERROR_NOT_SUPPORTED,
                          [] { return CreateEventW(nullptr, TRUE, FALSE, u"Global\\name"); }));
}

TEST(Event, ClosingTheHandleDuringAWaitKeepsTheObjectForTheWaiter) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread closer([&] {
        Sleep(20);
        CloseHandle(event);
    });
    // The handle is closed after about 20 ms, yet the wait must run to its 100 ms and time out
    // rather than fail, so a wait that has begun no longer depends on the handle.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 100));
    closer.join();
}

// An event reached through its object acts as through its handle: set, reset, a look that does
// not take an auto-reset signal, and a set that ends other threads' waits.
TEST(EventObject, ActsAsTheEventOfItsHandle) {
    EXPECT_TRUE(failsWith(ZXEVENTOBJECT(nullptr), ERROR_INVALID_HANDLE,
                          [] { return ZxGetEventObject(nullptr); }));
    for (bool manual : {true, false}) {
        Event event(manual);
        // The object is not released separately here; Event closes the handle it came from.
        const ZXEVENTOBJECT object = ZxGetEventObject(event.handle);
        ASSERT_NE(nullptr, object);
        EXPECT_FALSE(ZxIsEventObjectSignalled(object));
        ZxSetEventObject(object);
        EXPECT_TRUE(ZxIsEventObjectSignalled(object));
        EXPECT_TRUE(ZxIsEventObjectSignalled(object)) << "looking takes nothing";
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event.handle, 0));
        // The wait above took the signal of the auto-reset event and left the manual-reset one
        // set.
        EXPECT_EQ(manual, ZxIsEventObjectSignalled(object) != FALSE);
        ZxSetEventObject(object);
        ZxResetEventObject(object);
        // The reset cancels the set before it, for both kinds of event.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event.handle, 0));
        SetEvent(event.handle);
        EXPECT_TRUE(ZxIsEventObjectSignalled(object));
    }
    // With a null object, setting and resetting must simply return, and looking must answer "not
    // signalled".
    ZxSetEventObject(nullptr);
    ZxResetEventObject(nullptr);
    EXPECT_FALSE(ZxIsEventObjectSignalled(nullptr));

    Event manual(true);
    EXPECT_EQ(
        3, releasedWaiters(manual, 3, [&] { ZxSetEventObject(ZxGetEventObject(manual.handle)); }));
    Event automatic(false);
    EXPECT_EQ(1, releasedWaiters(automatic, 3,
                                 [&] { ZxSetEventObject(ZxGetEventObject(automatic.handle)); }));
}

// A waiter that has seen a set made through the object closes the event at once, while the set
// may still be on its way out of the object (it wakes the waiters it found): the object lives
// until that set has left it.
TEST(EventObject, TheEventMayBeClosedAsSoonAsAWaiterSawTheSet) {
    // Whether the close meets the set depends on timing, so the scene is played 300 times.
    for (int round = 0; round < 300; ++round) {
        const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const ZXEVENTOBJECT object = ZxGetEventObject(event);
        std::atomic<int> waiting{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                ++waiting;
                EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));
            });
        // A waiter may not have blocked yet when the set comes. That does no harm, since a
        // manual-reset event stays set and lets it through later.
        while (waiting < 2)
            std::this_thread::yield();
        // The setter works on the object alone and does not use the handle, which may be closed
        // before this thread ends.
        std::thread setter([object] { ZxSetEventObject(object); });
        while (!ZxIsEventObjectSignalled(object))
            std::this_thread::yield();
        for (auto& waiter : waiters)
            waiter.join();
        // The close must come before the join of the setter. Joining first would let the set
        // finish, and the overlap to be tested could not occur.
        EXPECT_TRUE(CloseHandle(event));
        setter.join();
    }
}

TEST(WaitForMultipleObjects, AnyGivesTheLowestSignalledIndex) {
    Event a(true), b(true), c(true);
    const HANDLE handles[] = {a.handle, b.handle, c.handle};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, handles, FALSE, 0));
    SetEvent(c.handle);
    EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, handles, FALSE, 0));
    SetEvent(b.handle);
    // Events b and c are both set now, as manual-reset events keep their signal, and the lower
    // index 1 is reported.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, handles, FALSE, INFINITE));
}

TEST(WaitForMultipleObjects, AllWaitsForEveryObjectAndTakesThemTogether) {
    Event manual(true), automatic(false);
    const HANDLE handles[] = {manual.handle, automatic.handle};
    SetEvent(automatic.handle);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, handles, TRUE, 30));
    // The wait for all did not take the auto-reset event while the other was not set.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic.handle, 0));

    // The events are set one after the other, at about 20 and 40 ms. The wait for all may end only
    // after the second, and it then takes the automatic signal while the manual one stays.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(automatic.handle);
        Sleep(20);
        SetEvent(manual.handle);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, handles, TRUE, 2000));
    setter.join();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic.handle, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual.handle, 0));
}

TEST(WaitForMultipleObjects, RefusesBadArguments) {
    // Signalled from the start, so a call that let bad arguments pass would succeed at once and
    // not go unnoticed as a timeout.
    Event a(true, true);
    const HANDLE twice[] = {a.handle, a.handle};
    const HANDLE withBad[] = {a.handle, nullptr};
    HANDLE full[MAXIMUM_WAIT_OBJECTS];
    std::fill(std::begin(full), std::end(full), a.handle);
    // A handle given twice is refused even when waiting for any. The array twice holds two
    // handles, so the count above MAXIMUM_WAIT_OBJECTS has to be refused before the array is read.
    const struct {
        DWORD count;
        const HANDLE* handles;
        DWORD error;
    } cases[] = {
        {2, twice, ERROR_INVALID_PARAMETER},
        {0, twice, ERROR_INVALID_PARAMETER},
        {1, nullptr, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, twice, ERROR_INVALID_PARAMETER},
        {2, withBad, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(failsWith(WAIT_FAILED, c.error, [&] {
            return WaitForMultipleObjects(c.count, c.handles, FALSE, 0);
        })) << c.count;
    }
    // The message queue takes one of the places.
    EXPECT_TRUE(failsWith(WAIT_FAILED, ERROR_INVALID_PARAMETER, [&] {
        return MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, full, FALSE, 0, QS_ALLINPUT);
    }));
}

TEST(Sleep, WaitsAtLeastItsTime) {
    const ULONGLONG start = GetTickCount64();
    Sleep(30);
    // One millisecond less than asked, because the tick count is in whole milliseconds.
    EXPECT_GE(elapsedSince(start), 29u);
    Sleep(0);
}

TEST(TickCount, ShortFormIsTheLow32BitsOfTheLongOne) {
    const ULONGLONG wide = GetTickCount64();
    const DWORD narrow = GetTickCount();
    // The subtraction is done in 32 bits and so survives a wrap: if the low half was 0xFFFFFFFF
    // and the short count is already 0, the difference is 1.
    EXPECT_LE(DWORD(narrow - DWORD(wide)), 1u);
}

} // namespace
