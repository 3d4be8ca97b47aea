#include "platform/run/workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace wm {

int DefaultWorkerCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 4u));
}

void WorkerPool::Start() {
  if (!threads_.empty()) return;
  // A thread starts with the signal mask of the one that makes it. The
  // signals a fault of the thread itself raises stay open, so that such a
  // fault is reported where it happens.
  sigset_t all, before;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Those that did start end again; a later Start may try once more.
    End();
    threads_.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = false;
    }
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WorkerPool::~WorkerPool() { End(); }

void WorkerPool::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::Post(std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  std::size_t posted = 0;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    for (; posted < jobs.size(); ++posted) jobs_.push_back(std::move(jobs[posted]));
  } catch (...) {
    // Those posted run; the rest stay with the caller.
    jobs.erase(jobs.begin(), jobs.begin() + std::ptrdiff_t(posted));
    ready_.notify_all();
    throw;
  }
  if (jobs.size() == 1)
    ready_.notify_one();
  else
    ready_.notify_all();
  jobs.clear();
}

void WorkerPool::Run() {
#ifdef __linux__
  pthread_setname_np(pthread_self(), "wm2cv-worker");  // for ps and perf
#endif
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace wm
