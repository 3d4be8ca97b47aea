// The pool's threads: Start makes one and each makes the next, so every
// thread of the count comes up and works side by side with the others; a
// pool ended while its threads are still coming up joins every one; a
// released one finishes what it was given.
#include "platform/run/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <thread>

namespace {

class PoolOf : public ::testing::TestWithParam<int> {};

TEST_P(PoolOf, EveryThreadOfTheCountRunsAJobAtTheSameTime) {
  const int n = GetParam();
  std::latch allRunning(n);
  std::mutex m;
  std::set<std::thread::id> ids;
  {
    wm::WorkerPool pool(n);
    pool.Start();
    pool.Start();  // once started, a second Start adds none
    for (int k = 0; k < n; ++k)
      pool.Post([&] {
        {
          std::lock_guard<std::mutex> lock(m);
          ids.insert(std::this_thread::get_id());
        }
        allRunning.arrive_and_wait();  // returns only once n jobs run at once
      });
    allRunning.wait();
    EXPECT_EQ(pool.Started(), n);
  }
  EXPECT_EQ(ids.size(), std::size_t(n));
  EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Workers, PoolOf, ::testing::Values(1, 2, 4, 8));

TEST(Workers, APoolEndedAsItsThreadsComeUpRunsEveryJobPostedAndJoinsEveryThread) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> done{0};
    {
      wm::WorkerPool pool(8);
      pool.Start();
      for (int k = 0; k < 3; ++k) pool.Post([&] { ++done; });
    }
    ASSERT_EQ(done.load(), 3) << "round " << round;
  }
}

TEST(Workers, AReleasedPoolDoesTheJobsGivenAndRunsALaterOneOnThePostingThread) {
  std::atomic<int> done{0};
  std::thread::id laterRanOn;
  {
    wm::WorkerPool pool(4);
    pool.Start();
    for (int k = 0; k < 6; ++k) pool.Post([&] { ++done; });
    pool.Release();
    pool.Post([&] {
      laterRanOn = std::this_thread::get_id();
      ++done;
    });
    EXPECT_EQ(laterRanOn, std::this_thread::get_id());
  }
  EXPECT_EQ(done.load(), 7);
}

TEST(Workers, NoThreadBeforeStart) {
  wm::WorkerPool pool(4);
  EXPECT_EQ(pool.Started(), 0);
}

}  // namespace
