// The pipeline of units: however the work is shared out and in whatever
// order it ends, the conductor shows the units in the order they were
// added, the notice stream follows that order, and a failure is reported in
// its unit's turn with the units after it discarded (or, in a rehearsal
// that goes on past a unit's failure, with the next unit).
#include "platform/run/unit_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "platform/files/rehearsal_store.h"
#include "support/fresh_notices.h"
#include "support/file_systems.h"
#include "support/step_env.h"

namespace {

using wm::UnitPipeline;
using Rehearsal = wm::UnitPipeline::Rehearsal;

const int kWorkerCounts[] = {1, 2, 8};

// Busy work, so units take different times to finish.
void Spin(long n) {
  volatile long x = 0;
  for (long i = 0; i < n; ++i) x = x + i;
}
constexpr long kSpin = 20000;

// What happened to one unit. The counters are touched only on the
// conductor; Work() touches only the atomics.
struct Track {
  std::atomic<bool> workDone{false};
  std::atomic<int> works{0};
  std::atomic<int> worksOnConductor{0};
  int starts = 0, progress = 0, worked = 0, finishes = 0, discards = 0, faileds = 0, rehearseds = 0;
  bool doneAtWorked = true;
  // The preparation's parts handed on (PrepareInOrder) are over, and
  // whether they were when its first rows were shown.
  std::atomic<bool> prepared{true};
  bool preparedAtStart = true;
};

class TestUnit;

// One run of a pipeline in a fresh environment: a console without a face,
// an empty notice stream with one step begun, and a log of everything the
// conductor saw, notices included, in the order it saw them.
struct Scene : wm::note::Listener {
  explicit Scene(int units) : tracks(std::size_t(units)) {
    wm::note::BeginStep("Test");
    wm::note::Listen(this);
  }
  ~Scene() override {
    wm::note::Unlisten(this);
    wmtest::UseRehearsal(false);
    wm::ResetConsole();
  }
  void OnNotice(const wm::note::Notice& n) override {
    OnConductor();
    log.push_back("notice " + n.text);
  }
  void OnConductor() {
    if (std::this_thread::get_id() != conductor) offConductor = true;
  }
  void Logged(std::string what, int k) {
    OnConductor();
    log.push_back(what + " " + std::to_string(k));
  }
  std::size_t IndexOf(const std::string& entry) const {
    return std::size_t(std::find(log.begin(), log.end(), entry) - log.begin());
  }
  // The texts of the notice stream, in order.
  static std::vector<std::string> Stream() {
    std::vector<std::string> texts;
    for (const wm::note::Notice& n : wm::note::All()) texts.push_back(n.text);
    return texts;
  }

  wmtest::StepEnv env;
  std::vector<Track> tracks;
  std::vector<std::string> log;
  std::thread::id conductor = std::this_thread::get_id();
  bool offConductor = false;
  std::function<void(int, TestUnit&)> work = [](int, TestUnit&) {};
  std::mutex endedMutex;
  std::vector<int> ended;  // the order the units' work ended in
};

class TestUnit : public wm::WorkUnit {
 public:
  TestUnit(Scene& s, int k) : s_(s), k_(k) {}
  using WorkUnit::Cancelled;
  using WorkUnit::Progress;

  void Work() override {
    Track& t = s_.tracks[std::size_t(k_)];
    ++t.works;
    if (std::this_thread::get_id() == s_.conductor) ++t.worksOnConductor;
    s_.work(k_, *this);
    {
      std::lock_guard<std::mutex> lock(s_.endedMutex);
      s_.ended.push_back(k_);
    }
    t.workDone.store(true);
  }
  void ShowStart() override {
    ++T().starts;
    if (!T().prepared.load()) T().preparedAtStart = false;
    s_.Logged("start", k_);
  }
  void ShowProgress() override {
    s_.OnConductor();
    ++T().progress;
  }
  void ShowWorked() override {
    ++T().worked;
    if (needsWork && !T().workDone.load()) T().doneAtWorked = false;
    s_.Logged("worked", k_);
  }
  void Finish() override {
    ++T().finishes;
    s_.Logged("finish", k_);
  }
  void Discard() override {
    ++T().discards;
    s_.Logged("discard", k_);
  }
  void Failed() override {
    ++T().faileds;
    s_.Logged("failed", k_);
  }
  void Rehearsed() override {
    ++T().rehearseds;
    s_.Logged("rehearsed", k_);
  }
  std::string Name() const override { return "Unit " + std::to_string(k_); }

 private:
  Track& T() { return s_.tracks[std::size_t(k_)]; }
  Scene& s_;
  int k_;
};

// Waits on a worker until `ready` holds or the run is ending.
void WaitUntil(TestUnit& u, const std::function<bool()>& ready) {
  while (!ready() && !u.Cancelled()) std::this_thread::yield();
}

// Units whose work ends in the reverse of their order within each group of
// `workers` (unit k waits for unit k+1 of its group to finish), and with
// effort falling as k grows. A group never holds more units than there are
// workers, and the line holds three units per worker, so every unit waited
// for has been handed out already: nothing can wait for ever.
TEST(UnitPipeline, ShowsInTheOrderAddedHoweverTheWorkEnds) {
  constexpr int kUnits = 40;
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(kUnits);
    s.work = [&](int k, TestUnit& u) {
      Spin((kUnits - k) * kSpin);
      if (workers > 1) {
        const int last = std::min(kUnits - 1, (k / workers) * workers + workers - 1);
        if (k < last) WaitUntil(u, [&s, k] { return s.tracks[std::size_t(k + 1)].workDone.load(); });
      }
      wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
      wm::note::Cut("cut " + std::to_string(k), "");
    };
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kStepEnds, &pool);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<TestUnit>(s, k);
        p.Prepare(*u, [] {});
        p.Add(std::move(u));
      }
      p.ShowAll();
    }

    std::vector<std::string> expected;
    std::vector<std::string> stream;
    for (int k = 0; k < kUnits; ++k) {
      const std::string n = std::to_string(k);
      expected.push_back("start " + n);
      expected.push_back("worked " + n);
      expected.push_back("notice unit " + n);
      stream.push_back("unit " + n);
      if (k < wm::note::kCutsShown) {
        expected.push_back("notice cut " + n);
        stream.push_back("cut " + n);
      }
      expected.push_back("finish " + n);
    }
    EXPECT_EQ(s.log, expected);
    EXPECT_EQ(Scene::Stream(), stream);
    ASSERT_FALSE(wm::note::Steps().empty());
    EXPECT_EQ(wm::note::Steps().back().name, "Test");
    EXPECT_EQ(wm::note::Steps().back().cuts, kUnits);
    EXPECT_FALSE(s.offConductor);
    for (int k = 0; k < kUnits; ++k) {
      const Track& t = s.tracks[std::size_t(k)];
      EXPECT_EQ(t.works.load(), 1) << k;
      EXPECT_TRUE(t.doneAtWorked) << k;
      // One worker: the sequential program. More: the conductor never works.
      EXPECT_EQ(t.worksOnConductor.load(), workers == 1 ? 1 : 0) << k;
    }
    // The work did end out of order: within a group, the later unit first.
    if (workers > 1) {
      std::vector<std::size_t> at(kUnits);
      for (std::size_t i = 0; i < s.ended.size(); ++i) at[std::size_t(s.ended[i])] = i;
      for (int k = 0; k + 1 < kUnits; ++k)
        if ((k + 1) % workers != 0) {
          EXPECT_GT(at[std::size_t(k)], at[std::size_t(k + 1)]) << k;
        }
    }
  }
}

