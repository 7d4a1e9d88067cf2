// DbIntrusiveQueue: a first-in first-out list of objects linked through their own `next`
// pointer, for objects that are in at most one such list at a time (queued requests, the records
// of a record pool). It never allocates, so adding never fails. Not locked: its owner guards it.
#ifndef ZXQE_DBDLL_DBINTRUSIVEQUEUE_H
#define ZXQE_DBDLL_DBINTRUSIVEQUEUE_H

#include <cstddef>

template <class T>
class DbIntrusiveQueue {
public:
    DbIntrusiveQueue() noexcept = default;
    DbIntrusiveQueue(const DbIntrusiveQueue&) = delete;
    DbIntrusiveQueue& operator=(const DbIntrusiveQueue&) = delete;

    bool empty() const noexcept { return head_ == nullptr; }
    size_t size() const noexcept { return size_; }

    void push(T* item) noexcept {
        item->next = nullptr;
        if (tail_)
            tail_->next = item;
        else
            head_ = item;
        tail_ = item;
        ++size_;
    }
    // The oldest item, taken out; null when empty.
    T* pop() noexcept {
        T* item = head_;
        if (!item)
            return nullptr;
        head_ = item->next;
        if (!head_)
            tail_ = nullptr;
        item->next = nullptr;
        --size_;
        return item;
    }
    // Moves every item of the other queue to the end of this one, in one step.
    void append(DbIntrusiveQueue& other) noexcept {
        if (other.empty())
            return;
        if (tail_)
            tail_->next = other.head_;
        else
            head_ = other.head_;
        tail_ = other.tail_;
        size_ += other.size_;
        other.head_ = nullptr;
        other.tail_ = nullptr;
        other.size_ = 0;
    }
    // Calls visit(item) for each item, oldest first.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (T* item = head_; item; item = item->next)
            visit(item);
    }

private:
    T* head_ = nullptr;
    T* tail_ = nullptr;
    size_t size_ = 0;
};

#endif
