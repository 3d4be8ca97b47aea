/*
 * Runs posted jobs in order on one thread, started by the first Post. Post queues under mutex_ and
 * signals ready_; Run takes a batch, runs it unlocked, then calls afterRun_. The destructor sets
 * ending_ and joins once the queue has drained.
 */
#include "platform/run/ordered_opener.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <vector>

namespace wm {

OrderedOpener::~OrderedOpener() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ready_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void OrderedOpener::Post(std::function<void()> job) {
  // thread_ is tested and started without the lock, so only one thread may post at a time.
  if (!thread_.joinable()) {
    run_.reserve(std::max<std::size_t>(most_, 1));  // no allocation on the thread
    // As the workers: a fault of the thread itself is still raised there.
    sigset_t all, before;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void OrderedOpener::Run() {
#ifdef __linux__
  pthread_setname_np(pthread_self(), "wm2cv-opener");  // for ps and perf
#endif
  std::vector<std::function<void()>>& run = run_;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // Empty here means ending_ is set; jobs still queued are run first.
      if (jobs_.empty()) return;
      // A most_ of 0 counts as 1; otherwise no job would ever be taken.
      while (!jobs_.empty() && run.size() < std::max<std::size_t>(most_, 1)) {
        run.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
      }
    }
    for (std::function<void()>& job : run) job();
    run.clear();
    if (afterRun_) afterRun_();
  }
}

}  // namespace wm