// Unit 5 of 20 fails, in its work or in its preparation; each unit raises a
// notice in its preparation and one in its work.
// kHandedOn: the preparation's part that PrepareInOrder hands on fails.
enum class FailIn { kWork, kPrepare, kHandedOn };
enum class Mode { kReal, kRehearsalUnitEnds, kRehearsalStepEnds };

TEST(UnitPipeline, AFailureIsReportedInItsTurnAndEndsTheRunUnlessTheRehearsalGoesOn) {
  constexpr int kUnits = 20;
  constexpr int kFailing = 5;
  const std::string kLine = "Runtime error 5 at read X.DAT: reason";
  struct Case {
    const char* name;
    FailIn in;
    Mode run;
  };
  const Case cases[] = {
      {"work, real run", FailIn::kWork, Mode::kReal},
      {"preparation, real run", FailIn::kPrepare, Mode::kReal},
      {"work, rehearsal, unit ends", FailIn::kWork, Mode::kRehearsalUnitEnds},
      {"preparation, rehearsal, unit ends", FailIn::kPrepare, Mode::kRehearsalUnitEnds},
      {"work, rehearsal, step ends", FailIn::kWork, Mode::kRehearsalStepEnds},
      {"preparation, rehearsal, step ends", FailIn::kPrepare, Mode::kRehearsalStepEnds},
      {"part handed on, real run", FailIn::kHandedOn, Mode::kReal},
      {"part handed on, rehearsal, unit ends", FailIn::kHandedOn, Mode::kRehearsalUnitEnds},
  };
  for (const Case& c : cases) {
    for (int workers : kWorkerCounts) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      Scene s(kUnits);
      if (c.run != Mode::kReal) wmtest::UseRehearsal(true);
      s.work = [&](int k, TestUnit&) {
        Spin((kUnits - k) * kSpin);
        wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
        if (c.in == FailIn::kWork && k == kFailing) wm::RuntimeError(5, "read", "X.DAT", "reason");
      };
      int given = 0;  // units handed to Add
      int code = -1;
      try {
        wm::WorkerPool pool(workers);
        UnitPipeline p(c.run == Mode::kRehearsalUnitEnds ? Rehearsal::kUnitEnds : Rehearsal::kStepEnds,
                       &pool);
        for (int k = 0; k < kUnits; ++k) {
          auto u = std::make_unique<TestUnit>(s, k);
          auto prepare = [&, k] {
            wm::note::Raise(wm::note::Kind::kWarning, "prep " + std::to_string(k));
            if (c.in != FailIn::kWork && k == kFailing) wm::RuntimeError(5, "read", "X.DAT", "reason");
          };
          if (c.in == FailIn::kHandedOn)
            p.PrepareInOrder(*u, prepare);
          else
            p.Prepare(*u, prepare);
          given = k + 1;
          p.Add(std::move(u));
        }
        p.ShowAll();
      } catch (const wm::ProgramExit& e) {
        code = e.code;
      }
      EXPECT_FALSE(s.offConductor);

      const bool goesOn = c.run == Mode::kRehearsalUnitEnds;
      std::vector<std::string> stream;
      for (int k = 0; k < (goesOn ? kUnits : kFailing + 1); ++k) {
        stream.push_back("prep " + std::to_string(k));
        if (k != kFailing || c.in == FailIn::kWork) stream.push_back("unit " + std::to_string(k));
        if (k == kFailing) stream.push_back(kLine);
      }
      EXPECT_EQ(Scene::Stream(), stream);
      const auto& all = wm::note::All();
      auto failure = std::find_if(all.begin(), all.end(), [&](const auto& n) { return n.text == kLine; });
      ASSERT_NE(failure, all.end());
      EXPECT_EQ(failure->kind, wm::note::Kind::kRuntimeError);
      EXPECT_EQ(failure->exitCode, 5);
      bool onScreen = false;
      for (int row = 1; row <= wm::Screen::kRows; ++row) onScreen |= wmtest::ScreenRow(row) == kLine;
      EXPECT_TRUE(onScreen);

      // The failing unit: its first rows, then (after a failed work) the
      // rows of how far it got, and no Finish.
      const Track& f = s.tracks[kFailing];
      EXPECT_EQ(f.starts, 1);
      EXPECT_EQ(f.worked, c.in == FailIn::kWork ? 1 : 0);
      EXPECT_EQ(f.works.load(), c.in == FailIn::kWork ? 1 : 0);
      EXPECT_EQ(f.finishes, 0);
      EXPECT_EQ(f.discards, 0);
      EXPECT_EQ(f.faileds, goesOn ? 0 : 1);
      EXPECT_EQ(f.rehearseds, goesOn ? 1 : 0);
      if (c.in != FailIn::kWork) {
        EXPECT_LT(s.IndexOf("start 5"), s.IndexOf("notice " + kLine));
      }

      if (goesOn) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(given, kUnits);
      } else {
        EXPECT_EQ(code, 5);
        EXPECT_GT(given, kFailing);
      }
      for (int k = 0; k < kUnits; ++k) {
        if (k == kFailing) continue;
        SCOPED_TRACE("unit " + std::to_string(k));
        const Track& t = s.tracks[std::size_t(k)];
        EXPECT_EQ(t.faileds, 0);
        EXPECT_EQ(t.rehearseds, 0);
        EXPECT_TRUE(t.doneAtWorked);
        const bool shown = k < kFailing || goesOn;
        const bool discarded = !shown && k < given;
        EXPECT_EQ(t.starts, shown ? 1 : 0);
        EXPECT_EQ(t.worked, shown ? 1 : 0);
        EXPECT_EQ(t.finishes, shown ? 1 : 0);
        EXPECT_EQ(t.discards, discarded ? 1 : 0);
        if (shown) {
          EXPECT_EQ(t.works.load(), 1);
        }
        if (k >= given) {
          EXPECT_EQ(t.works.load(), 0);
        }
      }
    }
  }
}

// The parts of the preparation handed on: the ordered ones one after
// another in the order the units were added, off the conductor where there
// are workers; each unit's part for its worker after its ordered part and
// before its work; their notices in the stream in the unit's turn, before
// its work's; its first rows only once both are over.
TEST(UnitPipeline, PartsOfThePreparationHandedOnRunInTheOrderAddedBeforeTheirWork) {
  constexpr int kUnits = 24;  // four notices each: all kept
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(kUnits);
    std::vector<int> inOrder;  // touched by one thread at a time: the opener's
    std::atomic<int> onConductor{0};
    std::vector<std::atomic<bool>> ordered(kUnits), opened(kUnits);
    std::atomic<int> outOfTurn{0};
    s.work = [&](int k, TestUnit&) {
      if (!opened[std::size_t(k)].load()) ++outOfTurn;
      Spin((k % 7) * kSpin);
      wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
    };
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kStepEnds, &pool);
      EXPECT_EQ(p.HandsOnPreparation(), workers > 1);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<TestUnit>(s, k);
        s.tracks[std::size_t(k)].prepared.store(false);
        p.Prepare(*u, [&, k] { wm::note::Raise(wm::note::Kind::kWarning, "prep " + std::to_string(k)); });
        p.PrepareInOrder(
            *u,
            [&, k] {
              if (std::this_thread::get_id() == s.conductor) ++onConductor;
              // Slow, late in the line: a worker's part may not overtake it.
              Spin((kUnits - k) * kSpin / 4);
              inOrder.push_back(k);
              ordered[std::size_t(k)].store(true);
              wm::note::Raise(wm::note::Kind::kWarning, "create " + std::to_string(k));
            },
            [&, k] {
              if (!ordered[std::size_t(k)].load()) ++outOfTurn;
              opened[std::size_t(k)].store(true);
              wm::note::Raise(wm::note::Kind::kWarning, "open " + std::to_string(k));
              s.tracks[std::size_t(k)].prepared.store(true);
            });
        p.Add(std::move(u));
      }
      p.ShowAll();
    }
    EXPECT_FALSE(s.offConductor);
    EXPECT_EQ(outOfTurn.load(), 0);
    EXPECT_EQ(onConductor.load(), workers > 1 ? 0 : kUnits);
    std::vector<int> expected;
    std::vector<std::string> stream;
    for (int k = 0; k < kUnits; ++k) {
      expected.push_back(k);
      for (const char* what : {"prep ", "create ", "open ", "unit "}) stream.push_back(what + std::to_string(k));
      const Track& t = s.tracks[std::size_t(k)];
      EXPECT_TRUE(t.preparedAtStart) << "unit " << k;
      EXPECT_EQ(t.works.load(), 1);
      EXPECT_EQ(t.finishes, 1);
    }
    EXPECT_EQ(inOrder, expected);
    EXPECT_EQ(Scene::Stream(), stream);
  }
}

