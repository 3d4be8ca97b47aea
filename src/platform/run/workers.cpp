#include "platform/run/workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace wm {

int DefaultWorkerCount(int most) {
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, unsigned(std::max(most, 1))));
}

void WorkerPool::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!threads_.empty() || starting_ > 0) return;
    // Room for every thread first: one made is never lost to a failed push.
    threads_.reserve(std::size_t(workers_));
    ++starting_;  // so that the first thread counts itself before it starts the next
  }
  // A thread starts with the signal mask of the one that makes it, and the
  // workers make the others with theirs. The signals a fault of the thread
  // itself raises stay open, so that such a fault is reported where it
  // happens.
  sigset_t all, before;
  sigfillset(&all);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread first([this] { Run(); });
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::move(first));
    --starting_;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --starting_;
    }
    started_.notify_all();
    throw;  // none started; a later Start may try once more
  }
  started_.notify_all();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int WorkerPool::Started() {
  std::lock_guard<std::mutex> lock(mutex_);
  return int(threads_.size()) + starting_;
}

WorkerPool::~WorkerPool() { End(); }

void WorkerPool::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
  // A worker may be starting another meanwhile: each one started is joined.
  for (;;) {
    std::vector<std::thread> started;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [this] { return starting_ == 0; });
      started.swap(threads_);
    }
    if (started.empty()) break;
    for (std::thread& t : started) t.join();
  }
}

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ending_) {
      jobs_.push_back(std::move(job));
      job = nullptr;
    }
  }
  if (job) return job();  // no thread may take it any more
  ready_.notify_one();
}

void WorkerPool::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
}

bool WorkerPool::OneMoreWanted() {
  if (ending_ || noMore_ || int(threads_.size()) + starting_ >= workers_) return false;
  ++starting_;
  return true;
}

void WorkerPool::StartOneMore() {
  bool failed = false;
  try {
    std::thread more([this] { Run(); });
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::move(more));
    --starting_;
  } catch (...) {
    failed = true;  // no thread or no memory: those running do the work
  }
  if (failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    --starting_;
    noMore_ = true;
  }
  started_.notify_all();
}

void WorkerPool::Post(std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  std::size_t posted = 0;
  bool ending = false;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    ending = ending_;
    if (!ending)
      for (; posted < jobs.size(); ++posted) jobs_.push_back(std::move(jobs[posted]));
  } catch (...) {
    // Those posted run; the rest stay with the caller.
    jobs.erase(jobs.begin(), jobs.begin() + std::ptrdiff_t(posted));
    ready_.notify_all();
    throw;
  }
  if (ending) {
    // No thread may take them any more: each runs here, in turn.
    std::vector<std::function<void()>> here;
    here.swap(jobs);
    for (std::function<void()>& job : here) job();
    return;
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
  // Each new thread starts the next, so the threads come up side by side
  // with the conductor's work instead of one after another before it.
  bool oneMore = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    oneMore = OneMoreWanted();
  }
  if (oneMore) StartOneMore();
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
