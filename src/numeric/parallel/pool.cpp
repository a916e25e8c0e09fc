#include "numeric/parallel/pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <memory>
#include <thread>

namespace quorvine::numeric {
namespace {

// Upper bound on QUORVINE_NUM_THREADS when the process has fewer processors.
constexpr std::size_t kThreadCap = 256;

// The processors this process may run on. The affinity mask is asked for with
// a growing buffer, since a fixed cpu_set_t covers only 1024 processors.
std::size_t available_processors() {
    for (int capacity = 1024; capacity <= (1 << 20); capacity *= 2) {
        cpu_set_t* set = CPU_ALLOC(capacity);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(capacity);
        const int status = sched_getaffinity(0, bytes, set);
        const int count = status == 0 ? CPU_COUNT_S(bytes, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (status == 0 && count > 0) return static_cast<std::size_t>(count);
        if (status != 0 && error == EINVAL) continue;
        break;
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? reported : 1;
}

// QUORVINE_NUM_THREADS as a positive count, or 0 when it is unset or not a
// positive decimal integer. Digits too many for the type give the largest count.
std::size_t requested_threads() {
    const char* text = std::getenv("QUORVINE_NUM_THREADS");
    if (text == nullptr || *text == '\0') return 0;
    const char* end = text + std::strlen(text);
    if (!std::all_of(text, end, [](char ch) { return ch >= '0' && ch <= '9'; })) return 0;
    std::size_t value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
    return (error == std::errc() && stop == end) ? value : 0;
}

std::size_t configured_threads() {
    const std::size_t processors = available_processors();
    const std::size_t requested = requested_threads();
    if (requested == 0) return processors;
    return std::min(requested, std::max(kThreadCap, processors));
}

// One map in progress. Lives on the caller's stack for the length of the map.
struct Job {
    Job(std::size_t n, detail::ItemFunction function, void* data)
        : count(n), item(function), context(data) {}

    std::size_t count;
    detail::ItemFunction item;
    void* context;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> ended{0};  // items claimed and ended
    std::atomic<bool> stop{false};
    std::mutex fault_mutex;
    std::size_t fault_index = std::numeric_limits<std::size_t>::max();
    std::exception_ptr fault;
    std::exception_ptr supervisor_fault;  // caller only
    bool stopped = false;                 // caller only: supervise() said stop
    std::size_t participants = 0;         // workers inside this job (guarded by Pool::mutex_)

    // Claims and runs items until none are left or the map stops. The caller
    // passes its supervisor (if any) to be consulted after each of its items.
    void work(Supervisor* supervisor) {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) break;
            try {
                item(context, k);
            } catch (...) {
                record_fault(k, std::current_exception());
            }
            ended.fetch_add(1, std::memory_order_release);
            if (supervisor != nullptr) consult(*supervisor);
        }
    }

    // On the calling thread: one call of supervise(); false or an exception stops the map.
    void consult(Supervisor& supervisor) {
        try {
            if (supervisor.supervise()) return;
            stopped = true;
        } catch (...) {
            supervisor_fault = std::current_exception();
        }
        stop.store(true, std::memory_order_relaxed);
    }

    bool finished() const {
        return participants == 0 &&
               (stop.load(std::memory_order_relaxed) || ended.load(std::memory_order_acquire) == count);
    }

    void record_fault(std::size_t k, std::exception_ptr error) {
        std::lock_guard lock(fault_mutex);
        if (k < fault_index) {
            fault_index = k;
            fault = std::move(error);
        }
        stop.store(true, std::memory_order_relaxed);
    }

    // After the map, on the calling thread: false if supervise() stopped it,
    // else rethrows an item's exception, then the supervisor's, else true.
    bool conclude() const {
        if (stopped) return false;
        if (fault) std::rethrow_exception(fault);
        if (supervisor_fault) std::rethrow_exception(supervisor_fault);
        return true;
    }
};

class Pool {
public:
    explicit Pool(std::size_t threads)
        : capacity_(std::max<std::size_t>(threads, 1)),
          worker_ids_(std::make_unique<std::atomic<pthread_t>[]>(capacity_)) {}

    // Runs the job on the caller and the workers it needs (started now if they
    // do not exist yet); returns once all items have ended
    // (or the map stopped) and no worker refers to the job any more.
    void run(Job& job, Supervisor* supervisor) {
        const std::size_t computing = std::min(job.count, capacity_);
        start_workers(computing - 1);
        if (workers_ == 0 || job.count == 1) {
            job.work(supervisor);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            ++generation_;
        }
        work_ready_.notify_all();
        job.work(supervisor);
        std::unique_lock lock(mutex_);
        while (!job_left_.wait_for(lock, kSupervisionInterval, [&] { return job.finished(); })) {
            if (supervisor == nullptr) continue;
            lock.unlock();
            job.consult(*supervisor);
            lock.lock();
        }
        job_ = nullptr;
    }