// Two units with the same key: the second is prepared only once the first
// is finished. The first one's work ends only once the conductor has shown
// its progress, which it does only while it waits for that work, so without
// the wait the second's preparation would come first.
TEST(UnitPipeline, SettleShowsEveryUnitHoldingTheKeysBeforeGoingOn) {
  for (int workers : {2, 4, 8}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(4);
    // Unit 1's progress shown, as its worker sees it.
    std::atomic<int> progressSeen{0};
    s.work = [&](int k, TestUnit& u) {
      if (k != 1) return;
      u.Progress(1);
      WaitUntil(u, [&] { return progressSeen.load() > 0; });
    };
    struct GateUnit : TestUnit {
      GateUnit(Scene& s, int k, std::atomic<int>& seen) : TestUnit(s, k), k_(k), seen_(seen) {}
      void ShowProgress() override {
        TestUnit::ShowProgress();
        if (k_ == 1) ++seen_;
      }
      int k_;
      std::atomic<int>& seen_;
    };
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kStepEnds, &pool);
      const std::vector<std::vector<std::string>> keys = {{"A"}, {"F", "G"}, {"B"}, {"F"}};
      auto add = [&](int k) {
        auto u = std::make_unique<GateUnit>(s, k, progressSeen);
        p.Prepare(*u, [&s, k] { s.Logged("prepare", k); });
        p.Add(std::move(u), keys[std::size_t(k)]);
      };
      for (int k = 0; k < 3; ++k) add(k);
      // No unit in the line holds these: nothing is waited for.
      p.Settle({"Z", "Y"});
      EXPECT_EQ(s.tracks[1].finishes, 0);
      p.Settle({"F"});
      s.log.push_back("settled");
      add(3);
      p.ShowAll();
    }
    EXPECT_FALSE(s.offConductor);
    EXPECT_GE(s.tracks[1].progress, 1);
    EXPECT_LT(s.IndexOf("finish 0"), s.IndexOf("finish 1"));
    EXPECT_LT(s.IndexOf("finish 1"), s.IndexOf("settled"));
    EXPECT_LT(s.IndexOf("settled"), s.IndexOf("prepare 3"));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.tracks[std::size_t(k)].finishes, 1) << k;
  }
}

// A failure of the function given to InTurn waits for every unit in the
// line to be shown. The units' work is held back until the function runs,
// so none of them can be shown before it.
TEST(UnitPipeline, AFailureInTurnComesAfterEveryUnitInTheLine) {
  constexpr int kUnits = 5;
  const std::string kLine = "Runtime error 2 at open NEXT.DAT: reason";
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(kUnits);
    std::atomic<bool> release{false};
    s.work = [&](int k, TestUnit& u) {
      if (workers > 1) WaitUntil(u, [&] { return release.load(); });
      wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
    };
    int code = -1;
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kStepEnds, &pool);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<TestUnit>(s, k);
        p.Prepare(*u, [] {});
        p.Add(std::move(u));
      }
      // Without a failure nothing is shown.
      p.InTurn([&] { s.log.push_back("in turn"); });
      try {
        p.InTurn([&] {
          s.log.push_back("failing in turn");
          release.store(true);
          wm::RuntimeError(2, "open", "NEXT.DAT", "reason");
        });
      } catch (const wm::ProgramExit& e) {
        code = e.code;
      }
    }
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(s.offConductor);

    std::vector<std::string> expected;
    for (int k = 0; k < kUnits; ++k) {
      const std::string n = std::to_string(k);
      expected.push_back("start " + n);
      // With workers, the first unit's first rows are out; the rest waits.
      if (workers > 1 && k == 0) {
        expected.push_back("in turn");
        expected.push_back("failing in turn");
      }
      expected.push_back("worked " + n);
      expected.push_back("notice unit " + n);
      expected.push_back("finish " + n);
    }
    if (workers == 1) {
      expected.push_back("in turn");
      expected.push_back("failing in turn");
    }
    expected.push_back("notice " + kLine);
    EXPECT_EQ(s.log, expected);
    for (int k = 0; k < kUnits; ++k) {
      const Track& t = s.tracks[std::size_t(k)];
      EXPECT_EQ(t.finishes, 1) << k;
      EXPECT_EQ(t.discards, 0) << k;
      EXPECT_EQ(t.faileds, 0) << k;
    }
  }
}

// Where a unit's failure is met: in its work (on a worker, or with one
// worker in its turn), in its preparation, in its show on the conductor, or
// in the function run in turn before the unit is prepared; or an exit in
// its work.
enum class MetIn { kWork, kPrepare, kShowStart, kShowWorked, kFinish, kInTurn, kExitInWork };

// A unit whose ways out write rows, as a converter's do (the rehearsal's
// rows after a failed area, what a failed unit leaves): the failure's line
// must come before them.
class RowsUnit : public TestUnit {
 public:
  RowsUnit(Scene& s, int k, std::function<void(MetIn, int)> meet) : TestUnit(s, k), k_(k), meet_(std::move(meet)) {}
  void ShowStart() override {
    TestUnit::ShowStart();
    meet_(MetIn::kShowStart, k_);
  }
  void ShowWorked() override {
    TestUnit::ShowWorked();
    meet_(MetIn::kShowWorked, k_);
  }
  void Finish() override {
    TestUnit::Finish();
    meet_(MetIn::kFinish, k_);
  }
  void Discard() override {
    TestUnit::Discard();
    wm::con::WriteLine("discarded " + std::to_string(k_));
  }
  void Failed() override {
    TestUnit::Failed();
    wm::con::WriteLine("failed " + std::to_string(k_));
  }
  void Rehearsed() override {
    TestUnit::Rehearsed();
    wm::con::WriteLine("rehearsed " + std::to_string(k_));
  }

 private:
  int k_;
  std::function<void(MetIn, int)> meet_;
};

