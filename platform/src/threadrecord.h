// What the kernel keeps for one thread: its id, its message queue once it has one, and, for a
// thread started by _beginthreadex, the thread object that is signalled when it ends.
#ifndef ZX_PLATFORM_THREADRECORD_H
#define ZX_PLATFORM_THREADRECORD_H

#include "messagequeue.h"
#include "threadobject.h"
#include "waiter.h"

namespace zx::kernel {

// Used under the kernel lock, except id() and setExitCode() on the record's own thread.
class ThreadRecord {
public:
    // Takes over one reference of thread (may be null).
    ThreadRecord(DWORD id, ThreadObject* thread) : id_(id), thread_(thread) {}
    // Frees the queue and its messages, and signals the thread object with the exit code.
    ~ThreadRecord();
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;

    DWORD id() const { return id_; }
    // Creates the queue when the thread has none; throws std::bad_alloc.
    MessageQueue& queue();
    bool hasQueue() const { return queue_ != nullptr; }
    void setExitCode(DWORD exitCode) { exitCode_ = exitCode; }

    // A wait of the thread, which has no queue, for a message among other objects: the first
    // message posted to the thread ends it (Waiter::offerMessage with index). Null: none.
    void watchForMessages(Waiter* waiter, DWORD index) {
        messageWatcher_ = waiter;
        messageIndex_ = index;
    }
    // A message was posted to the thread.
    void messagePosted();

private:
    const DWORD id_;
    ThreadObject* thread_;
    MessageQueue* queue_ = nullptr;
    DWORD exitCode_ = 0;
    Waiter* messageWatcher_ = nullptr;
    DWORD messageIndex_ = 0;
};

} // namespace zx::kernel

#endif
