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

namespace wm {

class OrderedOpener {
 public:
  OrderedOpener() = default;
  ~OrderedOpener();  // runs the jobs still handed, then ends the thread
  OrderedOpener(const OrderedOpener&) = delete;
  OrderedOpener& operator=(const OrderedOpener&) = delete;

  // A job must not throw: it keeps its own failures. The thread starts
  // with the first job, every signal blocked (the conductor handles them).
  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace wm
