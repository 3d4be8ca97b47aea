// A job handed to a helper that whoever comes first does: the helper it was
// posted to, or its owner, who needs it done and finds no helper has begun.
// So an owner never waits for a helper busy with other work.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>

namespace wm {

class ClaimedJob {
 public:
  virtual ~ClaimedJob() = default;

  // Ready to be done (its inputs set before): post Run() to a helper next.
  void Posted();
  // The helper's part: does the job unless the owner took it.
  void Run();
  // The owner's: waits until the job is done, doing it here if no helper
  // began; its failure, if any, is handed back.
  std::exception_ptr Wait();
  // The owner no longer needs it: taken back undone if no helper began,
  // else waited for; its failure dropped.
  void TakeBack();

 protected:
  // The job itself, on whichever thread claimed it; a failure is kept for
  // Wait().
  virtual void Do() = 0;

 private:
  enum class State { kIdle, kPosted, kDoing };
  bool Claim();
  void DoIt();

  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::kIdle;
  std::exception_ptr failure_;
};

}  // namespace wm
