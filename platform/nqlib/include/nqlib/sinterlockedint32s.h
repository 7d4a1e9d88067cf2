// A signed 32-bit integer changed only by atomic (interlocked) operations, such as a reference
// count. SNonInterlockedRead reads it without ordering, for checks and diagnostics.
#ifndef NQLIB_SINTERLOCKEDINT32S_H
#define NQLIB_SINTERLOCKEDINT32S_H

#include <atomic>
#include <cstdint>

namespace NQLib500 {

class SInterlockedInt32s {
public:
    constexpr SInterlockedInt32s(int32_t value = 0) noexcept : m_value(value) {}
    SInterlockedInt32s(const SInterlockedInt32s&) = delete;
    SInterlockedInt32s& operator=(const SInterlockedInt32s&) = delete;

    /// Each returns the new value.
    int32_t increment() noexcept { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t decrement() noexcept { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t add(int32_t delta) noexcept {
        return m_value.fetch_add(delta, std::memory_order_acq_rel) + delta;
    }
    /// Returns the previous value.
    int32_t exchange(int32_t value) noexcept {
        return m_value.exchange(value, std::memory_order_acq_rel);
    }
    /// Stores `value` when the current value is `comparand`; returns the value found.
    int32_t compareExchange(int32_t value, int32_t comparand) noexcept {
        m_value.compare_exchange_strong(comparand, value, std::memory_order_acq_rel);
        return comparand;
    }
    int32_t read() const noexcept { return m_value.load(std::memory_order_acquire); }

private:
    friend int32_t SNonInterlockedRead(const SInterlockedInt32s* value) noexcept;

    std::atomic<int32_t> m_value;
};

static_assert(sizeof(SInterlockedInt32s) == 4, "a 32-bit count");

/// The value without ordering guarantees (still free of data races).
inline int32_t SNonInterlockedRead(const SInterlockedInt32s* value) noexcept {
    return value->m_value.load(std::memory_order_relaxed);
}

} // namespace NQLib500

#endif