    // Whether this thread is one of the pool's workers, or the caller of the
    // map in progress: a map it starts is nested in one that is running.
    bool inside_map(pthread_t self) const {
        const std::size_t n = workers_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i) {
            if (pthread_equal(worker_ids_[i].load(std::memory_order_relaxed), self)) return true;
        }
        return map_running_.load(std::memory_order_acquire) &&
               pthread_equal(caller_.load(std::memory_order_relaxed), self);
    }

    // Marks the calling thread's map as in progress (including a map run
    // inline, whose items may start a nested one).
    void begin_map() {
        caller_.store(pthread_self(), std::memory_order_relaxed);
        map_running_.store(true, std::memory_order_release);
    }
    void end_map() { map_running_.store(false, std::memory_order_release); }

private:
    // Starts workers until there are `wanted`, with every signal blocked (they
    // inherit the mask in force when they are created) and a small stack, each
    // reporting that it runs before the next is started. A thread that cannot
    // be created ends the attempt; the map runs on the threads that exist, and
    // the next map tries again.
    void start_workers(std::size_t wanted) {
        if (workers_.load(std::memory_order_relaxed) >= wanted) return;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return;
        pthread_attr_setstacksize(&attributes, kWorkerStack);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        for (std::size_t n = workers_.load(std::memory_order_relaxed); n < wanted; ++n) {
            Start start{this};
            pthread_t thread;
            if (pthread_create(&thread, &attributes, &Pool::worker_entry, &start) != 0) break;
            if (!start.outcome()) break;
            worker_ids_[n].store(thread, std::memory_order_relaxed);
            workers_.store(n + 1, std::memory_order_release);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        pthread_attr_destroy(&attributes);
    }

    // A new worker's report to the thread that created it.
    struct Start {
        explicit Start(Pool* owner) : pool(owner) {}
        Pool* pool;
        std::mutex mutex;
        std::condition_variable changed;
        int state = 0;  // 0 pending, 1 ready, -1 failed (the thread has ended)

        void report(bool ready) {
            std::lock_guard lock(mutex);
            state = ready ? 1 : -1;
            changed.notify_one();
        }
        bool outcome() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return state != 0; });
            return state > 0;
        }
    };

    static void* worker_entry(void* context) {
        Start& start = *static_cast<Start*>(context);
        Pool* pool = start.pool;
        start.report(true);  // `start` is gone once this returns
        pool->worker_loop();
        return nullptr;
    }

    void worker_loop() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [&] { return job_ != nullptr && generation_ != seen; });
            seen = generation_;
            Job& job = *job_;
            ++job.participants;
            lock.unlock();
            job.work(nullptr);
            lock.lock();
            if (--job.participants == 0) job_left_.notify_all();
        }
    }

    const std::size_t capacity_;  // threads that compute in a map of enough items
    std::unique_ptr<std::atomic<pthread_t>[]> worker_ids_;
    std::atomic<std::size_t> workers_{0};
    std::atomic<pthread_t> caller_{};
    std::atomic<bool> map_running_{false};
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_left_;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
};

// The process's pool, built on first use and deliberately never destroyed.
// g_mutex serialises maps and building the pool; fork() holds it across the fork.
std::mutex g_mutex;
std::atomic<Pool*> g_pool{nullptr};

void before_fork() { g_mutex.lock(); }
void after_fork_in_parent() { g_mutex.unlock(); }
void after_fork_in_child() {
    // The parent's workers do not exist here; their pool object is abandoned
    // (never joined, never destroyed) and the child builds its own when needed.
    g_pool.store(nullptr, std::memory_order_relaxed);
    g_mutex.unlock();
}

Pool& process_pool() {
    Pool* pool = g_pool.load(std::memory_order_relaxed);
    if (pool == nullptr) {
        static const bool registered =
            pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
        (void)registered;
        pool = new Pool(configured_threads());
        g_pool.store(pool, std::memory_order_release);
    }
    return *pool;
}

bool nested_in_map() {
    const Pool* pool = g_pool.load(std::memory_order_acquire);
    return pool != nullptr && pool->inside_map(pthread_self());
}

}  // namespace

namespace detail {

bool run_parallel(std::size_t count, ItemFunction item, void* context, Supervisor* supervisor) {
    if (count == 0) return true;
    Job job(count, item, context);
    if (nested_in_map()) {
        job.work(supervisor);
    } else {
        std::lock_guard lock(g_mutex);
        Pool& pool = process_pool();
        pool.begin_map();
        struct EndMap {
            Pool& pool;
            ~EndMap() { pool.end_map(); }
        } end_map{pool};
        pool.run(job, supervisor);
    }
    return job.conclude();
}

}  // namespace detail
}  // namespace quorvine::numeric
