#include "dbevent.h"

#include "dbspinwait.h"
#include "qeassert.h"

#include "win/event.h"
#include "win/message.h"
#include "win/tickcount.h"
#include "win/wait.h"

namespace {

// What is left of a time-out that began at start; 0 once it has run out.
DWORD remainingTime(DWORD milliseconds, ULONGLONG start) noexcept {
    if (milliseconds == INFINITE)
        return INFINITE;
    const ULONGLONG elapsed = GetTickCount64() - start;
    return elapsed >= milliseconds ? 0 : DWORD(milliseconds - elapsed);
}

} // namespace

DbEvent::DbEvent(bool autoResetEvent) noexcept
    : hEvent(CreateEventW(nullptr, autoResetEvent ? FALSE : TRUE, FALSE, nullptr)),
      object(hEvent ? ZxGetEventObject(hEvent) : nullptr), autoReset(autoResetEvent) {
    QE_ASSERT(hEvent != NULL);
}

DbEvent::~DbEvent() {
    if (hEvent)
        CloseHandle(hEvent);
}

void DbEvent::set() noexcept {
    QE_ASSERT(object != NULL);
    ZxSetEventObject(object);
}

void DbEvent::reset() noexcept {
    QE_ASSERT(object != NULL);
    ZxResetEventObject(object);
}

void DbEvent::wait(DWORD milliseconds, bool pumpMessages, bool spin) noexcept {
    if (!hEvent)
        return;
    // A manual-reset event can be watched without being taken: a set that comes within the spin
    // ends the wait before the thread sleeps. (An auto-reset event's signal is taken by the wait
    // itself.)
    if (spin && !autoReset && milliseconds != 0 && DbSpinUntil([this] { return isSet(); }))
        return;
    if (!pumpMessages) {
        const DWORD dwResult = WaitForSingleObject(hEvent, milliseconds);
        QE_ASSERT(dwResult == WAIT_OBJECT_0 || dwResult == WAIT_TIMEOUT);
        (void)dwResult;
        return;
    }
    const ULONGLONG start = GetTickCount64();
    DWORD left = milliseconds;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &hEvent, FALSE, left, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_TIMEOUT)
            return;
        if (woken != WAIT_OBJECT_0 + 1) {
            QE_ASSERT(false);
            return;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            const DWORD dwResult = WaitForSingleObject(hEvent, 0);
            QE_ASSERT(dwResult == WAIT_OBJECT_0 || dwResult == WAIT_TIMEOUT);
            if (dwResult == WAIT_OBJECT_0)
                return;
        }
        left = remainingTime(milliseconds, start);
        if (left == 0)
            return;
    }
}
