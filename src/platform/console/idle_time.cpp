#include "platform/console/idle_time.h"

#include <time.h>

#include <atomic>

namespace wm::idle {

namespace {

// Nanoseconds each; a signal handler adds to the stops, so both are
// lock-free atomics.
std::atomic<std::int64_t> g_waited{0};
std::atomic<std::int64_t> g_stopped{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

}  // namespace

std::int64_t NowFromSignal() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void StoppedFromSignal(std::int64_t began, std::int64_t ended) {
  if (ended > began) g_stopped.fetch_add(ended - began, std::memory_order_relaxed);
}

std::chrono::nanoseconds Total() {
  return std::chrono::nanoseconds(g_waited.load(std::memory_order_relaxed) +
                                  g_stopped.load(std::memory_order_relaxed));
}

KeyWait::KeyWait()
    : began_(NowFromSignal()), stoppedBefore_(g_stopped.load(std::memory_order_relaxed)) {}

KeyWait::~KeyWait() {
  // A stop within the wait is counted among the stops already.
  const std::int64_t waited = NowFromSignal() - began_ -
                              (g_stopped.load(std::memory_order_relaxed) - stoppedBefore_);
  if (waited > 0) g_waited.fetch_add(waited, std::memory_order_relaxed);
}

}  // namespace wm::idle