TEST(UnitPipeline, AFailureWhereverMetIsReportedOnceInItsTurnBeforeWhatTheUnwindingShows) {
  constexpr int kUnits = 8;
  constexpr int kFailing = 3;
  const std::string kLine = "Runtime error 5 at read X.DAT: reason";
  struct Case {
    const char* name;
    MetIn at;
    bool rehearsal;  // a rehearsal whose unit's failure ends only that unit
  };
  const Case cases[] = {
      {"work", MetIn::kWork, false},           {"preparation", MetIn::kPrepare, false},
      {"first rows", MetIn::kShowStart, false}, {"rows of the work", MetIn::kShowWorked, false},
      {"finish", MetIn::kFinish, false},       {"in turn", MetIn::kInTurn, false},
      {"exit in work", MetIn::kExitInWork, false}, {"work, rehearsal", MetIn::kWork, true},
      {"preparation, rehearsal", MetIn::kPrepare, true}, {"finish, rehearsal", MetIn::kFinish, true},
      {"in turn, rehearsal", MetIn::kInTurn, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sequentialRows;
    for (int workers : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      Scene s(kUnits);
      if (c.rehearsal) wmtest::UseRehearsal(true);
      auto meet = [&](MetIn where, int k) {
        if (k != kFailing || where != (c.at == MetIn::kExitInWork ? MetIn::kWork : c.at)) return;
        if (c.at == MetIn::kExitInWork) wm::ExitProgram(7);
        wm::RuntimeError(5, "read", "X.DAT", "reason");
      };
      s.work = [&](int k, TestUnit&) {
        Spin((kUnits - k) * kSpin);
        meet(MetIn::kWork, k);
      };
      // As the step runner runs a step: what escapes is reported there.
      const int code = wmtest::RunStep([&] {
        wm::WorkerPool pool(workers);
        UnitPipeline p(c.rehearsal ? Rehearsal::kUnitEnds : Rehearsal::kStepEnds, &pool);
        for (int k = 0; k < kUnits; ++k) {
          p.InTurn([&] { meet(MetIn::kInTurn, k); });
          auto u = std::make_unique<RowsUnit>(s, k, meet);
          p.Prepare(*u, [&] { meet(MetIn::kPrepare, k); });
          p.Add(std::move(u));
        }
        p.ShowAll();
      });
      EXPECT_FALSE(s.offConductor);

      const bool exit = c.at == MetIn::kExitInWork;
      const bool goesOn = c.rehearsal && c.at != MetIn::kInTurn;
      EXPECT_EQ(code, goesOn ? -1 : exit ? 7 : 5);
      // Said once: one notice, one line, below whatever came before it and
      // above every row the unwinding wrote.
      std::vector<std::string> errors;
      for (const wm::note::Notice& n : wm::note::All())
        if (n.kind == wm::note::Kind::kRuntimeError) errors.push_back(n.text);
      EXPECT_EQ(errors, exit ? std::vector<std::string>{} : std::vector<std::string>{kLine});
      int lineRow = 0, lines = 0;
      std::vector<std::string> rows;  // all but the discards, which depend on how far ahead the line ran
      for (int row = 1; row <= wm::Screen::kRows; ++row) {
        const std::string text = wmtest::ScreenRow(row);
        if (text == kLine) {
          ++lines;
          lineRow = row;
        }
        const bool unwinding = text.rfind("discarded", 0) == 0 || text.rfind("failed", 0) == 0 ||
                               text.rfind("rehearsed", 0) == 0;
        if (unwinding && !exit) {
          EXPECT_GT(row, lineRow) << text;
        }
        if (!text.empty() && text.rfind("discarded", 0) != 0) rows.push_back(text);
      }
      EXPECT_EQ(lines, exit ? 0 : 1);
      if (workers == 1)
        sequentialRows = rows;
      else
        EXPECT_EQ(rows, sequentialRows);
      if (exit) continue;

      // In its turn: after every unit before it, before every way out.
      const std::size_t said = s.IndexOf("notice " + kLine);
      ASSERT_LT(said, s.log.size());
      for (int k = 0; k < kFailing; ++k) EXPECT_LT(s.IndexOf("finish " + std::to_string(k)), said) << k;
      if (c.at != MetIn::kInTurn) {
        EXPECT_LT(s.IndexOf("start " + std::to_string(kFailing)), said);
      }
      for (std::size_t i = 0; i < s.log.size(); ++i) {
        const std::string& e = s.log[i];
        if (e.rfind("discard", 0) == 0 || e.rfind("failed", 0) == 0 || e.rfind("rehearsed", 0) == 0) {
          EXPECT_GT(i, said) << e;
        }
      }
      const Track& f = s.tracks[kFailing];
      EXPECT_EQ(f.faileds, !c.rehearsal && c.at != MetIn::kInTurn ? 1 : 0);
      EXPECT_EQ(f.rehearseds, goesOn ? 1 : 0);
      // A rehearsal goes on with the units after it.
      for (int k = kFailing + 1; k < kUnits; ++k)
        EXPECT_EQ(s.tracks[std::size_t(k)].finishes, goesOn ? 1 : 0) << k;
    }
  }
}

// A failed unit's way out may write out what a file still buffers; that it
// fails too (the disk is full) is no second failure: the run has one, said
// once.
TEST(UnitPipeline, AFailedUnitsQuietFlushAddsNoSecondFailure) {
  if (!wmtest::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Buffering : TestUnit {
    using TestUnit::TestUnit;
    wm::fs::File full;
    void Failed() override {
      TestUnit::Failed();
      full.WrittenEnd();  // the buffered bytes go out, and fail
    }
    void Discard() override { full.Discard(); }
  };
  const std::string kLine = "Runtime error 100 at read USER.LST: short read";
  for (int workers : {1, 4}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(1);
    s.work = [](int, TestUnit&) { wm::RuntimeError(100, "read", "USER.LST", "short read"); };
    const int code = wmtest::RunStep([&] {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kStepEnds, &pool);
      auto u = std::make_unique<Buffering>(s, 0);
      Buffering& b = *u;
      p.Prepare(b, [&] {
        b.full = wm::fs::File::Create("/dev/full");
        const std::vector<std::uint8_t> bytes(100, 1);
        b.full.Write(bytes.data(), bytes.size());
      });
      ASSERT_FALSE(b.PreparationFailed());
      p.Add(std::move(u));
      p.ShowAll();
    });
    EXPECT_EQ(code, 100);
    EXPECT_EQ(s.tracks[0].faileds, 1);
    std::vector<std::string> said;
    for (const wm::note::Notice& n : wm::note::All()) said.push_back(n.text);
    EXPECT_EQ(said, std::vector<std::string>{kLine});
    int lines = 0;
    for (int row = 1; row <= wm::Screen::kRows; ++row)
      lines += wmtest::ScreenRow(row).rfind("Runtime error", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, 1);
  }
}

// The head failing while its own work still runs (out of memory drawing
// its first rows): the unit is let go only once its worker is done with it.
TEST(UnitPipeline, AHeadThatFailsWhileItsWorkRunsIsLetGoOnlyAfterIt) {
  struct Running : wm::WorkUnit {
    std::atomic<bool>* started;
    std::atomic<bool>* thrown;
    std::atomic<bool>* ended;
    std::vector<int> data = std::vector<int>(4096, 0);
    void Work() override {
      started->store(true);
      while (!thrown->load()) std::this_thread::yield();
      for (std::size_t k = 0; k < data.size(); ++k) data[k] = int(k);  // the unit is still in use
      ended->store(true);
    }
    void ShowStart() override {
      while (!started->load()) std::this_thread::yield();
      thrown->store(true);
      throw std::bad_alloc();
    }
  };
  const wmtest::FreshNotices fresh;
  wm::note::BeginStep("Test");
  std::atomic<bool> started{false}, thrown{false}, ended{false};
  bool caught = false;
  wm::WorkerPool pool(2);
  UnitPipeline pipe(Rehearsal::kStepEnds, &pool);
  try {
    auto u = std::make_unique<Running>();
    u->started = &started;
    u->thrown = &thrown;
    u->ended = &ended;
    pipe.Prepare(*u, [] {});
    pipe.Add(std::move(u));
    // When the first rows were not shown at once, the show fails here.
    pipe.ShowAll();
  } catch (const std::bad_alloc&) {
    caught = true;
    // The pipeline is still there: only the failure's own way out waited.
    EXPECT_TRUE(ended.load());
  }
  EXPECT_TRUE(caught);
}

// What the units of two pipelines over one pool did, in the order it was
// done, and on which threads their work ran.
struct Steps {
  void Log(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(what);
    if (std::this_thread::get_id() != conductor) threads.insert(std::this_thread::get_id());
  }
  std::size_t IndexOf(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::size_t(std::find(log.begin(), log.end(), what) - log.begin());
  }
  bool Has(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(log.begin(), log.end(), what) != log.end();
  }
  std::mutex mutex;
  std::vector<std::string> log;
  std::set<std::thread::id> threads;
  std::thread::id conductor = std::this_thread::get_id();
};

// A unit of one of the two pipelines. The one that holds on works until
// its pipeline is ending, and then still uses itself for a while.
struct StepUnit : wm::WorkUnit {
  StepUnit(Steps& steps, std::string name, bool holdsOn, bool fails)
      : steps(steps), name(std::move(name)), holdsOn(holdsOn), fails(fails) {}
  void Work() override {
    steps.Log(name + " began");
    if (fails) {
      // Not before the one that holds on is at work, so that it is in the
      // line when this failure ends it.
      while (!steps.Has("a1 began")) std::this_thread::yield();
      done.store(true);  // what it did is over; its failure is held for its turn
      wm::RuntimeError(5, "read", "X.DAT", "reason");
    }
    while (holdsOn && !Cancelled()) std::this_thread::yield();
    if (holdsOn)
      for (std::size_t k = 0; k < data.size(); ++k) data[k] = int(k);  // the unit is still in use
    steps.Log(name + " ended");
    done.store(true);
  }
  void ShowWorked() override { steps.Log(name + (done.load() ? " shown done" : " shown undone")); }
  void Discard() override {
    const bool busy = steps.Has(name + " began") && !done.load();
    steps.Log(name + (busy ? " discarded busy" : " discarded idle"));
  }
  Steps& steps;
  std::string name;
  bool holdsOn, fails;
  std::atomic<bool> done{false};
  std::vector<int> data = std::vector<int>(4096, 0);
};

// One pool serves the steps in turn. However the first step's pipeline
// ends with units still in its line (left by a failure elsewhere, or by
// its own unit's failure), no work of it is left running when it is gone,
// and the next step's pipeline over the same pool sees its own units'
// work, and only theirs, finished when it shows them.
TEST(UnitPipeline, TwoPipelinesInTurnOverOnePoolEachSeeOnlyTheirOwnUnitsWorkFinished) {
  enum class End { kLeft, kItsUnitFails };
  for (End end : {End::kLeft, End::kItsUnitFails}) {
    SCOPED_TRACE(end == End::kLeft ? "left with units in the line" : "ended by its unit's failure");
    Scene scene(0);
    Steps steps;
    wm::WorkerPool pool(2);
    const int kUnits = 4;
    try {
      UnitPipeline first(Rehearsal::kStepEnds, &pool);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<StepUnit>(steps, "a" + std::to_string(k), k == 1,
                                            end == End::kItsUnitFails && k == 0);
        first.Prepare(*u, [] {});
        first.Add(std::move(u));
      }
      // The one that holds on is at work when the pipeline ends.
      while (!steps.Has("a1 began")) std::this_thread::yield();
      if (end == End::kItsUnitFails) first.ShowAll();
    } catch (const wm::ProgramExit&) {
    }
    steps.Log("first gone");
    {
      UnitPipeline second(Rehearsal::kStepEnds, &pool);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<StepUnit>(steps, "b" + std::to_string(k), false, false);
        second.Prepare(*u, [] {});
        second.Add(std::move(u));
      }
      second.ShowAll();
    }

    const std::size_t gone = steps.IndexOf("first gone");
    for (std::size_t i = gone + 1; i < steps.log.size(); ++i)
      EXPECT_EQ(steps.log[i][0], 'b') << "after the first pipeline went: " << steps.log[i];
    // The unit that held on was discarded only once its work had ended.
    EXPECT_LT(steps.IndexOf("a1 ended"), steps.IndexOf("a1 discarded idle"));
    for (int k = 0; k < kUnits; ++k) {
      const std::string b = "b" + std::to_string(k);
      EXPECT_LT(steps.IndexOf(b + " ended"), steps.IndexOf(b + " shown done")) << b;
      EXPECT_LT(gone, steps.IndexOf(b + " began")) << b;
    }
    for (const std::string& line : steps.log) EXPECT_EQ(line.find("busy"), std::string::npos) << line;
    for (const std::string& line : steps.log) EXPECT_EQ(line.find("undone"), std::string::npos) << line;
    // Both ran on the pool's two threads, never on the conductor's.
    EXPECT_GE(steps.threads.size(), 1u);
    EXPECT_LE(steps.threads.size(), 2u);
  }
}

