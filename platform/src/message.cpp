/*
 * Provides thread messages without windows: PostThreadMessageW appends to the target thread's
 * queue, and PeekMessageW and GetMessageW take from the caller's own. Queues are touched only
 * under the kernel lock. DispatchMessageW then runs the callback that a WM_ZX_CALLBACK message
 * carries.
 */
#include "win/message.h"

#include "kernel.h"
#include "win/tickcount.h"

#include <new>

using zx::failWith;
using zx::kernel::Kernel;
using zx::kernel::MessageQueue;
using zx::kernel::ThreadRecord;

namespace {

// There are no windows: only thread messages, taken with a null window or (HWND)-1.
bool isThreadMessageFilter(HWND window) {
    return !window || window == reinterpret_cast<HWND>(intptr_t(-1));
}

// Why PeekMessageW or GetMessageW cannot look at the queue; ERROR_SUCCESS when they can.
DWORD filterError(LPMSG message, HWND window) {
    if (!message)
        return ERROR_INVALID_PARAMETER;
    return isThreadMessageFilter(window) ? ERROR_SUCCESS : ERROR_INVALID_WINDOW_HANDLE;
}

} // namespace

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG posted{nullptr, message, wParam, lParam, GetTickCount(), POINT{0, 0}, 0};
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    ThreadRecord* record = kernel.threads().find(threadId);
    if (!record)
        return failWith<BOOL>(ERROR_INVALID_THREAD_ID, FALSE);
    try {
        record->queue().post(posted);
    } catch (const std::bad_alloc&) {
        // The exception is turned into an error code here, so it does not leave the API call.
        return failWith<BOOL>(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    }
    record->messagePosted();
    return TRUE;
}

// Never blocks. FALSE means either no matching message or a failure, which also sets the last
// error.
BOOL PeekMessageW(LPMSG message, HWND window, UINT min, UINT max, UINT remove) {
    if (const DWORD error = filterError(message, window); error != ERROR_SUCCESS)
        return failWith<BOOL>(error, FALSE);
    Kernel& kernel = Kernel::instance();
    std::lock_guard<std::mutex> guard(kernel.lock());
    try {
        return kernel.threads().current().queue().take(*message, min, max,
                                                       (remove & PM_REMOVE) != 0);
    } catch (const std::bad_alloc&) {
        return failWith<BOOL>(ERROR_NOT_ENOUGH_MEMORY, FALSE);
    }
}

BOOL GetMessageW(LPMSG message, HWND window, UINT min, UINT max) {
    // Failure is -1 because 0 already stands for WM_QUIT; a caller that loops while the result is
    // nonzero would carry on after an error.
    if (const DWORD error = filterError(message, window); error != ERROR_SUCCESS)
        return failWith<BOOL>(error, -1);
    Kernel& kernel = Kernel::instance();
    std::unique_lock<std::mutex> lock(kernel.lock());
    MessageQueue* queue;
    try {
        queue = &kernel.threads().current().queue();
    } catch (const std::bad_alloc&) {
        return failWith<BOOL>(ERROR_NOT_ENOUGH_MEMORY, -1);
    }
    // The lock is held from the failed take until the wait begins, so no post can slip in between.
    // A post outside [min, max] also ends the wait, hence the new search each time round.
    while (!queue->take(*message, min, max, true))
        queue->waitForPost(lock);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

// wParam holds the function's address and lParam its argument. The callback runs without the
// kernel lock, so it may post or take messages itself.
LRESULT DispatchMessageW(const MSG* message) {
    if (message && message->message == WM_ZX_CALLBACK && message->wParam != 0)
        reinterpret_cast<ZXMSGCALLBACK>(message->wParam)(message->lParam);
    return 0;
}
