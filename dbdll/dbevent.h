// DbEvent: an event of the driver layer, owned by value inside its holder: the wake event of a
// worker, the done event of a request, the record event of a record pool. Unnamed and not
// signalled at creation; manual-reset unless asked otherwise.
#ifndef ZXQE_DBDLL_DBEVENT_H
#define ZXQE_DBDLL_DBEVENT_H

#include "win/handle.h"

class DbEvent {
public:
    explicit DbEvent(bool autoReset = false) noexcept;
    ~DbEvent();
    DbEvent(const DbEvent&) = delete;
    DbEvent& operator=(const DbEvent&) = delete;

    void set() noexcept;
    void reset() noexcept;
    // Waits until the event is signalled or the time-out (milliseconds, INFINITE allowed) has
    // passed. With pumpMessages the thread's messages are taken, translated and dispatched
    // while it waits, and the wait ends right after a dispatched message that signalled the
    // event; a dispatched message may re-enter the caller's code. Returns at once without an
    // event.
    void wait(DWORD milliseconds, bool pumpMessages) noexcept;

    HANDLE handle() const noexcept { return hEvent; }

private:
    HANDLE hEvent;
};

#endif
