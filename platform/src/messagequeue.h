// A thread's message queue; as a kernel object it is signalled while it holds a message, which
// is what MsgWaitForMultipleObjects waits for.
#ifndef ZX_PLATFORM_MESSAGEQUEUE_H
#define ZX_PLATFORM_MESSAGEQUEUE_H

#include "kernelobject.h"
#include "win/message.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace zx::kernel {

class MessageQueue final : public KernelObject {
public:
    static constexpr ObjectKind kKind = ObjectKind::MessageQueue;

    MessageQueue() : KernelObject(kKind) {}

    bool isSignalled() const override { return !messages_.empty(); }

    // Throws std::bad_alloc when the message can't be stored.
    void post(const MSG& message);
    // The oldest message in [min, max] (0, 0: any), removed when remove is set.
    bool take(MSG& out, UINT min, UINT max, bool remove);
    // Blocks the owning thread (kernel lock in lock) until the next post.
    void waitForPost(std::unique_lock<std::mutex>& lock);

private:
    std::deque<MSG> messages_;
    std::condition_variable posted_;
    uint64_t posts_ = 0;
};

} // namespace zx::kernel

#endif
