// QESessionAnchor: what an object that may outlive its session (an error collection kept as a
// thread's error information) holds instead of a plain session pointer. The session clears the
// anchor when its destruction begins, so the holder sees null from then on instead of a
// destroyed session.
#ifndef ZXQE_QESESSIONANCHOR_H
#define ZXQE_QESESSIONANCHOR_H

#include <atomic>
#include <memory>

class CQESession;

class QESessionAnchor {
public:
    explicit QESessionAnchor(CQESession* session) noexcept : session_(session) {}

    // The session, or null once it is going away.
    CQESession* getSession() const noexcept { return session_.load(std::memory_order_acquire); }
    void clear() noexcept { session_.store(nullptr, std::memory_order_release); }

private:
    std::atomic<CQESession*> session_;
};

using QESessionAnchorPtr = std::shared_ptr<const QESessionAnchor>;

#endif
