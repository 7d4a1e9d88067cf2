#include "backgroundthreadrequest.h"

#include "dbspinwait.h"
#include "qeassert.h"

#include <thread>

void BackgroundThreadRequest::runNow() noexcept {
    bool succeeded = false;
    try {
        succeeded = execute();
    } catch (...) {
        QE_ASSERT(false);
        onException();
        succeeded = false;
    }
    finish(succeeded);
}

void BackgroundThreadRequest::waitUntilDone(bool spin) noexcept {
    const auto done = [this] { return state.load(std::memory_order_acquire) == kDone; };
    if (spin ? DbSpinUntil(done) : done())
        return;
    DbEvent* event = doneEvent.get();
    if (!event) {
        // Nothing to sleep on (its creation failed): the request is still the worker's until
        // it is done, so the poster yields until then.
        while (!done())
            std::this_thread::yield();
        return;
    }
    uint32_t expected = kOutstanding;
    // Done since the look: nothing to sleep for.
    if (!state.compare_exchange_strong(expected, kPosterAsleep, std::memory_order_acq_rel))
        return;
    event->wait(INFINITE, true, false);
}

void BackgroundThreadRequest::cancelNow() noexcept {
    result = false;
    cancel();
    finish(false);
}

void BackgroundThreadRequest::finish(bool succeeded) noexcept {
    DbEvent* event = doneEvent.get();
    result = succeeded;
    // The poster may return as soon as the request is marked done: nothing of the request is
    // touched after that. A poster asleep waits for the event, which lives on with its thread.
    if (state.exchange(kDone, std::memory_order_acq_rel) == kPosterAsleep)
        event->set();
}
