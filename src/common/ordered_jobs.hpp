// Jobs that run side by side and are handed on in the order they came: the
// one place where the program starts threads. The inputs of a command run
// as jobs whose results are taken in input order; the blocks of one large
// input run as jobs whose texts go to the files in input order.
//
//   OrderedJobs jobs(1, count);  // one worker beside the calling thread
//   for (std::size_t i = 0; i < count; ++i) {
//       jobs.add([&, i] { results[i] = weigh(inputs[i]); },  // on any thread
//                [&, i] { print(results[i]); });              // in order, one at a time
//   }
//   jobs.finish();  // the calling thread runs jobs too, until all are handed on
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {

class OrderedJobs {
public:
    // Starts one thread that runs `body`; may throw std::system_error as
    // the std::thread constructor does when the system has no thread left,
    // or std::bad_alloc when memory for its state runs out.
    using ThreadStart = std::function<std::thread(std::function<void()> body)>;

    // The std::thread constructor.
    static std::thread startThread(std::function<void()> body);

    // At most `workers` threads beside the calling one run the jobs (0: the
    // calling thread runs each job when it is added), and at most `window`
    // jobs (at least 1) are added and not yet handed on at any time.
    // Workers are started as jobs come: one more only when a job is added
    // that no idle worker can take, so never more threads than jobs. When
    // `start` fails (std::system_error, std::bad_alloc), no further thread
    // is tried and the jobs go on with the workers already started, or
    // with none: each job is then run by the calling thread when it is
    // added. Nothing is started here.
    explicit OrderedJobs(unsigned workers, std::size_t window = SIZE_MAX, ThreadStart start = startThread);
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;
    // Drops the jobs not yet started, waits for those running (handing on
    // none of them) and ends the workers: for a caller that leaves by an
    // exception. A caller that wants every job done calls finish().
    ~OrderedJobs();

    // Adds a job: `run` runs on some thread; `deliver` runs after the
    // `deliver` of every job added before it, one at a time, on whichever
    // thread finished the job or a job before it (never two at once). Waits
    // first while `window` jobs are not yet handed on. With no worker, runs
    // `run` and then `deliver` on the calling thread before it returns, and
    // an exception of either leaves this call.
    void add(std::function<void()> run, std::function<void()> deliver);

    // Waits while `window` jobs are not yet handed on: after it, the job
    // added next is not held back, and the oldest job of a full window has
    // been handed on. Returns at once with no worker.
    void waitForRoom();

    // Runs jobs not yet taken on the calling thread too, waits until every
    // job is handed on and ends the workers; no job is added after it. A
    // job whose `run` or `deliver` threw is not handed on (or not fully);
    // the first such exception is thrown again here once all is done.
    void finish();

    // Worker threads started so far.
    unsigned workersStarted() const;

private:
    struct Job {
        std::function<void()> run;
        std::function<void()> deliver;
        bool done = false;
        bool failed = false;
    };

    void work();
    void startWorkerIfNeeded();
    void runNext(std::unique_lock<std::mutex>& lock);
    void deliverReady(std::unique_lock<std::mutex>& lock);
    void waitForRoom(std::unique_lock<std::mutex>& lock);

    const std::size_t window_;
    ThreadStart start_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_:
    unsigned maxWorkers_;
    std::vector<std::thread> workers_;
    unsigned idle_ = 0;               // workers waiting for a job
    std::deque<Job> pending_;         // jobs not yet handed on, in order
    std::uint64_t firstPending_ = 0;  // the number of pending_.front()
    std::uint64_t added_ = 0;         // jobs added
    std::uint64_t nextToTake_ = 0;    // the job that runs next
    std::uint64_t delivered_ = 0;     // jobs handed on (or dropped after a failure)
    bool delivering_ = false;         // a thread hands jobs on
    bool stopping_ = false;
    bool abandoned_ = false;  // nothing more is handed on
    std::exception_ptr failure_;
};

// Runs work(i) for every i from 0 to count - 1 on up to `threads` threads,
// the calling one among them (so never more than `count`), and deliver(i)
// in the order of i, as OrderedJobs does: inputs in parallel, results in
// input order.
void runInOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& deliver);

}  // namespace tarnwick
