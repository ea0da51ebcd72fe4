#include "common/ordered_jobs.hpp"

#include <algorithm>
#include <cassert>
#include <new>
#include <system_error>
#include <utility>

namespace tarnwick {

std::thread OrderedJobs::startThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

OrderedJobs::OrderedJobs(unsigned workers, std::size_t window, ThreadStart start)
    : window_(std::max<std::size_t>(window, 1)), start_(std::move(start)), maxWorkers_(workers) {}

OrderedJobs::~OrderedJobs() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
        stopping_ = true;
        nextToTake_ = added_;  // the jobs not yet started are dropped
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

unsigned OrderedJobs::workersStarted() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(workers_.size());
}

void OrderedJobs::waitForRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock);
}

void OrderedJobs::waitForRoom(std::unique_lock<std::mutex>& lock) {
    // Without workers every job is handed on before add returns.
    changed_.wait(lock, [&] { return workers_.empty() || added_ - delivered_ < window_; });
}

void OrderedJobs::add(std::function<void()> run, std::function<void()> deliver) {
    std::unique_lock<std::mutex> lock(mutex_);
    assert(!stopping_);
    startWorkerIfNeeded();
    if (workers_.empty()) {
        // No worker: the calling thread does the job now, in order, since
        // every job before it was done the same way; a job that throws is
        // not counted.
        lock.unlock();
        run();
        deliver();
        lock.lock();
        ++added_;
        ++nextToTake_;
        ++firstPending_;
        ++delivered_;
        return;
    }
    waitForRoom(lock);
    pending_.push_back(Job{std::move(run), std::move(deliver)});
    ++added_;
    changed_.notify_all();
}

// With mutex_ held, for a job about to be added: one more worker when the
// jobs not yet taken, that one included, outnumber the idle workers.
void OrderedJobs::startWorkerIfNeeded() {
    const std::uint64_t waiting = added_ - nextToTake_ + 1;
    if (workers_.size() >= maxWorkers_ || waiting <= idle_) {
        return;
    }
    try {
        workers_.reserve(workers_.size() + 1);
        workers_.push_back(start_([this] { work(); }));
    } catch (const std::system_error&) {
        // No thread now is no thread later: go on with those there are.
        maxWorkers_ = static_cast<unsigned>(workers_.size());
    } catch (const std::bad_alloc&) {
        // Likewise when the memory for the thread's state runs out.
        maxWorkers_ = static_cast<unsigned>(workers_.size());
    }
}

void OrderedJobs::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [&] { return nextToTake_ < added_ || stopping_; });
        --idle_;
        if (nextToTake_ == added_) {
            return;  // stopping, and no job left
        }
        runNext(lock);
    }
}

// With mutex_ held by `lock`: runs the next job not yet taken (unlocked),
// then hands on every finished job that is next in order.
void OrderedJobs::runNext(std::unique_lock<std::mutex>& lock) {
    Job& job = pending_[static_cast<std::size_t>(nextToTake_ - firstPending_)];
    ++nextToTake_;
    // A deque keeps its elements in place while others are added at its
    // back or taken from its front, so `job` stays valid unlocked.
    const std::function<void()> run = std::move(job.run);
    lock.unlock();
    bool failed = false;
    try {
        run();
    } catch (...) {
        failed = true;
        lock.lock();
        if (!failure_) {
            failure_ = std::current_exception();
        }
        lock.unlock();
    }
    lock.lock();
    job.done = true;
    job.failed = failed;
    deliverReady(lock);
}

void OrderedJobs::deliverReady(std::unique_lock<std::mutex>& lock) {
    if (delivering_) {
        return;  // the thread that hands on jobs takes this one too
    }
    delivering_ = true;
    while (!abandoned_ && !pending_.empty() && pending_.front().done) {
        Job job = std::move(pending_.front());
        pending_.pop_front();
        ++firstPending_;
        lock.unlock();
        if (!job.failed) {
            try {
                job.deliver();
            } catch (...) {
                lock.lock();
                if (!failure_) {
                    failure_ = std::current_exception();
                }
                lock.unlock();
            }
        }
        lock.lock();
        ++delivered_;
        changed_.notify_all();
    }
    delivering_ = false;
}

void OrderedJobs::finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (nextToTake_ < added_) {
                runNext(lock);
            } else if (delivered_ == added_) {
                break;
            } else {
                changed_.wait(lock);
            }
        }
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    if (failure_) {
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
}

void runInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver) {
    const auto total =
        static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), std::max<std::size_t>(count, 1)));
    OrderedJobs jobs(total - 1);
    for (std::size_t i = 0; i < count; ++i) {
        jobs.add([&work, i] { work(i); }, [&deliver, i] { deliver(i); });
    }
    jobs.finish();
}

}  // namespace tarnwick
