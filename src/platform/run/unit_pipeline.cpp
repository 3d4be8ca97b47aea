#include "platform/run/unit_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>

#include "platform/files/file.h"

namespace wm {

namespace {

// How often the running count of the unit being shown is redrawn: as
// often as the terminal redraws, no more.
constexpr std::int64_t kDrawEveryNs = 33'000'000;
constexpr auto kDrawEvery = std::chrono::nanoseconds(kDrawEveryNs);

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Units that may weigh on the line per worker (their work pending, or
// holding files): enough that no worker waits for the conductor, few enough
// to keep files open bounded (an area holds four files open; a replacement
// holds a temporary until its show).
constexpr std::size_t kWeighingPerWorker = 3;
constexpr std::size_t kMostWeighing = 32;
// Units in the line at most, most of them done and waiting to be shown
// behind a unit still at work: each holds only its rows and notices.
constexpr std::size_t kMostInLine = 256;

// Keeps the failure a unit's preparation or work ended with, for its
// show. Never throws: a worker must not, and keeping allocates nothing but
// the text of a fault of the program (without it if memory is short).
void Keep(std::optional<Failure>& into) noexcept {
  try {
    throw;
  } catch (Failure& f) {
    into.emplace(std::move(f));
  } catch (const ProgramExit& e) {
    into.emplace();
    into->what = Failure::What::kExit;
    into->code = e.code;
  } catch (const std::bad_alloc&) {
    into.emplace();
    into->what = Failure::What::kOutOfMemory;
    into->code = rte::kOutOfMemory;
  } catch (...) {
    into.emplace();
    into->what = Failure::What::kInternal;
    into->code = kExitInternal;
    try {
      throw;
    } catch (const std::exception& e) {
      try {
        into->text = e.what();
      } catch (...) {
      }
    } catch (...) {
    }
  }
}

}  // namespace

WorkerPool* WorkUnit::Helpers() const { return owner_ != nullptr ? owner_->pool_ : nullptr; }

void WorkUnit::Progress(std::int64_t n) {
  progress_.store(n, std::memory_order_relaxed);
  if (owner_ != nullptr && owner_->inline_) owner_->MaybeShowInline(*this);
}

bool WorkUnit::Cancelled() const {
  return owner_ != nullptr && owner_->cancel_.load(std::memory_order_relaxed);
}

UnitPipeline::UnitPipeline(Rehearsal rehearsal, WorkerPool* workers, OnFailure onFailure)
    : inline_(workers == nullptr || workers->Workers() <= 1),
      weighingBound_(inline_ ? 0 : WeighingBoundFor(workers->Workers())),
      lineBound_(inline_ ? 0 : kMostInLine),
      rehearsal_(rehearsal),
      onFailure_(onFailure),
      pool_(inline_ ? nullptr : workers),
      // A run of parts hands its works to as many workers as there are.
      opener_([this] { HandOut(); }, inline_ ? 1 : std::size_t(workers->Workers())) {
  if (pool_ != nullptr) pool_->Start();
  handOut_.reserve(inline_ ? 0 : std::size_t(workers->Workers()));
}

UnitPipeline::~UnitPipeline() {
  // Every unit shown was waited for; those still in the line are waited
  // for here, before the line (which their jobs point to) goes.
  cancel_.store(true);
  for (Slot& s : line_) WaitUntilIdle(*s.unit);
  for (Slot& s : line_) s.unit->Discard();
}

std::size_t UnitPipeline::WeighingBoundFor(int workers) {
  return std::min(kMostWeighing, kWeighingPerWorker * std::size_t(std::max(workers, 0)));
}

std::size_t UnitPipeline::Weighing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_ + holding_;
}

void UnitPipeline::PopFront() {
  if (line_.front().unit->holds_) {
    std::lock_guard<std::mutex> lock(mutex_);
    --holding_;
  }
  line_.pop_front();
}

void UnitPipeline::WaitUntilIdle(WorkUnit& unit) {
  if (!inline_ && unit.needsWork && !unit.redo_) WaitForWork(unit, false);
}

void UnitPipeline::Settle(const std::vector<std::string>& keys) {
  // A unit whose files an earlier unit wrote, even one already shown, is
  // prepared only once every unit before it is shown: its create empties
  // those files, which must not happen where a later failure would undo
  // it and leave the earlier unit's files empty.
  // With one worker every unit is shown before the next is prepared.
  if (inline_) return;
  const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return seen_.MayHave(k); });
  if (seen) ShowAll();
}

