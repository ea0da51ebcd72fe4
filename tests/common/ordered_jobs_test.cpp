// The one scheduler of the program's threads: jobs that finish in any
// order are handed on in the order they came, one at a time; no more
// threads than jobs; a thread that cannot be started leaves the work to
// the others, or to the calling thread.
#include "common/ordered_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

// Jobs of random lengths, so that they finish out of order.
std::vector<std::chrono::microseconds> randomLengths(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> micros(0, 300);
    std::vector<std::chrono::microseconds> lengths;
    for (std::size_t i = 0; i < count; ++i) {
        lengths.emplace_back(micros(random));
    }
    return lengths;
}

TEST(OrderedJobs, HandsJobsOnInOrderOneAtATimeWithinTheWindow) {
    struct Row {
        unsigned workers;
        std::size_t window;
    };
    for (const Row row : {Row{0, 1}, Row{1, 3}, Row{3, 5}, Row{3, SIZE_MAX}, Row{8, 2}}) {
        SCOPED_TRACE(std::to_string(row.workers) + " workers, window " + std::to_string(row.window));
        constexpr std::size_t kJobs = 300;
        const auto lengths = randomLengths(kJobs, row.workers * 31 + row.window);
        std::vector<std::size_t> handedOn;
        std::atomic<std::size_t> delivered{0};
        std::atomic<int> delivering{0};
        std::atomic<bool> windowKept{true};
        std::atomic<bool> oneAtATime{true};
        OrderedJobs jobs(row.workers, row.window);
        for (std::size_t i = 0; i < kJobs; ++i) {
            jobs.add(
                [&, i] {
                    if (i - delivered.load() >= row.window) {
                        windowKept = false;
                    }
                    std::this_thread::sleep_for(lengths[i]);
                },
                [&, i] {
                    if (delivering.fetch_add(1) != 0) {
                        oneAtATime = false;
                    }
                    handedOn.push_back(i);
                    delivered.fetch_add(1);
                    delivering.fetch_sub(1);
                });
        }
        jobs.finish();
        ASSERT_EQ(handedOn.size(), kJobs);
        for (std::size_t i = 0; i < kJobs; ++i) {
            ASSERT_EQ(handedOn[i], i);
        }
        EXPECT_TRUE(windowKept);
        EXPECT_TRUE(oneAtATime);
        EXPECT_LE(jobs.workersStarted(), row.workers);
    }
}

// Threads that ran jobs, as runInOrder used them.
std::set<std::thread::id> threadsOf(std::size_t count, unsigned threads) {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    std::vector<std::size_t> order;
    runInOrder(
        count, threads,
        [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        },
        [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order.size(), count);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], i);
    }
    return seen;
}

TEST(OrderedJobs, StartsNoMoreThreadsThanThereAreJobs) {
    EXPECT_EQ(threadsOf(1, 8), std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_LE(threadsOf(3, 8).size(), 3u);
    EXPECT_LE(threadsOf(40, 2).size(), 2u);
    EXPECT_TRUE(threadsOf(0, 4).empty());

    // One job, one worker, however many are allowed.
    OrderedJobs jobs(8);
    std::atomic<bool> released{false};
    jobs.add(
        [&] {
            while (!released) {
                std::this_thread::yield();
            }
        },
        [] {});
    EXPECT_EQ(jobs.workersStarted(), 1u);
    released = true;
    jobs.finish();
}

// A thread that cannot start: no thread left (std::system_error), or no
// memory for its state (std::bad_alloc).
TEST(OrderedJobs, GoesOnWithTheThreadsThatCouldStart) {
    struct Row {
        const char* what;
        int threadsThatStart;
        bool outOfMemory;
    };
    for (const Row row : {Row{"none", 0, false}, Row{"one", 1, false}, Row{"two", 2, false},
                          Row{"none, out of memory", 0, true}, Row{"one, out of memory", 1, true}}) {
        SCOPED_TRACE(row.what);
        int started = 0;
        const auto start = [&](std::function<void()> body) {
            if (started == row.threadsThatStart) {
                if (row.outOfMemory) {
                    throw std::bad_alloc();
                }
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return OrderedJobs::startThread(std::move(body));
        };
        OrderedJobs jobs(4, SIZE_MAX, start);
        std::vector<std::size_t> handedOn;
        std::set<std::thread::id> runners;
        std::mutex mutex;
        const auto lengths = randomLengths(50, 7);
        for (std::size_t i = 0; i < 50; ++i) {
            jobs.add(
                [&, i] {
                    std::this_thread::sleep_for(lengths[i]);
                    const std::lock_guard<std::mutex> lock(mutex);
                    runners.insert(std::this_thread::get_id());
                },
                [&, i] { handedOn.push_back(i); });
            if (row.threadsThatStart == 0) {
                // With no worker the calling thread does each job as it comes.
                ASSERT_EQ(handedOn.size(), i + 1);
            }
        }
        jobs.finish();
        EXPECT_EQ(started, row.threadsThatStart);
        ASSERT_EQ(handedOn.size(), 50u);
        for (std::size_t i = 0; i < handedOn.size(); ++i) {
            EXPECT_EQ(handedOn[i], i);
        }
        EXPECT_LE(runners.size(), static_cast<std::size_t>(row.threadsThatStart) + 1);
    }
}

TEST(OrderedJobs, AJobThatThrowsIsNotHandedOnAndItsExceptionLeavesFinish) {
    OrderedJobs jobs(2);
    std::vector<std::size_t> handedOn;
    for (std::size_t i = 0; i < 20; ++i) {
        jobs.add(
            [i] {
                if (i == 7) {
                    throw std::runtime_error("job 7");
                }
            },
            [&, i] { handedOn.push_back(i); });
    }
    EXPECT_THROW(jobs.finish(), std::runtime_error);
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < 20; ++i) {
        if (i != 7) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(handedOn, expected);
}

}  // namespace
}  // namespace tarnwick
