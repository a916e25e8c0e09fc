// Process-wide pool of worker threads: a data-parallel map over an index range.
//
//   parallel_for(count, body)   runs body(k) exactly once for every k in
//                               [0, count) and returns when all of them have ended.
//
// Method. One pool per process, built at the first parallel_for that has more
// than one item and kept for the life of the process (it is never torn down, so
// nothing has to be joined at exit). The calling thread takes part in the work;
// the other threads sleep on a condition variable between maps. Items are handed
// out one at a time from an atomic counter (dynamic scheduling down to single
// items, in increasing order), so uneven items balance themselves. Each item
// writes its own output slot (slot k for item k); the map does no merging.
//
// Size: the processors this process may run on (sched_getaffinity, not the
// machine's count), or QUORVINE_NUM_THREADS when that is a positive decimal
// integer (digits only; anything else is ignored). A requested count above
// max(256, processors available) is lowered to that: more threads than
// processors only add start-up time and memory, and 256 leaves room for
// deliberate oversubscription on any ordinary machine. 1 means no worker threads
// at all: every item runs on the caller, in index order.
//
// Failures. An exception escaping body(k) (an InternalFault, or std::bad_alloc)
// is captured as a std::exception_ptr; no further items are started, the items
// already running finish, and the exception of the lowest failing index is
// rethrown on the calling thread. Items are handed out in increasing order, so
// every item below the first failure seen has run: the exception rethrown is
// that of the lowest failing index whatever the number of threads.
//
// Threads. Concurrent callers are served one map at a time. A parallel_for
// called from inside an item runs its items inline on that thread. Workers block
// every signal, so signal handlers run on the application's own threads. The
// workers never call the Python interpreter: items must not either.
//
// Fork. pthread_atfork handlers make fork() wait for a running map to end, and
// let a child forget the parent's pool without touching it (its threads do not
// exist in the child): the child builds a pool of its own at its first map.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace quorvine::numeric {

namespace detail {
using ItemFunction = void (*)(void* context, std::size_t index);
void run_parallel(std::size_t count, ItemFunction item, void* context);
}  // namespace detail

template <class Body>
void parallel_for(std::size_t count, Body&& body) {
    using BodyType = std::remove_reference_t<Body>;
    detail::run_parallel(
        count, [](void* context, std::size_t k) { (*static_cast<BodyType*>(context))(k); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

}  // namespace quorvine::numeric