void UnitPipeline::Prepare(WorkUnit& unit, const std::function<void()>& prepare) {
  unit.owner_ = this;
  if (unit.prepFailure_) return;  // an earlier part of it failed
  if (fs::Rehearsing() && !unit.timed_) {
    unit.times_ = fs::rehearsal::ReserveUnitTimes();
    unit.timed_ = true;
  }
  fs::rehearsal::InUnitTimes times(unit.timed_ ? &unit.times_ : nullptr);
  note::HoldNotices notes(&unit.prepNotes_);
  try {
    prepare();
  } catch (...) {
    Keep(unit.prepFailure_);
  }
  if (unit.prepFailure_) unit.needsWork = false;
}

bool UnitPipeline::HandsOnPreparation() const { return !inline_; }

void UnitPipeline::PrepareInOrder(WorkUnit& unit, std::function<void()> inOrder,
                                  std::function<void()> onWorker) {
  if (!HandsOnPreparation()) {
    Prepare(unit, inOrder);
    if (onWorker) Prepare(unit, onWorker);
    return;
  }
  unit.owner_ = this;
  if (unit.prepFailure_) return;  // an earlier part of it failed
  unit.later_ = std::move(inOrder);
  unit.onWorker_ = std::move(onWorker);
  unit.prepared_ = false;
  unit.needsWork = true;  // whatever the part finds, it ends as a work
}

void UnitPipeline::RunLater(WorkUnit& unit) {
  if (!cancel_.load(std::memory_order_relaxed)) {
    // A rehearsal's creates take the unit's own times on this thread too.
    fs::rehearsal::InUnitTimes times(unit.timed_ ? &unit.times_ : nullptr);
    note::HoldNotices notes(&unit.prepNotes_);
    try {
      unit.later_();
    } catch (...) {
      Keep(unit.prepFailure_);
    }
  }
  unit.later_ = nullptr;
  if (!unit.prepFailure_ && !cancel_.load(std::memory_order_relaxed)) {
    // Prepared once the worker's part is done too.
    if (!unit.onWorker_) MarkPrepared(unit);
    try {
      handOut_.push_back([this, &unit] { RunWork(unit); });
      return;
    } catch (...) {
      // No room to hand it out: worked on here.
    }
    RunWork(unit);
    return;
  }
  // Nothing to work on: prepared and done at once.
  EndWork(unit, unit.HoldsFiles(), true);
}

void UnitPipeline::MarkPrepared(WorkUnit& unit) {
  bool awaited = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unit.prepared_ = true;
    awaited = awaitingPreparation_;
  }
  if (awaited) doneSignal_.notify_all();
}

void UnitPipeline::HandOut() {
  try {
    pool_->Post(handOut_);
  } catch (...) {
    // The pool could not take them: worked on here.
    for (std::function<void()>& job : handOut_) job();
    handOut_.clear();
  }
}

bool UnitPipeline::IsPrepared(WorkUnit& unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  return unit.prepared_;
}

void UnitPipeline::WaitForPreparation(WorkUnit& unit) {
  std::unique_lock<std::mutex> lock(mutex_);
  awaitingPreparation_ = true;
  doneSignal_.wait(lock, [&] { return unit.prepared_; });
  awaitingPreparation_ = false;
}

void UnitPipeline::RunWork(WorkUnit& unit) {
  if (unit.onWorker_) {
    // The part of the preparation that needs no order (opens of sources).
    if (!cancel_.load(std::memory_order_relaxed)) {
      fs::rehearsal::InUnitTimes times(unit.timed_ ? &unit.times_ : nullptr);
      note::HoldNotices notes(&unit.prepNotes_);
      try {
        unit.onWorker_();
      } catch (...) {
        Keep(unit.prepFailure_);
      }
    }
    unit.onWorker_ = nullptr;
    if (unit.prepFailure_ || cancel_.load(std::memory_order_relaxed))
      return EndWork(unit, !inline_ && unit.HoldsFiles(), true);
    MarkPrepared(unit);
  }
  if (!cancel_.load(std::memory_order_relaxed) && !unit.prepFailure_) {
    note::HoldNotices notes(&unit.workNotes_);
    try {
      unit.Work();
    } catch (...) {
      Keep(unit.workFailure_);
    }
  }
  // Asked here, while the unit is still this thread's alone.
  EndWork(unit, !inline_ && unit.HoldsFiles(), false);
}

void UnitPipeline::EndWork(WorkUnit& unit, bool holds, bool prepared) {
  // Signalled under the lock: once the conductor sees the unit done, it
  // may let the line go, and nothing of it is touched here after that.
  std::lock_guard<std::mutex> lock(mutex_);
  if (prepared) unit.prepared_ = true;
  unit.done_ = true;
  if (!inline_) {
    unit.holds_ = holds;
    --pending_;
    if (holds) ++holding_;
    ++ended_;
  }
  doneSignal_.notify_all();
}

