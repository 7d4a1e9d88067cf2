// The driver layer's thread primitives: the event and its message-pumping wait, the done events
// kept per thread, the thread object, and the background thread's queue (order, cancellation at
// stop, a thread whose set-up fails).
#include "backgroundthread.h"
#include "dbdoneevent.h"
#include "dbevent.h"
#include "dbrefptr.h"
#include "dbthread.h"
#include "eventually.h"

#include "win/message.h"
#include "win/thread.h"
#include "win/tickcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dbdlltest::eventually;

struct MessageCounter {
    DbEvent* event = nullptr;
    int signalAt = 0; // the message whose handler signals the event; 0: none
    std::atomic<int> handled{0};
};

void countMessage(LPARAM argument) {
    auto* counter = reinterpret_cast<MessageCounter*>(argument);
    if (++counter->handled == counter->signalAt)
        counter->event->set();
}

bool postCount(DWORD thread, MessageCounter& counter) {
    return PostThreadMessageW(thread, WM_ZX_CALLBACK, WPARAM(&countMessage), LPARAM(&counter)) !=
           FALSE;
}

ULONGLONG elapsedSince(ULONGLONG start) {
    return GetTickCount64() - start;
}

TEST(DbEventTest, ASignalledEventEndsBothWaitsAtOnce) {
    for (bool pump : {false, true}) {
        DbEvent event;
        event.set();
        const ULONGLONG start = GetTickCount64();
        event.wait(INFINITE, pump);
        event.wait(INFINITE, pump); // manual-reset: still signalled
        EXPECT_LT(elapsedSince(start), 500u) << pump;
        event.reset();
        event.wait(0, pump);
    }
    DbEvent autoReset(true);
    autoReset.set();
    autoReset.wait(INFINITE, false);
    const ULONGLONG start = GetTickCount64();
    autoReset.wait(30, false);
    EXPECT_GE(elapsedSince(start), 25u) << "an auto-reset event is taken by its waiter";
}

// However many messages arrive, an unlimited pumping wait ends only with the signal; a message
// whose handler signals the event ends it right after that message.
TEST(DbEventTest, APumpingWaitDispatchesMessagesUntilOneSignals) {
    DbEvent event;
    MessageCounter counter;
    counter.event = &event;
    counter.signalAt = 3;
    const DWORD self = GetCurrentThreadId();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(postCount(self, counter));
    event.wait(INFINITE, true);
    EXPECT_EQ(3, counter.handled.load());
    // The other two wait for the next pumping wait.
    event.reset();
    event.wait(20, true);
    EXPECT_EQ(5, counter.handled.load());

    // Messages posted by another thread while the wait runs, the signal after them.
    MessageCounter later;
    later.event = &event;
    event.reset();
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) {
            postCount(self, later);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(eventually([&] { return later.handled.load() == 10; }));
        event.set();
    });
    event.wait(INFINITE, true);
    poster.join();
    EXPECT_EQ(10, later.handled.load());
}

TEST(DbEventTest, ALimitedPumpingWaitRunsOutWithoutASignal) {
    DbEvent event;
    MessageCounter counter;
    counter.event = &event;
    ASSERT_TRUE(postCount(GetCurrentThreadId(), counter));
    const ULONGLONG start = GetTickCount64();
    event.wait(60, true);
    const ULONGLONG waited = elapsedSince(start);
    EXPECT_GE(waited, 55u);
    EXPECT_LT(waited, 1000u);
    EXPECT_EQ(1, counter.handled.load()) << "messages are dispatched while the time runs";
}

class CountingThread final : public DbThread {
public:
    std::atomic<int> runs{0};
    std::atomic<uint32_t> seenId{0};
    std::atomic<bool> release{false};

protected:
    void run() override {
        seenId = GetCurrentThreadId();
        ++runs;
        while (!release.load())
            std::this_thread::sleep_for(1ms);
    }
};

