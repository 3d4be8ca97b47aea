// Worker threads for the byte work of a conversion. The thread that starts
// them (the conductor) keeps the screen, the signals and every open and
// create; a worker runs the jobs it is given, with every signal blocked, so
// Ctrl-C and the others are always handled by the conductor.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wm {

// The number of workers the conversion shares its work among (1: the
// sequential program, no thread started).
void SetWorkerCount(int n);
int WorkerCount();
// The default: one per processor, at most four.
int DefaultWorkerCount();

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();  // waits for the jobs given, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A job must not throw: it keeps its own failures.
  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace wm