void UnitPipeline::Add(std::unique_ptr<WorkUnit> unit, std::vector<std::string> keys) {
  WorkUnit& u = *unit;
  u.owner_ = this;
  if (closed_) {
    // A unit before it was left and ended the step's work.
    u.Discard();
    return;
  }
  if (!inline_)
    for (const std::string& k : keys) seen_.Add(k);
  line_.push_back(Slot{std::move(unit), std::move(keys)});
  if (!inline_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (u.needsWork) {
        ++pending_;
      } else if (u.HoldsFiles()) {
        u.holds_ = true;
        ++holding_;
      }
      mostWeighing_ = std::max(mostWeighing_, pending_ + holding_);
    }
    mostInLine_ = std::max(mostInLine_, line_.size());
    if (u.needsWork) {
      try {
        if (u.later_)
          opener_.Post([this, &u] { RunLater(u); });
        else
          pool_->Post([this, &u] { RunWork(u); });
      } catch (...) {
        // Never handed out: undone here, as a unit a failure made moot.
        {
          std::lock_guard<std::mutex> lock(mutex_);
          --pending_;
        }
        u.Discard();
        line_.pop_back();
        throw;
      }
    }
  }
  // The conductor goes on while few enough units weigh on the line and the
  // line is not full; else it waits: for the head when the line is full,
  // for any unit's work to end when too many weigh. Whatever is done at the
  // head is shown at once, and a new head's first rows too, so the screen
  // tells what is being worked on.
  for (;;) {
    ShowWhatIsDue();
    if (line_.empty()) return;
    if (line_.size() >= lineBound_) {
      ShowHead();
      continue;
    }
    if (Weighing() < weighingBound_) return;
    WaitForAnyWork();
  }
}

void UnitPipeline::ShowWhatIsDue() {
  while (!line_.empty()) {
    WorkUnit& head = *line_.front().unit;
    if (!head.started_) {
      if (!IsPrepared(head)) break;
      StartHead();
    } else if (IsDone(head)) {
      ShowHead();
    } else {
      break;
    }
  }
}

void UnitPipeline::WaitForAnyWork() {
  WorkUnit& head = *line_.front().unit;
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t seen = ended_;
  // A work that ended since the weight was asked is not waited for again:
  // the wait is over once the head is done or few enough units weigh.
  auto over = [&] { return ended_ != seen || head.done_ || pending_ + holding_ < weighingBound_; };
  while (!over()) {
    doneSignal_.wait_for(lock, kDrawEvery);
    if (ended_ != seen || head.done_ || !head.started_ || cancel_.load()) continue;
    lock.unlock();
    if (head.ProgressSoFar() != head.shown_) {
      head.shown_ = head.ProgressSoFar();
      head.ShowProgress();
    }
    lock.lock();
  }
}

void UnitPipeline::ShowAll() {
  while (!line_.empty()) ShowHead();
}

void UnitPipeline::InTurn(const std::function<void()>& f) {
  std::optional<Failure> failure;
  note::Held notes;
  {
    note::HoldNotices holdNotes(&notes);
    try {
      f();
    } catch (...) {
      Keep(failure);
    }
  }
  if (!failure && notes.notices.empty()) {
    note::Release(notes);  // tallies only
    return;
  }
  ShowAll();
  note::Release(notes);
  if (failure) Report(*failure);
}

bool UnitPipeline::IsDone(WorkUnit& unit) {
  // A unit to redo is worked on in its show.
  if (!unit.needsWork || unit.redo_) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  return unit.done_;
}

void UnitPipeline::WaitForWork(WorkUnit& unit, bool draw) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!unit.done_) {
    doneSignal_.wait_for(lock, kDrawEvery);
    if (!draw || unit.done_ || !unit.started_ || cancel_.load()) continue;
    lock.unlock();
    if (unit.ProgressSoFar() != unit.shown_) {
      unit.shown_ = unit.ProgressSoFar();
      unit.ShowProgress();
    }
    lock.lock();
  }
}

void UnitPipeline::MaybeShowInline(WorkUnit& unit) {
  if (++ticks_ < 16) return;
  ticks_ = 0;
  const std::int64_t now = NowNs();
  if (now < nextDrawNs_) return;
  nextDrawNs_ = now + kDrawEveryNs;
  unit.shown_ = unit.ProgressSoFar();
  unit.ShowProgress();
}