TEST(DbThreadTest, StartsOnceRunsAndJoins) {
    DbRefPtr<CountingThread> thread(new CountingThread);
    EXPECT_FALSE(thread->isRunning());
    thread->join(); // never started: nothing to wait for
    EXPECT_EQ(0u, thread->getThreadId());

    ASSERT_TRUE(thread->start());
    const uint32_t id = thread->getThreadId();
    EXPECT_NE(0u, id);
    EXPECT_TRUE(thread->isRunning());
    EXPECT_TRUE(thread->start()) << "a second start reports success";
    EXPECT_EQ(id, thread->getThreadId()) << "and leaves the first thread as it is";
    EXPECT_TRUE(eventually([&] { return thread->runs.load() == 1; }));
    EXPECT_EQ(id, thread->seenId.load());
    thread->release = true;
    thread->join();
    EXPECT_FALSE(thread->isRunning());
    EXPECT_TRUE(thread->hasFinishedRun());
    EXPECT_EQ(1, thread->runs.load());
}

// A request that records the order in which the worker ran it, and whether it was cancelled.
class OrderedRequest final : public BackgroundThreadRequest {
public:
    OrderedRequest(std::vector<int>& order, int number) : order_(order), number_(number) {}
    bool execute() override {
        order_.push_back(number_);
        return true;
    }
    void cancel() noexcept override { cancelled = true; }
    bool cancelled = false;

private:
    std::vector<int>& order_;
    int number_;
};

// A request that blocks the worker until it is released.
class GateRequest final : public BackgroundThreadRequest {
public:
    bool execute() override {
        inside = true;
        while (!open.load())
            std::this_thread::sleep_for(1ms);
        return true;
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> open{false};
};

class FailingInit final : public BackgroundThread {
protected:
    bool threadInit() override { return false; }
};

TEST(BackgroundThreadTest, RequestsRunInPostingOrderAndQueuedOnesAreCancelledAtStop) {
    DbRefPtr<BackgroundThread> worker(new BackgroundThread);
    ASSERT_TRUE(worker->start());
    GateRequest gate;
    worker->post(&gate);
    ASSERT_TRUE(eventually([&] { return gate.inside.load(); }));
    std::vector<int> order; // written by the worker only while the test waits
    std::vector<std::unique_ptr<OrderedRequest>> requests;
    for (int i = 0; i < 5; ++i) {
        requests.push_back(std::make_unique<OrderedRequest>(order, i));
        worker->post(requests.back().get());
    }
    EXPECT_EQ(5u, worker->getQueueLength());
    gate.open = true;
    for (auto& request : requests)
        request->waitUntilDone();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), order);

    // Queued while the worker is busy, then the stop: cancelled with result false.
    GateRequest second;
    worker->post(&second);
    ASSERT_TRUE(eventually([&] { return second.inside.load(); }));
    OrderedRequest queued(order, 9);
    worker->post(&queued);
    worker->stop();
    EXPECT_TRUE(worker->isStopping());
    second.open = true;
    queued.waitUntilDone();
    EXPECT_TRUE(queued.cancelled);
    EXPECT_FALSE(queued.getResult());
    worker->join();
    EXPECT_TRUE(worker->isClosed());
    // Posted after the end: cancelled at once rather than left waiting.
    OrderedRequest late(order, 10);
    worker->post(&late);
    late.waitUntilDone();
    EXPECT_TRUE(late.cancelled);
    EXPECT_EQ(5u, order.size());
    second.waitUntilDone();
    EXPECT_TRUE(second.getResult());
}

TEST(BackgroundThreadTest, AThreadWhoseSetUpFailsCancelsWhatIsPostedToIt) {
    DbRefPtr<BackgroundThread> worker(new FailingInit);
    std::vector<int> order;
    OrderedRequest early(order, 1);
    worker->post(&early); // queued before the thread even starts
    ASSERT_TRUE(worker->start());
    early.waitUntilDone();
    EXPECT_TRUE(early.cancelled);
    worker->join();
    EXPECT_TRUE(worker->isClosed());
    OrderedRequest late(order, 2);
    worker->post(&late);
    late.waitUntilDone();
    EXPECT_TRUE(late.cancelled);
    EXPECT_TRUE(order.empty());
}

