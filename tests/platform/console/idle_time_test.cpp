// The run's idle time: a stop (Ctrl-Z) counts whole, a wait for a key
// counts, and a stop during a wait counts once.
#include "platform/console/idle_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr std::int64_t kSecond = 1000000000;

TEST(IdleTime, AStopCountsWholeAndABackwardClockNothing) {
  const nanoseconds before = wm::idle::Total();
  wm::idle::StoppedFromSignal(7 * kSecond, 12 * kSecond);
  EXPECT_EQ(wm::idle::Total() - before, 5s);
  wm::idle::StoppedFromSignal(12 * kSecond, 7 * kSecond);
  EXPECT_EQ(wm::idle::Total() - before, 5s);
}

// The stop as the handler reports it: the clock read around a stretch that
// passes within the wait.
TEST(IdleTime, AStopWithinAWaitForAKeyCountsOnce) {
  const nanoseconds before = wm::idle::Total();
  const auto outside = std::chrono::steady_clock::now();
  std::int64_t stopped = 0;
  {
    const wm::idle::KeyWait waiting;
    const std::int64_t began = wm::idle::NowFromSignal();
    while (wm::idle::NowFromSignal() - began < 20 * kSecond / 1000) {
    }
    const std::int64_t ended = wm::idle::NowFromSignal();
    wm::idle::StoppedFromSignal(began, ended);
    stopped = ended - began;
  }
  // Twice the stop would be more than passed around the wait.
  const nanoseconds idle = wm::idle::Total() - before;
  EXPECT_GE(idle, nanoseconds(stopped));
  EXPECT_LE(idle, std::chrono::steady_clock::now() - outside);
}

TEST(IdleTime, AWaitForAKeyCountsItsLength) {
  const nanoseconds before = wm::idle::Total();
  const auto outside = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration inside{};
  {
    const wm::idle::KeyWait waiting;
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < 20ms) {
    }
    inside = std::chrono::steady_clock::now() - began;
  }
  // At least what passed within the wait, at most what passed around it.
  const nanoseconds idle = wm::idle::Total() - before;
  EXPECT_GE(idle, inside);
  EXPECT_LE(idle, std::chrono::steady_clock::now() - outside);
}

}  // namespace