// Leaving failed units (--keep-going): unit 5 of 20 fails in its work. A
// failure of its own source leaves it, its files as a stop leaves them, and
// the line goes on with the next unit (or, where a failure ends the step,
// with none after it); a full disk ends the run all the same.
TEST(UnitPipeline, LeavingFailedUnitsGoesOnPastAFailureOfTheUnitsOwnSourceOnly) {
  constexpr int kUnits = 20;
  constexpr int kFailing = 5;
  struct Case {
    const char* name;
    int number;
    const char* operation;
    Rehearsal rehearsal;
    bool leaves;
  };
  const Case cases[] = {
      {"short read, unit ends", 100, "read", Rehearsal::kUnitEnds, true},
      {"short read, step ends", 100, "read", Rehearsal::kStepEnds, true},
      {"disk full, unit ends", 101, "write", Rehearsal::kUnitEnds, false},
      {"disk full, step ends", 101, "write", Rehearsal::kStepEnds, false},
  };
  for (const Case& c : cases) {
    for (int workers : kWorkerCounts) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      Scene s(kUnits);
      s.work = [&](int k, TestUnit&) {
        Spin((kUnits - k) * kSpin);
        if (k == kFailing) wm::RuntimeError(c.number, c.operation, "X.DAT", "reason");
      };
      int code = -1;
      try {
        wm::WorkerPool pool(workers);
        UnitPipeline p(c.rehearsal, &pool, UnitPipeline::OnFailure::kLeaveUnit);
        for (int k = 0; k < kUnits; ++k) {
          auto u = std::make_unique<TestUnit>(s, k);
          p.Prepare(*u, [] {});
          p.Add(std::move(u));
        }
        p.ShowAll();
      } catch (const wm::ProgramExit& e) {
        code = e.code;
      }
      EXPECT_FALSE(s.offConductor);
      const std::string line = "Runtime error " + std::to_string(c.number) + " at " + c.operation + " X.DAT: reason";
      const auto& all = wm::note::All();
      ASSERT_EQ(all.size(), 1u);
      EXPECT_EQ(all[0].exitCode, c.number);
      if (c.leaves) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(all[0].kind, wm::note::Kind::kSkipped);
        EXPECT_EQ(all[0].text, "Unit 5 left: " + line);
      } else {
        EXPECT_EQ(code, c.number);
        EXPECT_EQ(all[0].kind, wm::note::Kind::kRuntimeError);
        EXPECT_EQ(all[0].text, line);
      }
      const Track& f = s.tracks[kFailing];
      EXPECT_EQ(f.faileds, 1);
      EXPECT_EQ(f.rehearseds, c.leaves ? 1 : 0);
      EXPECT_EQ(f.finishes, 0);
      EXPECT_EQ(f.discards, 0);
      const bool goesOn = c.leaves && c.rehearsal == Rehearsal::kUnitEnds;
      for (int k = 0; k < kUnits; ++k) {
        if (k == kFailing) continue;
        SCOPED_TRACE("unit " + std::to_string(k));
        const Track& t = s.tracks[std::size_t(k)];
        const bool shown = k < kFailing || goesOn;
        EXPECT_EQ(t.finishes, shown ? 1 : 0);
        EXPECT_EQ(t.faileds + t.rehearseds, 0);
        // Past a unit that ends the run or the step: every one taken in
        // is undone, none is worked on once it is.
        if (!shown && c.leaves) {
          EXPECT_EQ(t.discards, 1);
        }
        if (shown) {
          EXPECT_EQ(t.discards, 0);
        }
      }
    }
  }
}

}  // namespace

