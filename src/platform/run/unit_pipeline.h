// One step's units of work, shared out among the workers while the
// conductor (the thread that runs the step) keeps the screen, the name
// lookups and every open and create. A unit is prepared here (its record
// read, its files opened and created, in the order of a sequential run;
// the creates and opens may be handed on to the line's opener, one thread
// that makes them in that same order while the conductor goes on),
// worked on by a worker (read, convert, write: the byte work), and shown
// here once every unit before it has been shown: its rows, its notices and
// its failure, exactly as a sequential run shows them. The conductor runs
// ahead while fewer than a bound of units (a few per worker) weigh on the
// line: their work is pending, or they still hold files once it is over.
// Units whose work is over and that hold nothing wait to be shown, up to a
// much larger bound: one big unit at the head does not hold up the rest.
//
// With one worker nothing is shared out: each unit is prepared, worked on
// and shown here in turn, the sequential program.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/run/seen_keys.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"
#include "platform/run/ordered_opener.h"
#include "platform/files/rehearsal_store.h"
#include "platform/run/workers.h"

namespace wm {

class UnitPipeline;

class WorkUnit {
 public:
  virtual ~WorkUnit() = default;

  // On a worker: the byte work. It never touches the screen or the name
  // lookups; its notices and its failure are held for the show.
  virtual void Work() {}
  // On the conductor, when the unit's turn comes (its work may still be
  // going on): its first rows. After a failed preparation, only what the
  // preparation got to.
  virtual void ShowStart() {}
  // While its work goes on: the progress so far (see Progress()).
  virtual void ShowProgress() {}
  // Once its work is done, before its notices and failure: the rows that
  // show how far it got.
  virtual void ShowWorked() {}
  // Once its notices are out and nothing failed: the rest (may fail, as
  // on the conductor anything may).
  virtual void Finish() {}
  // A failure of an earlier unit made this one moot: no file of it may be
  // left half-written. Its work is over (or never began).
  virtual void Discard() {}
  // This unit's failure ends the run: the units after it are discarded.
  virtual void Failed() {}
  // In a rehearsal, after this unit's failure was recorded: the rehearsal
  // goes on with the next unit. The same when a run that leaves failed
  // units goes on past it (after Failed()).
  virtual void Rehearsed() {}
  // The unit as the notice of a unit left names it ("Message area GENERAL").
  virtual std::string Name() const { return {}; }
  // Once its work is over (or, without work, once it is prepared): whether
  // it still holds open files or a temporary until its show. Such a unit
  // weighs on the line as one whose work is pending. A unit's work should
  // let go of its files and buffers when it ends well.
  virtual bool HoldsFiles() const { return false; }
  // On the conductor, once its work is over: makes the unit ready to do
  // its work again from the start (its targets as they were before it, its
  // sources read from the start, its counts and rows reset), for a redo
  // alone after a full disk that work beside it may have filled. False
  // when it cannot, having changed nothing.
  virtual bool Restart() { return false; }

  // True when Work() has something to do.
  bool needsWork = true;
  bool PreparationFailed() const { return prepFailure_.has_value(); }

 protected:
  // From Work(): how far it has got (shown when the screen will show it).
  void Progress(std::int64_t n);
  std::int64_t ProgressSoFar() const { return progress_.load(std::memory_order_relaxed); }
  // From Work(): true when the run is ending with an earlier unit's
  // failure, so the work may stop where it is.
  bool Cancelled() const;
  // From Work(): the pool a unit may hand a job of its own to (one that
  // waits for nothing), or null on one worker.
  WorkerPool* Helpers() const;
  bool WorkFailed() const { return workFailure_.has_value(); }
  // The notices Work() raised, before the show puts them in the stream.
  note::Held& HeldWorkNotices() { return workNotes_; }
  // From ShowWorked(): a failure that came before whatever the work met,
  // reported in its place once the notices are out.
  void FailFirst(Failure f) { workFailure_ = std::move(f); }

