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

// The default number of workers: one per processor, at most `most`.
int DefaultWorkerCount(int most);

// The workers of one run, shared by every step in turn. No thread starts
// until the first step that shares out its work asks for them, so a run
// that stops before costs nothing. Start makes one; each thread makes the
// next as it begins, up to the count, so the conductor waits for a single
// start.
class WorkerPool {
 public:
  explicit WorkerPool(int workers) : workers_(workers) {}
  ~WorkerPool();  // waits for the jobs given, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int Workers() const { return workers_; }
  // Starts the first thread, unless one is running already.
  void Start();
  // How many threads have been started so far (for tests).
  int Started();
  // A job must not throw: it keeps its own failures. The pool knows
  // nothing of whose a job is: whoever posts it waits for it. Once the
  // pool is released, the job runs at once on the thread that posts it.
  void Post(std::function<void()> job);
  // No step shares out work any more: the threads end once the jobs given
  // are done, while the conductor goes on (the pool's end joins them).
  void Release();
  // Several jobs at once, the idle workers woken together (one wake-up
  // call rather than one a job). Emptied once posted.
  void Post(std::vector<std::function<void()>>& jobs);

 private:
  void Run();
  void End();
  // Called with the lock held: whether the thread that holds it is to
  // start one more (counted as starting from then on).
  bool OneMoreWanted();
  void StartOneMore();

  const int workers_;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::condition_variable started_;  // a thread being started is in threads_
  bool ending_ = false;
  bool noMore_ = false;  // a start failed on a worker: the threads there are do the work
  int starting_ = 0;     // threads being started, not yet in threads_
  std::vector<std::thread> threads_;
};

}  // namespace wm
