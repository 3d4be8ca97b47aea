// The workers: jobs queued together are all run, and one wake-up reaches
// as many idle workers as there are jobs waiting.
#include "platform/run/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits until `n` reaches `want`; false if that takes so long that the
// wait can only be for ever (a worker never woken).
bool Reaches(const std::atomic<int>& n, int want) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (n.load() < want) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// Jobs that each wait for all of them to be running at once: they end
// only if every one of them got a worker of its own from the one wake-up.
// Fewer jobs than workers, as many, and more jobs than workers (those
// beyond the workers just count).
TEST(WorkerPool, QueuedJobsAreAllRunAndOneWakeReachesAWorkerForEach) {
  constexpr int kWorkers = 4;
  for (int jobs : {1, 2, kWorkers, 3 * kWorkers}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    std::atomic<int> running{0}, ran{0};
    std::atomic<int> gaveUp{0};
    const int together = std::min(jobs, kWorkers);
    {
      wm::WorkerPool pool(kWorkers);
      pool.Start();
      // Every worker asleep before the jobs come, so that only the wake
      // can reach them.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (int k = 0; k < jobs; ++k)
        pool.Queue([&, k] {
          if (k < together) {
            ++running;
            if (!Reaches(running, together)) ++gaveUp;
          }
          ++ran;
        });
      pool.Wake();
    }  // waits for the jobs
    EXPECT_EQ(ran.load(), jobs);
    EXPECT_EQ(gaveUp.load(), 0);
  }
}

}  // namespace
