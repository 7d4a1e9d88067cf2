// DbEvent: an event of the driver layer, owned by value inside its holder: the wake event of a
// worker, the done event of a request, the record event of a record pool. Unnamed and not
// signalled at creation; manual-reset unless asked otherwise.
//
// It keeps the event's object beside its handle, so that setting it, resetting it and looking at
// it go straight to the object, without the handle table and, while nothing sleeps on it,
// without any lock. A wait on a manual-reset event spins briefly before it sleeps.
#ifndef ZXQE_DBDLL_DBEVENT_H
#define ZXQE_DBDLL_DBEVENT_H

#include "win/event.h"
#include "win/handle.h"

class DbEvent {
public:
    explicit DbEvent(bool autoReset = false) noexcept;
    ~DbEvent();
    DbEvent(const DbEvent&) = delete;
    DbEvent& operator=(const DbEvent&) = delete;

    void set() noexcept;
    void reset() noexcept;
    // Whether the event is signalled now; it stays so (an auto-reset event is not taken).
    bool isSet() const noexcept { return ZxIsEventObjectSignalled(object) != FALSE; }
    // Waits until the event is signalled or the time-out (milliseconds, INFINITE allowed) has
    // passed. With pumpMessages the thread's messages are taken, translated and dispatched
    // while it waits, and the wait ends right after a dispatched message that signalled the
    // event; a dispatched message may re-enter the caller's code. Returns at once without an
    // event. With spin a manual-reset event is watched briefly before the thread sleeps.
    void wait(DWORD milliseconds, bool pumpMessages, bool spin = true) noexcept;

    HANDLE handle() const noexcept { return hEvent; }

private:
    HANDLE hEvent;
    ZXEVENTOBJECT object;
    bool autoReset;
};

#endif