// A unit that replaces one file of the rehearsal: its temporary made when
// it is prepared, put in place when it is shown.
class ReplacingUnit : public wm::WorkUnit {
 public:
  ReplacingUnit(std::string dir, std::string name, std::function<void(ReplacingUnit&)> work)
      : dir_(std::move(dir)), name_(std::move(name)), work_(std::move(work)) {}
  using WorkUnit::Cancelled;
  void Begin() {
    wm::fs::rehearsal::Entry fresh;
    fresh.dosPath = name_;
    fresh.host = dir_ + "/" + name_;
    fresh.replacement = true;
    temporary_ = wm::fs::rehearsal::Detached(std::move(fresh));
  }
  void Work() override { work_(*this); }
  void Finish() override { wm::fs::rehearsal::Install(dir_, name_, std::move(temporary_)); }

 private:
  std::string dir_, name_;
  std::function<void(ReplacingUnit&)> work_;
  std::unique_ptr<wm::fs::rehearsal::Entry> temporary_;
};

TEST(UnitPipeline, InARehearsalAUnitsCommitLiesBeforeTheNextUnitsBeginHoweverFarAheadItIsPrepared) {
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(2);
    wmtest::UseRehearsal(true);
    wm::fs::rehearsal::Reset();
    const std::string dir = s.env / "tgt/data";
    // The first unit's work ends only once the second unit is prepared,
    // so that with workers its commit comes after the second one's begin.
    std::atomic<bool> secondBegun{false};
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kUnitEnds, &pool);
      auto first = std::make_unique<ReplacingUnit>(dir, "FIRST.DAT", [&](ReplacingUnit& u) {
        while (!secondBegun.load() && !u.Cancelled()) std::this_thread::yield();
      });
      ReplacingUnit& a = *first;
      // With one worker the first unit is shown before the second begins.
      if (workers == 1) secondBegun.store(true);
      p.Prepare(a, [&] { a.Begin(); });
      p.Add(std::move(first));
      auto second = std::make_unique<ReplacingUnit>(dir, "SECOND.DAT", [](ReplacingUnit&) {});
      ReplacingUnit& b = *second;
      p.Prepare(b, [&] {
        b.Begin();
        secondBegun.store(true);
      });
      p.Add(std::move(second));
      p.ShowAll();
    }
    std::vector<std::string> events;
    wm::fs::rehearsal::ForEachEvent([&](const wm::fs::rehearsal::Event& e) {
      events.push_back((e.commit ? "commit " : "begin ") + e.dosPath);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"begin FIRST.DAT", "commit FIRST.DAT", "begin SECOND.DAT",
                                                "commit SECOND.DAT"}));
    // A replacement's place among the files is where it was begun: before
    // a file created after its temporary was made, though it commits later.
    wm::fs::rehearsal::Entry later;
    later.dosPath = "LATER.DAT";
    later.host = dir + "/LATER.DAT";
    ReplacingUnit third(dir, "THIRD.DAT", [](ReplacingUnit&) {});
    third.Begin();
    wm::fs::rehearsal::Start(dir, "LATER.DAT", std::move(later));
    third.Finish();
    std::map<std::string, std::uint64_t> order;
    wm::fs::rehearsal::ForEachEvent([&](const wm::fs::rehearsal::Event& e) { order[e.dosPath] = e.order; });
    EXPECT_LT(order["THIRD.DAT"], order["LATER.DAT"]);
    wm::fs::rehearsal::Reset();
  }
}

// In a rehearsal the parts handed on run off the conductor too, and the
// files they begin in the store take their unit's times there: each unit's
// files lie between those of the units before and after it, as when the
// conductor made them all (the opener's and the workers' clock alone would
// put every file they begin after every file the conductor has begun so
// far). A unit's times hold two files: an even unit begins one as the
// conductor prepares it and one on the opener, an odd one one on the
// opener and one on its worker.
TEST(UnitPipeline, InARehearsalThePartsHandedOnBeginTheirFilesInTheirUnitsTurn) {
  constexpr int kUnits = 12;
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(kUnits);
    wmtest::UseRehearsal(true);
    wm::fs::rehearsal::Reset();
    const std::string dir = s.env / "tgt/data";
    auto begin = [&](const std::string& name) {
      wm::fs::rehearsal::Entry e;
      e.dosPath = name;
      e.host = dir + "/" + name;
      wm::fs::rehearsal::Start(dir, name, std::move(e));
    };
    std::atomic<int> onConductor{0};
    std::vector<std::string> expected;
    {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kUnitEnds, &pool);
      EXPECT_EQ(p.HandsOnPreparation(), workers > 1);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<TestUnit>(s, k);
        const std::string n = std::to_string(k);
        const bool even = k % 2 == 0;
        p.Prepare(*u, [&, n, even] {
          if (even) begin("PREP" + n + ".DAT");
        });
        p.PrepareInOrder(
            *u,
            [&, n] {
              if (std::this_thread::get_id() == s.conductor) ++onConductor;
              Spin(kSpin);
              begin("MADE" + n + ".DAT");
            },
            [&, n, even] {
              if (std::this_thread::get_id() == s.conductor) ++onConductor;
              if (!even) begin("OPEN" + n + ".DAT");
            });
        p.Add(std::move(u));
        if (even) expected.push_back("PREP" + n + ".DAT");
        expected.push_back("MADE" + n + ".DAT");
        if (!even) expected.push_back("OPEN" + n + ".DAT");
      }
      p.ShowAll();
    }
    EXPECT_EQ(onConductor.load(), workers > 1 ? 0 : 2 * kUnits);
    std::vector<std::string> events;
    wm::fs::rehearsal::ForEachEvent([&](const wm::fs::rehearsal::Event& e) { events.push_back(e.dosPath); });
    EXPECT_EQ(events, expected);
    wm::fs::rehearsal::Reset();
  }
}

// ---- how far the conductor runs ahead ----------------------------------

// The files of a line's units, counted: a unit opens its files when it is
// prepared and lets go of them when its work ends well, or (one that keeps
// a temporary until its show) only once it is shown or discarded.
struct OpenFiles {
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  void Opened() {
    const int n = ++open;
    int m = most.load();
    while (n > m && !most.compare_exchange_weak(m, n)) {
    }
  }
};

