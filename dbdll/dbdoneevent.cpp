/*
 * Lends done events from a per-thread list: the constructor takes the head or makes a new event,
 * and the destructor pushes it back, so the last one returned is lent first. A separate per-thread
 * flag tells both when the list has been destroyed; from then on events are made and deleted
 * directly.
 */
#include "dbdoneevent.h"

#include <atomic>
#include <new>

namespace {

// Relaxed order is enough, as the counter publishes no other data.
std::atomic<size_t> g_livingEvents{0};

} // namespace

// An event with the link of the keeping list.
struct DbKeptEvent {
    DbKeptEvent() noexcept { g_livingEvents.fetch_add(1, std::memory_order_relaxed); }
    ~DbKeptEvent() { g_livingEvents.fetch_sub(1, std::memory_order_relaxed); }
    DbKeptEvent(const DbKeptEvent&) = delete;
    DbKeptEvent& operator=(const DbKeptEvent&) = delete;

    DbEvent event;
    DbKeptEvent* next = nullptr;
};

namespace {

using KeptEvent = DbKeptEvent;

// The events a thread keeps, closed when the thread ends.
class KeptEvents {
public:
    KeptEvents() noexcept = default;
    ~KeptEvents() {
        // Set before the list is emptied, so an event given back later on this thread is deleted,
        // not pushed onto a dead list.
        t_gone = true;
        while (KeptEvent* kept = first_) {
            first_ = kept->next;
            delete kept;
        }
    }
    KeptEvents(const KeptEvents&) = delete;
    KeptEvents& operator=(const KeptEvents&) = delete;

    KeptEvent* take() noexcept {
        KeptEvent* kept = first_;
        if (kept) {
            first_ = kept->next;
            --count_;
        }
        return kept;
    }
    void keep(KeptEvent* kept) noexcept {
        kept->next = first_;
        first_ = kept;
        ++count_;
    }
    size_t count() const noexcept { return count_; }

    // Whether this thread's keeping has ended (the thread is ending).
    static bool gone() noexcept { return t_gone; }

private:
    // Kept outside the object because it is read after the object's destructor has run.
    static constinit thread_local bool t_gone;

    KeptEvent* first_ = nullptr;
    size_t count_ = 0;
};

constinit thread_local bool KeptEvents::t_gone = false;

KeptEvents& keptEvents() noexcept {
    static thread_local KeptEvents kept;
    return kept;
}

} // namespace

DbDoneEvent::DbDoneEvent() noexcept : kept_(KeptEvents::gone() ? nullptr : keptEvents().take()) {
    if (kept_) {
        // A kept event may still be signalled from its last request, which would end the next wait
        // at once.
        kept_->event.reset();
        return;
    }
    kept_ = new (std::nothrow) KeptEvent;
    // A holder without a handle is dropped, so get() returns null for either failure.
    if (kept_ && !kept_->event.handle()) {
        delete kept_;
        kept_ = nullptr;
    }
}

DbDoneEvent::~DbDoneEvent() {
    if (!kept_)
        return;
    if (KeptEvents::gone())
        delete kept_;
    else
        keptEvents().keep(kept_);
}

DbEvent* DbDoneEvent::get() const noexcept {
    return kept_ ? &kept_->event : nullptr;
}

size_t DbDoneEvent::keptByThisThread() noexcept {
    return KeptEvents::gone() ? 0 : keptEvents().count();
}

size_t DbDoneEvent::livingEvents() noexcept {
    return g_livingEvents.load(std::memory_order_relaxed);
}