 private:
  friend class UnitPipeline;
  UnitPipeline* owner_ = nullptr;
  std::atomic<std::int64_t> progress_{0};
  std::int64_t shown_ = -1;
  bool started_ = false;
  bool done_ = false;  // guarded by the pipeline's lock
  // Restarted after a full disk: its work is done again on the conductor,
  // in its turn, by no worker.
  bool redo_ = false;
  // The part of its preparation handed on to the opener, and whether it
  // has run (guarded by the pipeline's lock).
  std::function<void()> later_;
  std::function<void()> onWorker_;
  bool prepared_ = true;
  bool holds_ = false;  // weighs on the line until it goes (HoldsFiles)
  note::Held prepNotes_;
  std::optional<Failure> prepFailure_;
  note::Held workNotes_;
  std::optional<Failure> workFailure_;
  // In a rehearsal, the store's times of this unit's files.
  bool timed_ = false;
  fs::rehearsal::UnitTimes times_;
};

class UnitPipeline {
 public:
  // In a rehearsal, whether a unit's failure ends only that unit (a message
  // area, a listing: the rehearsal goes on with the next) or the step.
  enum class Rehearsal { kUnitEnds, kStepEnds };
  // Whether a failure that concerns its unit alone (LeavesOnlyItsUnit) ends
  // the run, or leaves the unit (--keep-going): its files as a run stopped
  // there leaves them, a notice of the unit left, and the line goes on as a
  // rehearsal's would (with kStepEnds, no unit after it is worked on). A
  // rehearsal of such a run does the same.
  enum class OnFailure { kStop, kLeaveUnit };
  // The work goes to `workers`, the run's pool; with none, or a pool of
  // one worker, everything is done on this thread, unit by unit.
  UnitPipeline(Rehearsal rehearsal, WorkerPool* workers, OnFailure onFailure = OnFailure::kStop);
  // The run's choice: `keepGoing` leaves the failed unit.
  UnitPipeline(Rehearsal rehearsal, WorkerPool* workers, bool keepGoing)
      : UnitPipeline(rehearsal, workers, keepGoing ? OnFailure::kLeaveUnit : OnFailure::kStop) {}
  // On the way out of a failure elsewhere: the units not shown are
  // discarded. Either way no work of this line is left running (the pool
  // goes on with the next step's).
  ~UnitPipeline();
  UnitPipeline(const UnitPipeline&) = delete;
  UnitPipeline& operator=(const UnitPipeline&) = delete;

  // Before a unit that uses a file (`keys`: those of fs::KeysOf for each
  // of its files) an earlier unit of this line used is prepared: shows
  // every unit in the line, so it is prepared where a sequential run would
  // prepare it.
  void Settle(const std::vector<std::string>& keys);
  // Runs `prepare` for `unit` on this thread, its notices and failure held
  // (once a part of the preparation has failed, later parts are not run).
  void Prepare(WorkUnit& unit, const std::function<void()>& prepare);
  // Whether PrepareInOrder hands its part on (there are workers), rather
  // than running it at once.
  bool HandsOnPreparation() const;
  // The rest of the unit's preparation (creates and opens of paths already
  // resolved: no name lookup, no screen): `inOrder` on the line's opener,
  // after the parts of every unit taken in before it, then `onWorker` (what
  // needs no order: opens of sources) on the worker, before the unit's own
  // work. Their notices and failure are held and shown in the unit's turn
  // as Prepare's. Without workers both run here at once, as Prepare. The
  // unit is taken in by Add next.
  void PrepareInOrder(WorkUnit& unit, std::function<void()> inOrder,
                      std::function<void()> onWorker = {});
  // Takes a prepared unit into the line, hands its work to a worker, and
  // shows what is due.
  void Add(std::unique_ptr<WorkUnit> unit, std::vector<std::string> keys = {});
  // Shows every unit still in the line.
  void ShowAll();
  // Runs `f` on this thread (reading the next unit's record, say); a
  // failure or a notice of it comes in its turn, once every unit in the
  // line has been shown.
  void InTurn(const std::function<void()>& f);