class FileUnit : public wm::WorkUnit {
 public:
  FileUnit(OpenFiles& files, int k, bool keeps, std::vector<int>& shown, std::function<void(int)> work)
      : files_(files), k_(k), keeps_(keeps), shown_(shown), work_(std::move(work)) {}
  void Open() {
    files_.Opened();
    open_ = true;
  }
  void Work() override {
    work_(k_);
    if (!keeps_) Close();
  }
  void Finish() override {
    Close();
    shown_.push_back(k_);
  }
  void Discard() override { Close(); }
  bool HoldsFiles() const override { return open_; }

 private:
  void Close() {
    if (open_) --files_.open;
    open_ = false;
  }
  OpenFiles& files_;
  int k_;
  bool keeps_;
  std::vector<int>& shown_;
  std::function<void(int)> work_;
  bool open_ = false;
};

// A work that waits for the conductor to have prepared `units` units: it
// ends only if the conductor gets that far while the work goes on. Should
// the conductor wait for it instead, it gives up after a long while (the
// line would never move otherwise) and says so.
struct WaitForPrepared {
  std::atomic<int> prepared{0};
  std::atomic<bool> gaveUp{false};
  void Until(int units) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (prepared.load() < units) {
      if (std::chrono::steady_clock::now() > giveUp) {
        gaveUp = true;
        return;
      }
      std::this_thread::yield();
    }
  }
};

// Units left past their failure keep their files, as a failed unit does,
// until they are shown: each one left stops weighing on the line then, so
// a line where every unit fails, far more units than weigh at once, is
// left unit by unit to its end and waits for nothing that will not come.
TEST(UnitPipeline, UnitsLeftWithTheirFilesStopWeighingOnceShown) {
  struct KeepsFiles : TestUnit {
    using TestUnit::TestUnit;
    bool HoldsFiles() const override { return true; }
  };
  constexpr int kUnits = 60;
  for (int workers : kWorkerCounts) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    Scene s(kUnits);
    s.work = [&](int, TestUnit&) { wm::RuntimeError(100, "read", "X.DAT", "short read"); };
    int code = -1;
    try {
      wm::WorkerPool pool(workers);
      UnitPipeline p(Rehearsal::kUnitEnds, &pool, UnitPipeline::OnFailure::kLeaveUnit);
      for (int k = 0; k < kUnits; ++k) {
        auto u = std::make_unique<KeepsFiles>(s, k);
        p.Prepare(*u, [] {});
        p.Add(std::move(u));
      }
      p.ShowAll();
      // Every unit left has stopped weighing: the bound still means what
      // it says for the units after them.
      EXPECT_EQ(p.Weighing(), 0u);
    } catch (const wm::ProgramExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, -1);
    ASSERT_EQ(wm::note::All().size(), std::size_t(kUnits));
    for (int k = 0; k < kUnits; ++k) {
      EXPECT_EQ(s.tracks[std::size_t(k)].faileds, 1) << k;
      EXPECT_EQ(wm::note::All()[std::size_t(k)].text, "Unit " + std::to_string(k) + " left: Runtime error 100 at read X.DAT: short read");
    }
  }
}

