// BackgroundThreadRequest: one unit of work for a BackgroundThread, owned by the thread that
// posts it (normally an object on its stack). The worker runs it at most once, or cancels it,
// and then marks it done; after that the worker no longer touches it.
//
// The poster watches the mark for a short while and sleeps on the request's done event only
// when the worker takes longer; the worker sets the event only for a poster that sleeps. The
// done event is borrowed from the thread that makes the request (DbDoneEvent).
#ifndef ZXQE_DBDLL_BACKGROUNDTHREADREQUEST_H
#define ZXQE_DBDLL_BACKGROUNDTHREADREQUEST_H

#include "dbdoneevent.h"

#include <atomic>
#include <cstdint>

class BackgroundThreadRequest {
public:
    BackgroundThreadRequest() noexcept = default;
    virtual ~BackgroundThreadRequest() = default;
    BackgroundThreadRequest(const BackgroundThreadRequest&) = delete;
    BackgroundThreadRequest& operator=(const BackgroundThreadRequest&) = delete;

    // The work itself, on the worker; true for success.
    virtual bool execute() = 0;
    // execute threw. Does nothing here.
    virtual void onException() noexcept {}
    // The worker stopped before it ran the request. Does nothing here.
    virtual void cancel() noexcept {}

    // True until the worker stores the outcome.
    bool getResult() const noexcept { return result; }
    // Whether the request has its done event (it could not be created otherwise): only then can
    // its poster wait for it.
    bool canBeWaitedFor() const noexcept { return doneEvent.get() != nullptr; }
    // Waits until the request is done; while it sleeps on the done event the posting thread
    // keeps its messages flowing. With spin (a request that the worker takes next) it watches
    // the request briefly before it sleeps.
    void waitUntilDone(bool spin = true) noexcept;

    // Runs the request here and now as the worker would: execute, onException when it throws,
    // the outcome stored and the request marked done.
    void runNow() noexcept;
    // Completes the request without running it: result false, cancel, marked done.
    void cancelNow() noexcept;

private:
    template <class T>
    friend class DbIntrusiveQueue;

    void finish(bool succeeded) noexcept;

    // The states of a request: outstanding, its poster asleep on the done event, done.
    static constexpr uint32_t kOutstanding = 0;
    static constexpr uint32_t kPosterAsleep = 1;
    static constexpr uint32_t kDone = 2;

    DbDoneEvent doneEvent;
    std::atomic<uint32_t> state{kOutstanding};
    bool result = true;
    // The next request in a worker's queue.
    BackgroundThreadRequest* next = nullptr;
};

#endif
