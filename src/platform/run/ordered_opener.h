// One thread that runs the jobs handed to it one after another, in the
// order they were handed: the creates and opens a line of units makes, off
// the conductor, in the order a sequential run makes them. One thread, not
// many: creates in one directory queue on that directory's lock however
// many threads make them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wm {

class OrderedOpener {
 public:
  // `afterRun`, when given, runs on the thread after each run of the jobs
  // that were waiting together (at most `most` of them): it may hand on
  // what they left for it at once.
  explicit OrderedOpener(std::function<void()> afterRun = {}, std::size_t most = 1)
      : afterRun_(std::move(afterRun)), most_(most) {}
  ~OrderedOpener();  // runs the jobs still handed, then ends the thread
  OrderedOpener(const OrderedOpener&) = delete;
  OrderedOpener& operator=(const OrderedOpener&) = delete;

  // A job must not throw: it keeps its own failures. The thread starts
  // with the first job, every signal blocked (the conductor handles them).
  void Post(std::function<void()> job);

 private:
  void Run();

  const std::function<void()> afterRun_;
  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::function<void()>> run_;  // the thread's: the jobs it runs now
  std::thread thread_;
};

}  // namespace wm
