#include "runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, RunsTaskOffTheCallingThread) {
    std::promise<std::thread::id> ran_on;
    auto result = ran_on.get_future();
    spawn([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_NE(result.get(), std::this_thread::get_id());
}

// Tasks that each wait for all the others only finish when they really run side by side; more of
// them than a machine has cores shows that a blocked task does not hold up the queue.
TEST(Runtime, RunsManyBlockedTasksAtOnce) {
    constexpr int kTasks = 24;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable all_here;
        int arrived = 0;
        int met = 0;
    };
    auto meeting = std::make_shared<Meeting>();
    for (int i = 0; i < kTasks; ++i)
        spawn([meeting] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->arrived;
            meeting->all_here.notify_all();
            if (meeting->all_here.wait_for(lock, 10s, [&] { return meeting->arrived == kTasks; }))
                ++meeting->met;
            meeting->all_here.notify_all();
        });
    std::unique_lock lock(meeting->mutex);
    meeting->all_here.wait_for(lock, 20s, [&] { return meeting->met == kTasks; });
    EXPECT_EQ(meeting->met, kTasks);
}

TEST(Runtime, KeepsRunningAfterATaskThrows) {
    for (int i = 0; i < 4; ++i)
        spawn([] { throw std::runtime_error("task failed"); });
    std::promise<void> ran;
    auto result = ran.get_future();
    spawn([&ran] { ran.set_value(); });
    EXPECT_EQ(result.wait_for(10s), std::future_status::ready);
}

TEST(Runtime, TaskCanSpawnFurtherTasks) {
    std::promise<void> inner_ran;
    auto result = inner_ran.get_future();
    spawn([&inner_ran] { spawn([&inner_ran] { inner_ran.set_value(); }); });
    EXPECT_EQ(result.wait_for(10s), std::future_status::ready);
}

} // namespace
} // namespace tw
