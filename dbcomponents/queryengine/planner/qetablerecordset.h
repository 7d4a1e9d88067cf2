// The sets of driver table records the planner's dependency graphs work with: sorted vectors of
// record references without duplicates, ordered by the index the planner gave each record when
// it made it (QETableRecords), so that a query plans the same way in every run whatever the
// addresses of its records. Membership is by that index, which names one record.
#ifndef ZXQE_PLANNER_QETABLERECORDSET_H
#define ZXQE_PLANNER_QETABLERECORDSET_H

#include "zxdb_shared/zxdb_types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

// One record of the planner's table records and its index among them.
struct QETableRecordRef {
    uint32_t index = 0;
    DbTableInfo* record = nullptr;

    friend bool operator==(const QETableRecordRef& a, const QETableRecordRef& b) noexcept {
        return a.index == b.index;
    }
    friend bool operator<(const QETableRecordRef& a, const QETableRecordRef& b) noexcept {
        return a.index < b.index;
    }
};

// The growing operations allocate and may throw std::bad_alloc; the graphs that use them catch
// it at their boundary.
class QETableRecordSet {
public:
    using const_iterator = std::vector<QETableRecordRef>::const_iterator;

    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    const QETableRecordRef& operator[](size_t i) const noexcept { return items_[i]; }
    void reserve(size_t count) { items_.reserve(count); }
    void clear() noexcept { items_.clear(); }

    // True when the record was not held before.
    bool insert(const QETableRecordRef& item) {
        const auto at = std::lower_bound(items_.begin(), items_.end(), item);
        if (at != items_.end() && *at == item)
            return false;
        items_.insert(at, item);
        return true;
    }
    // True when the record was held.
    bool erase(const QETableRecordRef& item) noexcept {
        const auto at = std::lower_bound(items_.begin(), items_.end(), item);
        if (at == items_.end() || !(*at == item))
            return false;
        items_.erase(at);
        return true;
    }
    bool contains(const QETableRecordRef& item) const noexcept {
        return std::binary_search(items_.begin(), items_.end(), item);
    }
    // How many members of the other set this one holds.
    size_t countHeld(const QETableRecordSet& other) const noexcept {
        size_t count = 0;
        auto mine = items_.begin();
        for (auto theirs = other.begin(); theirs != other.end() && mine != items_.end();) {
            if (*mine < *theirs)
                ++mine;
            else if (*theirs < *mine)
                ++theirs;
            else
                ++count, ++mine, ++theirs;
        }
        return count;
    }
    bool holdsAll(const QETableRecordSet& other) const noexcept {
        return countHeld(other) == other.size();
    }
    bool holdsAny(const QETableRecordSet& other) const noexcept { return countHeld(other) != 0; }
    // True when something was added (removed).
    bool unite(const QETableRecordSet& other) {
        const size_t before = items_.size();
        std::vector<QETableRecordRef> merged;
        merged.reserve(items_.size() + other.size());
        std::set_union(items_.begin(), items_.end(), other.begin(), other.end(),
                       std::back_inserter(merged));
        items_.swap(merged);
        return items_.size() != before;
    }
    bool subtract(const QETableRecordSet& other) noexcept {
        const size_t before = items_.size();
        items_.erase(
            std::remove_if(items_.begin(), items_.end(),
                           [&other](const QETableRecordRef& item) { return other.contains(item); }),
            items_.end());
        return items_.size() != before;
    }
    // The members both sets hold.
    static QETableRecordSet intersection(const QETableRecordSet& a, const QETableRecordSet& b) {
        QETableRecordSet both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                              std::back_inserter(both.items_));
        return both;
    }

    friend bool operator==(const QETableRecordSet& a, const QETableRecordSet& b) noexcept {
        return a.items_ == b.items_;
    }

private:
    std::vector<QETableRecordRef> items_;
};

#endif
