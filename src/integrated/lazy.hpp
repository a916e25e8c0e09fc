// An object of a call made on first use: the routes' scratch that only some
// separations need (the quadrature's planned nodes and columns, the far
// field's moments and lists), so that a call whose separations all take
// another route neither makes nor destroys it (their constructors and
// destructors were a third of an empty call's work). Its storage is the
// holder's own, left unset until the object is made (a std::optional clears
// it: 2.3 KB for the limb series); the object is destroyed with the holder.
// It refers to its own storage, so it is neither copied nor moved.
#pragma once

#include <new>
#include <utility>

namespace quorvine::integrated {

template <class T>
class Lazy {
public:
    Lazy() noexcept {}  // user-provided: the storage is never cleared
    Lazy(const Lazy&) = delete;
    Lazy& operator=(const Lazy&) = delete;
    ~Lazy() {
        if (made_) object()->~T();
    }

    // The object, made from args on the first call (later calls' args are not read).
    template <class... Args>
    T& get(Args&&... args) {
        if (!made_) {
            // default-initialised without arguments, as a local T would be:
            // T() would clear an aggregate's columns first (13 KB for the
            // quadrature's)
            if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(storage_)) T;
            else ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
            made_ = true;
        }
        return *object();
    }

private:
    T* object() { return std::launder(reinterpret_cast<T*>(storage_)); }

    alignas(T) unsigned char storage_[sizeof(T)];
    bool made_ = false;
};

}  // namespace quorvine::integrated