// One big unit at the head: the conductor goes on preparing the units
// behind it while it works, as far as the line's bounds let it. Units that
// let go of their files when their work ends wait to be shown up to the
// line's bound; units that keep a temporary until their show weigh on the
// line until then, so no more of them are ever open than the bound of
// units that weigh.
TEST(UnitPipeline, AUnitAtWorkAtTheHeadHoldsUpOnlyWhatTheBoundsSay) {
  struct Case {
    const char* name;
    bool keeps;  // the units keep their files until shown
    bool toLineBound;  // the head waits for the line to fill (else for every unit)
  };
  const Case cases[] = {
      {"the units behind it all prepared", false, false},
      {"the line full of units done", false, true},
      {"units keeping a temporary", true, false},
  };
  for (const Case& c : cases) {
    for (int workers : {2, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      wmtest::StepEnv env;
      wm::note::BeginStep("Test");
      OpenFiles files;
      WaitForPrepared wait;
      std::vector<int> shown;
      std::size_t mostWeighing = 0, mostInLine = 0, weighingBound = 0, lineBound = 0;
      int units = 0;
      {
        wm::WorkerPool pool(workers);
        UnitPipeline p(Rehearsal::kStepEnds, &pool);
        weighingBound = p.WeighingBound();
        lineBound = p.LineBound();
        // Far more units than weigh at once; with units that keep their
        // files, the head waits only for as many as may weigh.
        const int waitFor = c.keeps ? int(weighingBound) : c.toLineBound ? int(lineBound) : int(4 * weighingBound);
        units = c.toLineBound ? int(lineBound) + 40 : int(4 * weighingBound) + 10;
        for (int k = 0; k < units; ++k) {
          auto u = std::make_unique<FileUnit>(files, k, c.keeps, shown, [&, waitFor](int n) {
            if (n == 0) wait.Until(waitFor);
          });
          p.Prepare(*u, [&] {
            u->Open();
            ++wait.prepared;
          });
          p.Add(std::move(u));
        }
        p.ShowAll();
        mostWeighing = p.MostWeighing();
        mostInLine = p.MostInLine();
      }
      EXPECT_FALSE(wait.gaveUp.load()) << "the conductor waited for the head";
      std::vector<int> expected(static_cast<std::size_t>(units));
      for (int k = 0; k < units; ++k) expected[std::size_t(k)] = k;
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(files.open.load(), 0);
      EXPECT_EQ(weighingBound, std::size_t(3 * workers));
      EXPECT_LE(mostWeighing, weighingBound);
      EXPECT_LE(mostInLine, lineBound);
      if (c.keeps) {
        EXPECT_EQ(files.most.load(), int(weighingBound));
      } else {
        // Each unit's files went when its work ended: only units at work
        // had them open.
        EXPECT_LE(files.most.load(), int(weighingBound));
      }
      if (c.toLineBound) {
        EXPECT_EQ(mostInLine, lineBound);
      }
    }
  }
}

// Units that write blocks to a disk of ten: four each, so that a
// sequential run fills it at unit 2's third block. With workers, unit 0's
// work waits until units 1 and 2 have written theirs, and meets the full
// disk first (unit 3 writes only once unit 0's write has ended). A unit
// that restarts gives back its blocks; one discarded too.
struct Disk {
  static constexpr int kRoom = 10;
  static constexpr int kBlocks = 4;
  std::atomic<int> used{0};
  std::atomic<int> mine[4] = {};
  std::atomic<bool> ended[4] = {};  // a write of the unit's has ended
  void Write(int k) {
    struct Ended {
      std::atomic<bool>& e;
      ~Ended() { e.store(true); }
    } ended_{ended[k]};
    for (int b = 0; b < kBlocks; ++b) {
      if (used.fetch_add(1) >= kRoom) {
        used.fetch_sub(1);
        wm::RuntimeError(wm::rte::kDiskFull, "write", "U" + std::to_string(k), "No space left on device");
      }
      ++mine[k];
    }
  }
  void GiveBack(int k) { used -= mine[k].exchange(0); }
};

class DiskUnit : public TestUnit {
 public:
  DiskUnit(Scene& s, int k, Disk& d, bool restarts) : TestUnit(s, k), d_(d), k_(k), restarts_(restarts) {}
  bool Restart() override {
    if (!restarts_) return false;
    ++restarts;
    d_.GiveBack(k_);
    return true;
  }
  void Discard() override {
    d_.GiveBack(k_);
    TestUnit::Discard();
  }
  int restarts = 0;

 private:
  Disk& d_;
  int k_;
  bool restarts_;
};

TEST(UnitPipeline, AFullDiskMetBesideOtherWorkIsMetAgainAloneWhereASequentialRunMeetsIt) {
  constexpr int kUnits = 4;
  for (bool restarts : {true, false}) {
    for (int workers : kWorkerCounts) {
      SCOPED_TRACE(std::string(restarts ? "restarts" : "cannot restart") + ", workers " +
                   std::to_string(workers));
      Scene s(kUnits);
      Disk disk;
      s.work = [&](int k, TestUnit& u) {
        wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
        if (k == 0 && workers > 1)
          WaitUntil(u, [&s] { return s.tracks[1].workDone.load() && s.tracks[2].workDone.load(); });
        if (k == 3 && workers > 1) WaitUntil(u, [&disk] { return disk.ended[0].load(); });
        if (u.Cancelled()) return;
        disk.Write(k);
      };
      int given = 0;
      int code = -1;
      try {
        wm::WorkerPool pool(workers);
        UnitPipeline p(Rehearsal::kStepEnds, &pool);
        for (int k = 0; k < kUnits; ++k) {
          auto u = std::make_unique<DiskUnit>(s, k, disk, restarts);
          p.Prepare(*u, [] {});
          given = k + 1;
          p.Add(std::move(u));
        }
        p.ShowAll();
      } catch (const wm::ProgramExit& e) {
        code = e.code;
      }
      EXPECT_EQ(code, 101);
      EXPECT_FALSE(s.offConductor);
      // Alone or redone alone: unit 2 fails at its third block, the disk
      // holds what the first three wrote, and each notice is there once.
      const bool alone = workers == 1 || restarts;
      const std::vector<std::string> stream =
          alone ? std::vector<std::string>{"unit 0", "unit 1", "unit 2",
                                           "Runtime error 101 at write U2: No space left on device"}
                : std::vector<std::string>{"unit 0", "Runtime error 101 at write U0: No space left on device"};
      EXPECT_EQ(Scene::Stream(), stream);
      EXPECT_EQ(disk.used.load(), alone ? Disk::kRoom : 2);
      const int failing = alone ? 2 : 0;
      for (int k = 0; k < kUnits; ++k) {
        SCOPED_TRACE("unit " + std::to_string(k));
        const Track& t = s.tracks[std::size_t(k)];
        EXPECT_EQ(t.finishes, k < failing ? 1 : 0);
        EXPECT_EQ(t.worked, k <= failing ? 1 : 0);
        EXPECT_EQ(t.faileds, k == failing ? 1 : 0);
        EXPECT_EQ(t.discards, k > failing && k < given ? 1 : 0);
      }
      // Redone: unit 0 once more, on this thread, after its first failure.
      const bool redone = workers > 1 && restarts;
      EXPECT_EQ(s.tracks[0].worksOnConductor.load(), workers == 1 || redone ? 1 : 0);
      EXPECT_EQ(s.tracks[0].works.load(), redone ? 2 : 1);
    }
  }
}

// Units that each create a file (an inode of a few, in the opener's order)
// and write four blocks to a volume of ten. A later unit's create fails on
// the opener while the head meets a full disk beside later work; the head
// is redone alone, and what follows is what a sequential run meets: the
// later create's failure shown in its turn, or never reached. The volume
// is the disk above with a table of files too: a create takes one.
struct Volume : Disk {
  int files = 100;
  int denied = -1;  // the unit whose create is refused
  std::atomic<int> inodes{0};
  std::atomic<bool> made[4] = {};
  std::atomic<bool> createEnded[4] = {};
  void Create(int k) {
    struct Ended {
      std::atomic<bool>& e;
      ~Ended() { e.store(true); }
    } over{createEnded[k]};
    const std::string name = "U" + std::to_string(k);
    if (k == denied) wm::RuntimeError(wm::rte::kAccessDenied, "create", name, "Permission denied");
    if (inodes.fetch_add(1) >= files) {
      inodes.fetch_sub(1);
      wm::RuntimeError(wm::rte::kDiskFull, "create", name, "No space left on device");
    }
    made[k] = true;
  }
};

class VolumeUnit : public TestUnit {
 public:
  VolumeUnit(Scene& s, int k, Volume& v) : TestUnit(s, k), v_(v), k_(k) {}
  bool Restart() override {
    v_.GiveBack(k_);
    return true;
  }
  void Discard() override {
    v_.GiveBack(k_);
    if (v_.made[k_].exchange(false)) --v_.inodes;
    TestUnit::Discard();
  }

 private:
  Volume& v_;
  int k_;
};

struct LaterCreateCase {
  const char* what;
  int files;   // inodes on the volume
  int denied;  // the unit whose create is refused, or -1
  std::vector<int> besideHead;  // the units whose work the head's first try waits for
  std::vector<std::string> stream;
  int used, inodes;
};

TEST(UnitPipeline, ALaterCreateThatFailedBesideAHeadsFullDiskEndsAsASequentialRunEnds) {
  const LaterCreateCase cases[] = {
      // Unit 3 finds no inode; alone, unit 2 fills the disk before unit 3
      // is reached: its failed create is never shown.
      {"no inode for unit 3", 3, -1, {1, 2},
       {"unit 0", "unit 1", "unit 2", "Runtime error 101 at write U2: No space left on device"}, 10, 3},
      // Unit 1 may not create its file; units 2 and 3 wrote the room unit 0
      // needs. Alone, unit 0 fits and unit 1's create fails.
      {"unit 1 refused", 100, 1, {2, 3},
       {"unit 0", "Runtime error 5 at create U1: Permission denied"}, 4, 1},
  };
  constexpr int kUnits = 4;
  for (const LaterCreateCase& c : cases) {
    for (int workers : kWorkerCounts) {
      SCOPED_TRACE(std::string(c.what) + ", workers " + std::to_string(workers));
      Scene s(kUnits);
      Volume v;
      v.files = c.files;
      v.denied = c.denied;
      s.work = [&](int k, TestUnit& u) {
        wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(k));
        if (k == 0 && workers > 1)
          WaitUntil(u, [&] {
            for (int b : c.besideHead)
              if (!s.tracks[std::size_t(b)].workDone.load()) return false;
            return v.createEnded[3].load();
          });
        if (u.Cancelled()) return;
        v.Write(k);
      };
      int code = -1;
      try {
        wm::WorkerPool pool(workers);
        UnitPipeline p(Rehearsal::kStepEnds, &pool);
        for (int k = 0; k < kUnits; ++k) {
          auto u = std::make_unique<VolumeUnit>(s, k, v);
          p.Prepare(*u, [] {});
          p.PrepareInOrder(*u, [&v, k] { v.Create(k); });
          p.Add(std::move(u));
        }
        p.ShowAll();
      } catch (const wm::ProgramExit& e) {
        code = e.code;
      }
      EXPECT_EQ(code, c.denied >= 0 ? 5 : 101);
      EXPECT_FALSE(s.offConductor);
      EXPECT_EQ(Scene::Stream(), c.stream);
      EXPECT_EQ(v.used.load(), c.used);
      EXPECT_EQ(v.inodes.load(), c.inodes);
      // With workers the head met the full disk and was redone.
      EXPECT_EQ(s.tracks[0].works.load(), workers > 1 ? 2 : 1);
    }
  }
}
