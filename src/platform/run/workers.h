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

// The default number of workers: one per processor, at most four.
int DefaultWorkerCount();

// The workers of one run, shared by every step in turn. No thread starts
// until the first step that shares out its work asks for them, so a run
// that stops before costs nothing.
class WorkerPool {
 public:
  explicit WorkerPool(int workers) : workers_(workers) {}
  ~WorkerPool();  // waits for the jobs given, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Workers() const { return workers_; }
  // Starts the threads, unless they are running already.
  void Start();
  // A job must not throw: it keeps its own failures. The pool knows
  // nothing of whose a job is: whoever posts it waits for it.
  void Post(std::function<void()> job);
  // Several jobs at once, the idle workers woken together (one wake-up
  // call rather than one a job). Emptied once posted.
  void Post(std::vector<std::function<void()>>& jobs);

 private:
  void Run();
  void End();

  const int workers_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace wm
