#include "runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <glib.h>

namespace tw {

namespace {

// A pool that grows while every worker is busy, so that a task waiting long on the network never
// holds up the ones queued behind it; workers never exit, which keeps the pool small in practice.
class WorkerPool {
public:
    void submit(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        queue_.push_back(std::move(task));
        if (idle_ < queue_.size() && workers_ < kMaxWorkers) {
            ++workers_;
            ++idle_; // counted as idle from the start, so the next submit does not start another
            std::thread([this] { work(); }).detach();
        }
        lock.unlock();
        ready_.notify_one();
    }

private:
    // Tasks beyond this many at once wait in the queue.
    static constexpr std::size_t kMaxWorkers = 64;

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !queue_.empty(); });
            --idle_;
            auto task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run(task);
            task = nullptr; // release what the task captured before waiting again
            lock.lock();
            ++idle_;
        }
    }

    static void run(const std::function<void()>& task) {
        // A task that throws must not end the process; its text may hold call data, so it is not
        // logged.
        try {
            task();
        } catch (...) {
            g_warning("a runtime task ended with an exception");
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
};

WorkerPool& pool() {
    // Never destroyed: detached workers may still be waiting on it while the process exits.
    static WorkerPool* instance = new WorkerPool;
    return *instance;
}

} // namespace

void spawn(std::function<void()> task) {
    pool().submit(std::move(task));
}

} // namespace tw
