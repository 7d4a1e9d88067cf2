// The library's array: an ordered, index-addressed list of values over std::vector.
#ifndef NQLIB_SIARRAY_H
#define NQLIB_SIARRAY_H

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace NQLib500 {

template <class T>
class SIArray {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    static constexpr size_t npos = size_t(-1);

    size_t getSize() const noexcept { return m_items.size(); }
    bool isEmpty() const noexcept { return m_items.empty(); }

    /// Appends and returns the new element's index.
    size_t add(const T& value) {
        m_items.push_back(value);
        return m_items.size() - 1;
    }
    size_t add(T&& value) {
        m_items.push_back(std::move(value));
        return m_items.size() - 1;
    }
    /// Inserts before the index; an index at or past the end appends. (Rotations rather than
    /// vector insert and erase: the same moves, without GCC 12's false overflow warnings.)
    void insertAt(size_t index, T value) {
        m_items.push_back(std::move(value));
        if (index < m_items.size() - 1) {
            std::rotate(m_items.begin() + std::ptrdiff_t(index), m_items.end() - 1, m_items.end());
        }
    }
    /// False when the index is past the end.
    bool removeAt(size_t index) {
        if (index >= m_items.size()) {
            return false;
        }
        std::rotate(m_items.begin() + std::ptrdiff_t(index),
                    m_items.begin() + std::ptrdiff_t(index) + 1, m_items.end());
        m_items.pop_back();
        return true;
    }
    void removeAll() noexcept { m_items.clear(); }
    void reserve(size_t capacity) { m_items.reserve(capacity); }

    /// The index of the first element equal to the value, or npos.
    size_t find(const T& value) const {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == value) {
                return i;
            }
        }
        return npos;
    }

    T& operator[](size_t index) { return m_items[index]; }
    const T& operator[](size_t index) const { return m_items[index]; }
    /// Bounds-checked access (throws std::out_of_range).
    T& getAt(size_t index) { return m_items.at(index); }
    const T& getAt(size_t index) const { return m_items.at(index); }

    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }

    const std::vector<T>& items() const noexcept { return m_items; }

private:
    std::vector<T> m_items;
};

} // namespace NQLib500

#endif
