/*
 * One mutex-guarded state decides who does the job: the thread that turns posted into doing runs
 * it, and the return to idle wakes the waiter.
 */
#include "platform/run/claimed_job.h"

#include <utility>

namespace wm {

void ClaimedJob::Posted() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::kPosted;
}

void ClaimedJob::Run() {
  if (Claim()) DoIt();
}

std::exception_ptr ClaimedJob::Wait() {
  if (Claim()) DoIt();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return state_ == State::kIdle; });
  return std::exchange(failure_, nullptr);
}

void ClaimedJob::TakeBack() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A helper's later Run() then finds nothing to claim.
  if (state_ == State::kPosted) state_ = State::kIdle;
  done_.wait(lock, [&] { return state_ == State::kIdle; });
  failure_ = nullptr;
}

bool ClaimedJob::Claim() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kPosted) return false;
  state_ = State::kDoing;
  return true;
}

void ClaimedJob::DoIt() {
  std::exception_ptr failure;
  try {
    Do();
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  failure_ = failure;
  state_ = State::kIdle;
  // Notified with the lock held, so a waiter cannot return and destroy the job while done_ is
  // still in use.
  done_.notify_all();
}

}  // namespace wm