// Shows the head of the line: its first rows once and, when `whole`, the
// rest once its work is done. A unit that fails ends the run: the ones
// after it are discarded first. In a rehearsal a unit's failure is
// recorded and the rehearsal goes on with the next unit (an interrupt ends
// it all the same). A line that leaves failed units leaves one whose
// failure is its own and goes on the same way. However it fails, its own
// work is over before it goes.
void UnitPipeline::ShowHead(bool whole) {
  WorkUnit& head = *line_.front().unit;
  // What it commits lies among its own times, before the units after it.
  fs::rehearsal::InUnitTimes times(head.timed_ ? &head.times_ : nullptr);
  try {
    // A failure met in the show is reported first: the discards and the
    // rehearsal's rows below come after its line, as they come after a
    // failure reported in its turn.
    try {
      ShowUnit(head, whole);
    } catch (const Failure& f) {
      if (onFailure_ != OnFailure::kLeaveUnit || !LeavesOnlyItsUnit(f)) Report(f);
      LeaveHead(f);
      return;
    }
  } catch (const ProgramExit& e) {
    if (!fs::Rehearsing() || rehearsal_ == Rehearsal::kStepEnds || e.code == kExitInterrupted) {
      DiscardAfterHead();
      throw;
    }
    WaitUntilIdle(head);
    head.Rehearsed();
    PopFront();
    return;
  } catch (...) {
    DiscardAfterHead();
    throw;
  }
  if (whole) PopFront();
}

void UnitPipeline::ShowUnit(WorkUnit& unit, bool whole) {
  if (!unit.started_) {
    if (!inline_) WaitForPreparation(unit);
    unit.started_ = true;
    unit.ShowStart();
    note::Release(unit.prepNotes_);
    if (unit.prepFailure_) throw *unit.prepFailure_;
  }
  if (!whole) return;
  if (unit.needsWork) {
    if (inline_ || unit.redo_) {
      RunWork(unit);
      unit.redo_ = false;
    } else {
      WaitForWork(unit, true);
      if (unit.workFailure_ && unit.workFailure_->what == Failure::What::kRuntimeError &&
          unit.workFailure_->code == rte::kDiskFull)
        RedoAlone(unit);
    }
  }
  unit.ShowWorked();
  note::Release(unit.workNotes_);
  if (unit.workFailure_) throw *unit.workFailure_;
  unit.Finish();
}

void UnitPipeline::LeaveHead(const Failure& f) {
  WorkUnit& head = *line_.front().unit;
  WaitUntilIdle(head);
  ReportLeft(f, head.Name());
  if (rehearsal_ == Rehearsal::kStepEnds) {
    // The units after it are undone, as a stop undoes them, before its
    // own files are left as the stop leaves them.
    head.Rehearsed();
    closed_ = true;
    DiscardAfterHead();
    return;
  }
  head.Failed();
  head.Rehearsed();
  // A failed unit may still hold its files: it stops weighing here.
  PopFront();
}

void UnitPipeline::DiscardAfterHead() {
  cancel_.store(true);
  for (Slot& s : line_) WaitUntilIdle(*s.unit);
  std::size_t redone = 0;
  for (std::size_t i = 1; i < line_.size(); ++i) {
    if (line_[i].unit->redo_) ++redone;
    line_[i].unit->Discard();
  }
  line_.front().unit->Failed();
  line_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = 0;
  pending_ -= redone;  // their work was never handed out again
}

void UnitPipeline::MarkRedo(WorkUnit& unit) {
  unit.workNotes_ = note::Held{};
  unit.workFailure_.reset();
  unit.progress_.store(0, std::memory_order_relaxed);
  unit.shown_ = -1;
  unit.redo_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  unit.done_ = false;
  if (unit.holds_) --holding_;
  unit.holds_ = false;
  ++pending_;
}

// A sequential run meets a full disk where the units before it and its own
// writes fill it; with workers, later units' writes may take that room
// first, and the head meets it sooner. Once no work of the line goes on,
// every later unit that wrote is restarted (freeing what it took) and the
// head works again on this thread: what it meets then (a full disk at the
// same write, or none) is what a sequential run meets, and the later units
// follow it, each redone alone in its turn. When a later unit cannot
// restart, nothing is redone: the head keeps its first failure.
void UnitPipeline::RedoAlone(WorkUnit& head) {
  if (fs::Rehearsing()) return;
  for (std::size_t i = 1; i < line_.size(); ++i) WaitUntilIdle(*line_[i].unit);
  for (std::size_t i = 1; i < line_.size(); ++i) {
    WorkUnit& u = *line_[i].unit;
    if (!u.needsWork || u.prepFailure_ || u.redo_) continue;
    if (!u.Restart()) return;
    MarkRedo(u);
  }
  if (!head.Restart()) return;
  MarkRedo(head);
  RunWork(head);
  head.redo_ = false;
}

}  // namespace wm
