// DbDoneEvent: the done event of a request, borrowed from the thread that makes the request for
// as long as the request lives. Each thread keeps the events its requests gave back and lends
// them again, so a carried call neither creates nor closes an event: a thread holds one event
// for each level of requests it has outstanding at once (a message dispatched while it waits may
// make a request of its own, which must not be woken by the first one's completion). The events
// a thread keeps are closed when it ends; an event given back on a thread that has ended its
// keeping (or by another thread after that) is closed at once.
#ifndef ZXQE_DBDLL_DBDONEEVENT_H
#define ZXQE_DBDLL_DBDONEEVENT_H

#include "dbevent.h"

#include <cstddef>

struct DbKeptEvent;

class DbDoneEvent {
public:
    // Borrows a kept event of the calling thread, not signalled, or makes a new one.
    DbDoneEvent() noexcept;
    // Gives the event back to the calling thread.
    ~DbDoneEvent();
    DbDoneEvent(const DbDoneEvent&) = delete;
    DbDoneEvent& operator=(const DbDoneEvent&) = delete;

    // Null when no event could be made.
    DbEvent* get() const noexcept;

    // The events the calling thread keeps now, lent ones not counted (for tests).
    static size_t keptByThisThread() noexcept;
    // The done events that exist now over all threads, lent or kept (for tests).
    static size_t livingEvents() noexcept;

private:
    DbKeptEvent* kept_;
};

#endif