// Requests outstanding at once on one thread have done events of their own; once given back
// the events are kept and lent again, one for each level that was outstanding.
TEST(DbDoneEventTest, OneEventForEachOutstandingLevelKeptAndLentAgain) {
    std::thread([] {
        EXPECT_EQ(0u, DbDoneEvent::keptByThisThread());
        DbEvent* outer = nullptr;
        DbEvent* inner = nullptr;
        {
            DbDoneEvent first;
            DbDoneEvent second;
            ASSERT_NE(nullptr, first.get());
            ASSERT_NE(nullptr, second.get());
            EXPECT_NE(first.get(), second.get());
            EXPECT_NE(first.get()->handle(), second.get()->handle());
            outer = first.get();
            inner = second.get();
            second.get()->set();
            EXPECT_FALSE(first.get()->isSet()) << "setting one level leaves the other alone";
        }
        EXPECT_EQ(2u, DbDoneEvent::keptByThisThread());
        {
            DbDoneEvent again;
            EXPECT_TRUE(again.get() == outer || again.get() == inner);
            EXPECT_FALSE(again.get()->isSet()) << "lent again not signalled";
            EXPECT_EQ(1u, DbDoneEvent::keptByThisThread());
        }
        EXPECT_EQ(2u, DbDoneEvent::keptByThisThread());
    }).join();
}

// A thread's kept events are closed when it ends; a request that outlives the thread that made
// it still completes, and its event goes with it.
TEST(DbDoneEventTest, AThreadThatEndsReleasesItsEvents) {
    const size_t before = DbDoneEvent::livingEvents();
    std::vector<int> order;
    std::unique_ptr<OrderedRequest> outliving;
    std::thread([&] {
        { DbDoneEvent used; }
        EXPECT_EQ(1u, DbDoneEvent::keptByThisThread());
        outliving = std::make_unique<OrderedRequest>(order, 1);
    }).join();
    EXPECT_EQ(before + 1, DbDoneEvent::livingEvents()) << "only the outliving request's event";
    DbRefPtr<BackgroundThread> worker(new BackgroundThread);
    ASSERT_TRUE(worker->start());
    worker->post(outliving.get());
    outliving->waitUntilDone();
    EXPECT_EQ(std::vector<int>{1}, order);
    worker->stop();
    worker->join();
    outliving.reset();
    // Given back on this thread, which keeps it.
    EXPECT_LE(DbDoneEvent::livingEvents(), before + 1);
}

// A poster that sleeps is woken by the worker; one that watches sees the request done without
// sleeping. Both read what the worker stored.
TEST(BackgroundThreadTest, APosterThatSleepsAndOneThatWatchesBothSeeTheRequestDone) {
    DbRefPtr<BackgroundThread> worker(new BackgroundThread);
    ASSERT_TRUE(worker->start());
    for (bool spin : {true, false}) {
        GateRequest gate;
        worker->post(&gate);
        ASSERT_TRUE(eventually([&] { return gate.inside.load(); }));
        std::thread opener([&] {
            std::this_thread::sleep_for(spin ? 0ms : 30ms);
            gate.open = true;
        });
        gate.waitUntilDone(spin);
        EXPECT_TRUE(gate.getResult()) << spin;
        opener.join();
    }
    worker->stop();
    worker->join();
}

// A request posted while the worker sleeps wakes it at once, not at its next look.
TEST(BackgroundThreadTest, APostWakesASleepingWorker) {
    DbRefPtr<BackgroundThread> worker(new BackgroundThread);
    ASSERT_TRUE(worker->start());
    std::vector<int> order;
    OrderedRequest first(order, 1);
    worker->post(&first);
    first.waitUntilDone();
    std::this_thread::sleep_for(20ms); // the worker is asleep again by now
    OrderedRequest second(order, 2);
    const ULONGLONG start = GetTickCount64();
    worker->post(&second);
    second.waitUntilDone();
    EXPECT_LT(elapsedSince(start), 500u);
    worker->stop();
    worker->join();
}

} // namespace
