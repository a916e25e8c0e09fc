// Process-wide pool of worker threads: a data-parallel map over an index range.
//
//   parallel_for(count, body, supervisor)  runs body(k) exactly once for every k
//                                          in [0, count) and returns true when all
//                                          of them have ended, while the calling
//                                          thread calls supervisor.supervise() at
//                                          short intervals; if that returns false,
//                                          no further item starts, the items
//                                          running end, and the map returns false.
//
// Method. One pool per process, built at the first map and kept for the life of
// the process (it is never torn down, so nothing has to be joined at exit).
// Workers are started as maps need them, never more than a map has items, and
// sleep on a condition variable between maps. Items are handed out one at a time
// from an atomic counter (dynamic scheduling down to single items, in increasing
// order), so uneven items balance themselves. Each item writes its own output
// slot (slot k for item k); the map does no merging.
//
// The calling thread takes part in the work. It calls
// supervise() after each of its items (which may, for example, turn the results
// already made into the caller's output and look for an interruption); once no
// item is left to claim it sleeps, waking at least every kSupervisionInterval
// and whenever the map ends, to call supervise() again. Computing between two
// calls keeps both processors of a two-core machine busy when the output takes
// as long to make as the items (the uniform-disk batch: 1.5x with the caller
// only supervising, 1.7x with it computing too).
//
// Size: the processors this process may run on (sched_getaffinity, not the
// machine's count), or QUORVINE_NUM_THREADS when that is a positive decimal
// integer (digits only; anything else is ignored). A requested count above
// max(256, processors available) is lowered to that: more threads than
// processors only add start-up time and memory, and 256 leaves room for
// deliberate oversubscription on any ordinary machine. That many threads
// compute: every map uses the caller and size - 1 workers. 1 means no worker threads at all: every item runs on the
// caller, in index order.
//
// Threads are created with a small stack (kWorkerStack: items are numerical
// kernels with shallow frames) and with every signal blocked, so signal
// handlers run on the application's own threads. A thread that cannot be
// created (the system's thread limit, an address-space limit) is not an error:
// the map runs on the threads that exist, down to the caller alone.
//
// Memory. A worker allocates nothing, and items run on workers must not either:
// they compute into storage the calling thread made, and they should not throw
// (throwing allocates the exception and, at a thread's first exception, the C++
// runtime's thread-local state). The C library gives each thread that
// allocates a heap arena of its own, reserving 64 MiB of address space that is
// kept for the life of the process: under an address-space limit (ulimit -v,
// common on clusters) eight workers that allocated exhausted a 150 MB process,
// the map failing and every later allocation of the program too. Capping the
// number of arenas (mallopt, MALLOC_ARENA_MAX) would change the whole program's
// allocator; workers that do not allocate need none. The pool itself keeps no
// thread-local storage. An item that does throw on a worker still works (its
// exception is rethrown on the caller) while memory lasts.
//
// Failures. An exception escaping body(k) (an InternalFault, or std::bad_alloc)
// is captured as a std::exception_ptr; no further items are started, the items
// already running finish, and the exception of the lowest failing index is
// rethrown on the calling thread. Items are handed out in increasing order, so
// every item below the first failure seen has run: the exception rethrown is
// that of the lowest failing index whatever the number of threads. An exception
// from supervise() stops the map the same way; it is rethrown once the items
// running have ended, unless an item failed, whose exception comes first. A map
// stopped by supervise() returning false rethrows nothing.
//
// Threads. Concurrent callers are served one map at a time. A map started from
// inside an item runs its items inline on that thread. The workers never call
// the Python interpreter: items must not either.
//
// Fork. pthread_atfork handlers make fork() wait for a running map to end, and
// let a child forget the parent's pool without touching it (its threads do not
// exist in the child): the child builds a pool of its own at its first map.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace quorvine::numeric {

// Longest sleep of the calling thread between two calls of supervise().
inline constexpr std::chrono::milliseconds kSupervisionInterval{2};

// Stack size of a worker thread.
inline constexpr std::size_t kWorkerStack = std::size_t{256} * 1024;

// The calling thread's work during a supervised map.
class Supervisor {
public:
    // True to go on, false to stop the map.
    virtual bool supervise() = 0;

protected:
    ~Supervisor() = default;
};

namespace detail {
using ItemFunction = void (*)(void* context, std::size_t index);
bool run_parallel(std::size_t count, ItemFunction item, void* context, Supervisor* supervisor);

template <class Body>
bool run_body(std::size_t count, Body& body, Supervisor* supervisor) {
    return run_parallel(
        count, [](void* context, std::size_t k) { (*static_cast<Body*>(context))(k); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))), supervisor);
}
}  // namespace detail

template <class Body>
[[nodiscard]] bool parallel_for(std::size_t count, Body&& body, Supervisor& supervisor) {
    return detail::run_body<std::remove_reference_t<Body>>(count, body, &supervisor);
}

}  // namespace quorvine::numeric
