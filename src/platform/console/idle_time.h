// The time a run spends not working: waiting for the operator's keys and
// stopped by Ctrl-Z. What the run reports as its time taken leaves it out.
#pragma once

#include <chrono>
#include <cstdint>

namespace wm::idle {

// All the time spent so far waiting for keys or stopped, a stop during a
// wait counted once.
std::chrono::nanoseconds Total();

// For as long as it lives the program waits for a key (or a line from a
// pipe): the wait counts as idle.
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  std::int64_t began_;
  std::int64_t stoppedBefore_;
};

// The monotonic clock in nanoseconds, and a stop of the process between two
// of its readings; both safe in a signal handler.
std::int64_t NowFromSignal();
void StoppedFromSignal(std::int64_t began, std::int64_t ended);

}  // namespace wm::idle