  // The most units that ever weighed on the line at once (their work
  // pending, or holding files), and the most ever in the line: the bounds
  // that keep open files, temporaries and memory in check.
  std::size_t MostWeighing() const { return mostWeighing_; }
  std::size_t MostInLine() const { return mostInLine_; }
  std::size_t WeighingBound() const { return weighingBound_; }
  // The weighing bound of a line whose pool has `workers` workers.
  static std::size_t WeighingBoundFor(int workers);
  std::size_t LineBound() const { return lineBound_; }
  // The units that weigh on the line now: none once every unit is shown.
  std::size_t Weighing();

 private:
  friend class WorkUnit;
  struct Slot {
    std::unique_ptr<WorkUnit> unit;
    std::vector<std::string> keys;
  };
  void RunWork(WorkUnit& unit);
  // The unit's work is over (`prepared`: so is its preparation, with no
  // work to do): it weighs on the line now only if it `holds` files.
  void EndWork(WorkUnit& unit, bool holds, bool prepared);
  // On the opener: the part of the preparation handed on, then the work
  // handed to a worker.
  void RunLater(WorkUnit& unit);
  void MarkPrepared(WorkUnit& unit);
  bool IsPrepared(WorkUnit& unit);
  void WaitForPreparation(WorkUnit& unit);
  // The head shown whole, or only its first rows.
  void ShowHead() { ShowHead(true); }
  void StartHead() { ShowHead(false); }
  void ShowHead(bool whole);
  void ShowUnit(WorkUnit& unit, bool whole);
  bool IsDone(WorkUnit& unit);
  // Waits for a unit's work, drawing its running count meanwhile if asked.
  void WaitForWork(WorkUnit& unit, bool draw);
  // Waits until no worker is on the unit.
  void WaitUntilIdle(WorkUnit& unit);
  void DiscardAfterHead();
  // The head's work met a full disk while work ran beside it: the units
  // after it are restarted, so that their writes no longer take its room,
  // and the head does its work again alone, as a sequential run would.
  void RedoAlone(WorkUnit& head);
  // The unit is to work again: no worker on it, its held work cleared.
  void MarkRedo(WorkUnit& unit);
  // The head failed with `f`, which leaves only it: reported as left, its
  // files as a stop leaves them.
  void LeaveHead(const Failure& f);
  void MaybeShowInline(WorkUnit& unit);
  // Shows every unit at the head whose work is over, and a new head's
  // first rows.
  void ShowWhatIsDue();
  // Waits until the work of some unit of the line ends, drawing the
  // head's running count meanwhile.
  void WaitForAnyWork();
  // The unit leaves the line: it no longer weighs.
  void PopFront();

  const bool inline_;
  const std::size_t weighingBound_;
  const std::size_t lineBound_;
  const Rehearsal rehearsal_;
  const OnFailure onFailure_;
  // With kStepEnds, once a unit was left: every unit after it is discarded.
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable doneSignal_;
  std::atomic<bool> cancel_{false};
  std::deque<Slot> line_;
  // Guarded by the lock: the units whose work is pending or that hold
  // files; how many units' work has ended so far.
  std::size_t pending_ = 0;
  std::size_t holding_ = 0;
  bool awaitingPreparation_ = false;  // the conductor waits for a unit's
  std::uint64_t ended_ = 0;
  std::size_t mostWeighing_ = 0;
  std::size_t mostInLine_ = 0;
  SeenKeys seen_;  // the keys of every unit taken in
  WorkerPool* const pool_;  // null with one worker
  // The opener's: the works of units whose parts it has run, handed to the
  // workers together after each run of parts.
  std::vector<std::function<void()>> handOut_;
  void HandOut();
  OrderedOpener opener_;  // its thread starts with the first part handed on
  // With one worker: when the progress is drawn next.
  std::int64_t nextDrawNs_ = 0;
  int ticks_ = 0;
};

}  // namespace wm
