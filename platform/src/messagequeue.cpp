/*
 * Stores messages in posting order and wakes both the owner blocked in waitForPost and the waits
 * linked to the queue.
 */
#include "messagequeue.h"

namespace zx::kernel {

void MessageQueue::post(const MSG& message) {
    // Comes first: if it throws, the count is unchanged and nobody is woken.
    messages_.push_back(message);
    ++posts_;
    posted_.notify_all();
    wakeWaiters();
}

bool MessageQueue::take(MSG& out, UINT min, UINT max, bool remove) {
    const bool any = min == 0 && max == 0;
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (any || (it->message >= min && it->message <= max)) {
            out = *it;
            if (remove)
                messages_.erase(it);
            return true;
        }
    }
    return false;
}

void MessageQueue::waitForPost(std::unique_lock<std::mutex>& lock) {
    // Counts posts instead of testing for emptiness, since the queue may hold messages that the
    // caller's filter passes over.
    const uint64_t seen = posts_;
    posted_.wait(lock, [&] { return posts_ != seen; });
}

} // namespace zx::kernel
