// Vectors of the quadrature's scratch whose storage, never their values, is
// kept from one call to the next: a short call's planned nodes and panels then
// take no allocation of their own (a 12 KB node vector and three smaller ones,
// each a malloc and a free, with the heap trimmed and grown again: about a tenth
// of a one-element flux-map call beside its elements).
//
// A KeptVector is a std::vector that starts with the storage of one given back
// earlier on the same thread (or none) and empty, and gives its own back,
// emptied, when it is destroyed: what passes from a call to the next is
// capacity alone, each vector being filled before it is read, as a new one
// would be. The spares are per thread (no lock, no interpreter assumed) and
// few (a call within a call takes what is left, or allocates); storage above
// kKeptCapacity elements is freed as before (a separation plans some tens to a
// few hundred nodes: at most four 48 KB node vectors and four panel vectors are
// kept per thread).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace quorvine::integrated {

inline constexpr std::size_t kKeptSpares = 4;
inline constexpr std::size_t kKeptCapacity = 1024;

template <class T>
struct KeptSpares {
    std::vector<T> spare[kKeptSpares];
    std::size_t count = 0;
};

template <class T>
KeptSpares<T>& kept_spares() {
    thread_local KeptSpares<T> spares;
    return spares;
}

template <class T>
class KeptVector : public std::vector<T> {
public:
    KeptVector() {
        KeptSpares<T>& spares = kept_spares<T>();
        if (spares.count > 0) base() = std::move(spares.spare[--spares.count]);
    }
    KeptVector(const KeptVector&) = delete;
    KeptVector& operator=(const KeptVector&) = delete;
    ~KeptVector() {
        const std::size_t capacity = this->capacity();
        if (capacity == 0 || capacity > kKeptCapacity) return;
        KeptSpares<T>& spares = kept_spares<T>();
        if (spares.count == kKeptSpares) return;
        this->clear();
        spares.spare[spares.count++] = std::move(base());
    }

private:
    std::vector<T>& base() { return *this; }
};

}  // namespace quorvine::integrated
