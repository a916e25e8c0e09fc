// A vector of the integrated routes' scratch whose first N elements live in
// place: a short call's per-node columns (a separation has some tens to a few
// hundred nodes) then take no allocation of their own (each column was a malloc
// and a free, about a tenth of a one-element flux-map call); beyond N its
// storage is on the heap, as a std::vector's.
//
// The std::vector operations the scratch uses, with one difference: elements
// added by resize are left unset (the scratch writes every element before it
// reads it). It refers to its own storage, so it is neither copied nor moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quorvine::integrated {

template <class T, std::size_t N>
class ShortVector {
public:
    ShortVector() = default;
    ShortVector(const ShortVector&) = delete;
    ShortVector& operator=(const ShortVector&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void clear() { size_ = 0; }
    void resize(std::size_t n) {
        if (n > capacity_) grow(std::max(n, 2 * capacity_));
        size_ = n;
    }
    void push_back(const T& value) {
        if (size_ == capacity_) grow(2 * capacity_);
        data_[size_++] = value;
    }

private:
    // Moves the elements to heap storage of `capacity` elements.
    void grow(std::size_t capacity) {
        std::vector<T> bigger(capacity);
        std::copy(data_, data_ + size_, bigger.begin());
        heap_ = std::move(bigger);
        data_ = heap_.data();
        capacity_ = capacity;
    }

    T inline_[N];
    std::vector<T> heap_;
    T* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

}  // namespace quorvine::integrated
