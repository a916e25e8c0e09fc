#include "numeric/pool.hpp"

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
#include <system_error>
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

// True on a thread while it runs an item: a nested map then runs inline.
thread_local bool t_inside_item = false;

// One map in progress. Lives on the caller's stack for the length of the map.
struct Job {
    Job(std::size_t n, detail::ItemFunction function, void* data)
        : count(n), item(function), context(data) {}

    std::size_t count;
    detail::ItemFunction item;
    void* context;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex fault_mutex;
    std::size_t fault_index = std::numeric_limits<std::size_t>::max();
    std::exception_ptr fault;
    std::size_t participants = 0;  // workers inside this job (guarded by Pool::mutex_)

    // Claims and runs items until none are left or one has failed.
    void work() {
        const bool outer = t_inside_item;
        t_inside_item = true;
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) break;
            try {
                item(context, k);
            } catch (...) {
                record_fault(k, std::current_exception());
            }
        }
        t_inside_item = outer;
    }

    void record_fault(std::size_t k, std::exception_ptr error) {
        std::lock_guard lock(fault_mutex);
        if (k < fault_index) {
            fault_index = k;
            fault = std::move(error);
        }
        stop.store(true, std::memory_order_relaxed);
    }

    void rethrow_fault() const {
        if (fault) std::rethrow_exception(fault);
    }
};

class Pool {
public:
    explicit Pool(std::size_t threads) { spawn_workers(threads > 0 ? threads - 1 : 0); }

    // Runs the job on the caller and every worker that wakes in time; returns
    // once all items have ended and no worker refers to the job any more.
    void run(Job& job) {
        if (workers_ == 0 || job.count == 1) {
            job.work();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            ++generation_;
        }
        work_ready_.notify_all();
        job.work();
        std::unique_lock lock(mutex_);
        job_left_.wait(lock, [&] { return job.participants == 0; });
        job_ = nullptr;
    }

private:
    // Workers start with every signal blocked (they inherit the mask in force
    // when they are created). A thread that cannot be created leaves a smaller pool.
    void spawn_workers(std::size_t wanted) {
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        for (std::size_t i = 0; i < wanted; ++i) {
            try {
                std::thread(&Pool::worker_loop, this).detach();
                ++workers_;
            } catch (const std::system_error&) {
                break;
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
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
            job.work();
            lock.lock();
            if (--job.participants == 0) job_left_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_left_;
    Job* job_ = nullptr;
    std::uint64_t generation_ = 0;
    std::size_t workers_ = 0;
};

// The process's pool, built on first use and deliberately never destroyed.
// g_mutex guards it and serialises maps; fork() holds it across the fork.
std::mutex g_mutex;
Pool* g_pool = nullptr;

void before_fork() { g_mutex.lock(); }
void after_fork_in_parent() { g_mutex.unlock(); }
void after_fork_in_child() {
    // The parent's workers do not exist here; their pool object is abandoned
    // (never joined, never destroyed) and the child builds its own when needed.
    g_pool = nullptr;
    g_mutex.unlock();
}

Pool& process_pool() {
    if (g_pool == nullptr) {
        static const bool registered =
            pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
        (void)registered;
        g_pool = new Pool(configured_threads());
    }
    return *g_pool;
}

}  // namespace

namespace detail {

void run_parallel(std::size_t count, ItemFunction item, void* context) {
    if (count == 0) return;
    Job job(count, item, context);
    if (t_inside_item || count == 1) {
        job.work();
    } else {
        std::lock_guard lock(g_mutex);
        process_pool().run(job);
    }
    job.rethrow_fault();
}

}  // namespace detail
}  // namespace quorvine::numeric
