// The stream of notices: in each step the first notices of each kind are
// kept, every one is counted and handed to the listeners in the order
// raised, whether raised at once or held for a unit and released later;
// units held on workers and released in their order leave the stream the
// conductor alone would have, cut strings and tallies included.
#include "platform/run/notices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using wm::note::Kind;

struct Heard : wm::note::Listener {
  Heard() { wm::note::Listen(this); }
  ~Heard() override { wm::note::Unlisten(this); }
  void OnNotice(const wm::note::Notice& n) override { texts.push_back(n.text); }
  std::vector<std::string> texts;
};

// A notice's text: a letter and a number.
std::string Text(char letter, int k) {
  std::string t(1, letter);
  t += std::to_string(k);
  return t;
}

// Step "Many": 130 warnings and 120 skips, one of each in turn while both
// last; step "Few": 3 warnings. `held`: the notices of "Many" are raised
// while held, as a worker's are, and released into the stream afterwards.
void RaiseMany(bool held) {
  wm::note::BeginStep("Many");
  wm::note::Held h;
  {
    std::optional<wm::note::HoldNotices> hold;
    if (held) hold.emplace(&h);
    for (int k = 1; k <= 130; ++k) {
      wm::note::Raise(Kind::kWarning, Text('w', k));
      if (k <= 120) wm::note::Raise(Kind::kSkipped, Text('s', k));
    }
  }
  if (held) wm::note::Release(h);
  wm::note::BeginStep("Few");
  for (int k = 1; k <= 3; ++k) wm::note::Raise(Kind::kWarning, Text('f', k));
}

// In the order RaiseMany raises them: the first `warnings` warnings and
// `skips` skips of "Many", then those of "Few".
std::vector<std::string> InOrder(int warnings, int skips) {
  std::vector<std::string> out;
  for (int k = 1; k <= 130; ++k) {
    if (k <= warnings) out.push_back(Text('w', k));
    if (k <= 120 && k <= skips) out.push_back(Text('s', k));
  }
  for (int k = 1; k <= 3; ++k) out.push_back(Text('f', k));
  return out;
}

class NoticesPastTheKept : public ::testing::TestWithParam<bool> {
 protected:
  wm::note::Stream stream;
  wm::note::CurrentStream current{stream};
};

TEST_P(NoticesPastTheKept, TheFirstHundredOfAKindInAStepAreKeptEveryOneIsHeard) {
  Heard heard;
  RaiseMany(GetParam());
  std::vector<std::string> kept;
  for (const wm::note::Notice& n : wm::note::All()) kept.push_back(n.text);
  EXPECT_EQ(kept, InOrder(100, 100));
  EXPECT_EQ(heard.texts, InOrder(130, 120));
  EXPECT_EQ(wm::note::RunCounts(), (wm::note::Counts{253, 0}));
}

TEST_P(NoticesPastTheKept, EachStepCountsEveryKindWhole) {
  RaiseMany(GetParam());
  const std::vector<wm::note::Step>& steps = wm::note::Steps();
  ASSERT_EQ(steps.size(), 2u);
  const wm::note::Step& many = steps[0];
  EXPECT_EQ(many.raised[std::size_t(Kind::kWarning)], 130);
  EXPECT_EQ(many.raised[std::size_t(Kind::kSkipped)], 120);
  EXPECT_EQ(wm::note::RaisedIn(many), 250);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kWarning), 30);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kSkipped), 20);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kStop), 0);
  EXPECT_EQ(wm::note::RaisedIn(steps[1]), 3);
  EXPECT_EQ(wm::note::NotKept(steps[1], Kind::kWarning), 0);
}

// Counts by number, which the stream does not interpret: each counter of a
// step sums what is added to it, at once or held for a unit and released,
// and no other counter and no other step takes any of it.
TEST_P(NoticesPastTheKept, EachCounterOfAStepSumsItsOwnAdds) {
  const bool held = GetParam();
  wm::note::BeginStep("First");
  wm::note::Add(0, 2);
  wm::note::BeginStep("Counted");
  wm::note::Held h;
  {
    std::optional<wm::note::HoldNotices> hold;
    if (held) hold.emplace(&h);
    for (std::size_t c = 0; c < wm::note::kCounters; ++c) {
      wm::note::Add(c, std::int64_t(10 * c));
      wm::note::Add(c);
    }
  }
  if (held) {
    // Nothing reaches the step before the unit is released.
    for (std::int64_t n : wm::note::Steps().back().tallies) EXPECT_EQ(n, 0);
    wm::note::Release(h);
  }
  wm::note::BeginStep("Last");
  const std::vector<wm::note::Step>& steps = wm::note::Steps();
  ASSERT_EQ(steps.size(), 3u);
  for (std::size_t c = 0; c < wm::note::kCounters; ++c) {
    EXPECT_EQ(steps[0].tallies[c], c == 0 ? 2 : 0) << c;
    EXPECT_EQ(steps[1].tallies[c], std::int64_t(10 * c + 1)) << c;
    EXPECT_EQ(steps[2].tallies[c], 0) << c;
  }
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndHeld, NoticesPastTheKept, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Held") : std::string("AtOnce");
                         });

// Every string cut is a note, though only the first few are notices; the
// notes and the warnings are counted apart, every one, kept or not.
TEST(Notices, EveryCutStringIsANoteApartFromTheWarnings) {
  wm::note::Stream stream;
  const wm::note::CurrentStream current(stream);
  wm::note::BeginStep("Cuts");
  for (int k = 0; k < 250; ++k) wm::note::Cut("cut", "");
  for (int k = 0; k < 150; ++k) wm::note::Raise(Kind::kInPlace, "in place");
  wm::note::Raise(Kind::kSkipped, "skipped");
  wm::note::BeginStep("More");
  wm::note::Cut("cut", "");
  wm::note::Raise(Kind::kLost, "lost");
  wm::note::Raise(Kind::kMissing, "missing");
  EXPECT_EQ(wm::note::Steps()[0].cuts, 250);
  EXPECT_EQ(wm::note::All().size(), std::size_t(wm::note::kCutsShown) + 100u + 1u + 3u);
  EXPECT_EQ(wm::note::CountsIn(wm::note::Steps()[0]), (wm::note::Counts{1, 400}));
  EXPECT_EQ(wm::note::CountsIn(wm::note::Steps()[1]), (wm::note::Counts{2, 1}));
  EXPECT_EQ(wm::note::RunCounts(), (wm::note::Counts{3, 401}));
}

// Which kinds are warnings: whatever leaves the new board without something
// of the old; notes are the changes made to fit.
TEST(Notices, EachKindIsAWarningOrANote) {
  using wm::note::Weight;
  const std::pair<Kind, Weight> table[] = {
      {Kind::kSkipped, Weight::kWarning},      {Kind::kMissing, Weight::kWarning},
      {Kind::kEmptyListing, Weight::kWarning}, {Kind::kInPlace, Weight::kNote},
      {Kind::kCut, Weight::kNote},             {Kind::kLost, Weight::kWarning},
      {Kind::kWarning, Weight::kWarning},      {Kind::kStop, Weight::kWarning},
      {Kind::kRuntimeError, Weight::kWarning},
  };
  static_assert(std::size(table) == wm::note::kKinds);
  for (const auto& [kind, weight] : table)
    EXPECT_EQ(wm::note::WeightOf(kind), weight) << int(kind);
}

// One thing a unit of work does to the stream.
struct Event {
  enum What { kRaise, kCut, kAdd } what;
  Kind kind = Kind::kWarning;
  std::string text;
  std::size_t counter = 0;
  int n = 0;
};

Event Raised(Kind kind, std::string text) { return {Event::kRaise, kind, std::move(text)}; }
Event Cut(std::string text) { return {Event::kCut, Kind::kCut, std::move(text)}; }
Event Added(std::size_t counter, int n) { return {Event::kAdd, Kind::kWarning, {}, counter, n}; }

using Unit = std::vector<Event>;

void Do(const Unit& unit) {
  for (const Event& e : unit) {
    switch (e.what) {
      case Event::kRaise: wm::note::Raise(e.kind, e.text); break;
      case Event::kCut: wm::note::Cut(e.text, "C:\\NOWHERE\\" + e.text); break;
      case Event::kAdd: wm::note::Add(e.counter, e.n); break;
    }
  }
}

// Two steps of units. "Areas": five cut strings in the first unit, three in
// the second, one in the third (the step shows only the first three); 111
// warnings in all, 110 of them in the third unit (the step keeps 100);
// counts added to counters 0 and 1. "Users": four cut strings in one unit
// (its own first three shown again) and a count in counter 2.
using Script = std::vector<std::pair<std::string, std::vector<Unit>>>;

Script TwoSteps() {
  Unit first = {Cut("c1"), Cut("c2"), Raised(Kind::kWarning, "w0"), Cut("c3"), Cut("c4"),
                Cut("c5"), Added(0, 3)};
  Unit second = {Cut("d1"), Raised(Kind::kSkipped, "s1"), Cut("d2"), Cut("d3"),
                 Added(0, 4), Added(1, 1)};
  Unit third;
  for (int k = 1; k <= 110; ++k) third.push_back(Raised(Kind::kWarning, Text('x', k)));
  third.push_back(Cut("e1"));
  third.push_back(Added(1, 2));
  Unit users = {Cut("u1"), Cut("u2"), Cut("u3"), Cut("u4"), Added(2, 9)};
  return {{"Areas", {first, second, third}}, {"Users", {users}}};
}

// What a reader of the stream can see: a notice, the steps, the count.
struct Entry {
  Kind kind;
  std::string text, dosPath, step;
  bool operator==(const Entry&) const = default;
};
struct StepSeen {
  std::string name;
  std::int64_t cuts;
  wm::note::Tallies tallies;
  std::array<std::int64_t, wm::note::kKinds> raised;
  bool operator==(const StepSeen&) const = default;
};
struct Seen {
  std::vector<Entry> kept;   // the notices kept
  std::vector<Entry> heard;  // what a listener was handed (the DOS path left out)
  std::vector<StepSeen> steps;
  wm::note::Counts count;
};

struct Recorder : wm::note::Listener {
  Recorder() { wm::note::Listen(this); }
  ~Recorder() override { wm::note::Unlisten(this); }
  void OnNotice(const wm::note::Notice& n) override {
    heard.push_back({n.kind, n.text, {}, n.step});
  }
  std::vector<Entry> heard;
};

Seen Collect(const Recorder& r) {
  Seen s;
  for (const wm::note::Notice& n : wm::note::All())
    s.kept.push_back({n.kind, n.text, n.dosPath, n.step});
  s.heard = r.heard;
  for (const wm::note::Step& st : wm::note::Steps())
    s.steps.push_back({st.name, st.cuts, st.tallies, st.raised});
  s.count = wm::note::RunCounts();
  return s;
}

std::size_t OfKind(const std::vector<Entry>& v, Kind k) {
  std::size_t n = 0;
  for (const Entry& e : v) n += e.kind == k;
  return n;
}

// Every unit raised on the conductor in turn.
Seen AtOnce(const Script& script) {
  wm::note::Stream stream;
  const wm::note::CurrentStream current(stream);
  Recorder r;
  for (const auto& [name, units] : script) {
    wm::note::BeginStep(name);
    for (const Unit& u : units) Do(u);
  }
  return Collect(r);
}

// Every unit of a step held on a thread of its own, all of them at once,
// then released on the conductor in the units' order. Nothing reaches the
// stream while held.
Seen HeldOnWorkers(const Script& script, bool* quietWhileHeld) {
  wm::note::Stream stream;
  const wm::note::CurrentStream current(stream);
  Recorder r;
  *quietWhileHeld = true;
  for (const auto& [name, units] : script) {
    wm::note::BeginStep(name);
    std::vector<wm::note::Held> held(units.size());
    const std::size_t heardBefore = r.heard.size();
    std::vector<std::thread> workers;
    for (std::size_t i = units.size(); i-- > 0;)
      workers.emplace_back([&, i] {
        wm::note::HoldNotices hold(&held[i]);
        Do(units[i]);
      });
    for (std::thread& t : workers) t.join();
    const wm::note::Step& now = wm::note::Steps().back();
    if (r.heard.size() != heardBefore || wm::note::RaisedIn(now) != 0 || now.cuts != 0 ||
        now.tallies != wm::note::Tallies{})
      *quietWhileHeld = false;
    for (wm::note::Held& h : held) wm::note::Release(h);
  }
  return Collect(r);
}

TEST(NoticesHeld, ReleasedInTheUnitsOrderTheStreamIsTheOneRaisedAtOnce) {
  const Script script = TwoSteps();
  const Seen once = AtOnce(script);
  bool quiet = false;
  const Seen held = HeldOnWorkers(script, &quiet);
  EXPECT_TRUE(quiet) << "a held notice, cut or tally reached the stream before its release";
  EXPECT_EQ(held.kept, once.kept);
  EXPECT_EQ(held.heard, once.heard);
  EXPECT_EQ(held.steps, once.steps);
  EXPECT_EQ(held.count, once.count);
}

TEST(NoticesHeld, EachStepShowsItsFirstCutsAndCountsTheRestHoweverTheyWereHeld) {
  bool quiet = false;
  const Seen s = HeldOnWorkers(TwoSteps(), &quiet);
  std::vector<Entry> cuts;
  for (const Entry& k : s.kept)
    if (k.kind == Kind::kCut) cuts.push_back(k);
  const std::vector<Entry> expected = {
      {Kind::kCut, "c1", "C:\\NOWHERE\\c1", "Areas"},
      {Kind::kCut, "c2", "C:\\NOWHERE\\c2", "Areas"},
      {Kind::kCut, "c3", "C:\\NOWHERE\\c3", "Areas"},
      {Kind::kCut, "u1", "C:\\NOWHERE\\u1", "Users"},
      {Kind::kCut, "u2", "C:\\NOWHERE\\u2", "Users"},
      {Kind::kCut, "u3", "C:\\NOWHERE\\u3", "Users"}};
  EXPECT_EQ(cuts, expected);
  EXPECT_EQ(OfKind(s.heard, Kind::kCut), 6u) << "a cut string past the first few is a notice";
  EXPECT_EQ(OfKind(s.kept, Kind::kWarning), 100u);
  EXPECT_EQ(OfKind(s.heard, Kind::kWarning), 111u);

  ASSERT_EQ(s.steps.size(), 2u);
  const StepSeen& areas = s.steps[0];
  EXPECT_EQ(areas.name, "Areas");
  EXPECT_EQ(areas.cuts, 9);
  EXPECT_EQ(areas.tallies[0], 7);
  EXPECT_EQ(areas.tallies[1], 3);
  EXPECT_EQ(areas.raised[std::size_t(Kind::kWarning)], 111);
  EXPECT_EQ(areas.raised[std::size_t(Kind::kCut)], 3);
  const StepSeen& users = s.steps[1];
  EXPECT_EQ(users.name, "Users");
  EXPECT_EQ(users.cuts, 4);
  EXPECT_EQ(users.tallies[2], 9);
  // 111 warnings and one skip, every one; each string cut a note.
  EXPECT_EQ(s.count, (wm::note::Counts{112, 13}));
}

// The line the summary, the log and the standard error write: the host
// file named once.
TEST(Notices, ALineNamesItsHostFileOnce) {
  struct Case {
    std::string text, hostPath, line;
  };
  const Case cases[] = {
      {"GENERAL.BRD is cut short.", "/srv/old/GENERAL.BRD",
       "GENERAL.BRD is cut short. (/srv/old/GENERAL.BRD)"},
      {"/srv/old/GENERAL.BRD is cut short.", "/srv/old/GENERAL.BRD",
       "/srv/old/GENERAL.BRD is cut short."},
      {"No file named.", "", "No file named."},
  };
  for (const Case& c : cases) {
    wm::note::Notice n;
    n.text = c.text;
    n.hostPath = c.hostPath;
    EXPECT_EQ(wm::note::Line(n), c.line) << c.text;
  }
}

// Each run raises into a stream of its own: a new one starts with no step and
// no notice, what is raised while it is current stays in it, and the one
// current before comes back whole when it ends.
TEST(NoticeStreams, ANewStreamStartsEmptyAndTheOneBeforeComesBackWhole) {
  wm::note::Stream first;
  const wm::note::CurrentStream one(first);
  Heard heard;
  wm::note::BeginStep("Areas");
  wm::note::Add(0, 5);
  wm::note::Raise(Kind::kWarning, "w1");
  {
    wm::note::Stream second;
    const wm::note::CurrentStream two(second);
    EXPECT_TRUE(wm::note::All().empty());
    EXPECT_TRUE(wm::note::Steps().empty());
    EXPECT_EQ(wm::note::RunCounts(), wm::note::Counts{});
    wm::note::BeginStep("Users");
    wm::note::Raise(Kind::kSkipped, "s1");
    wm::note::Add(0, 2);
    ASSERT_EQ(wm::note::All().size(), 1u);
    EXPECT_EQ(wm::note::All()[0].step, "Users");
  }
  ASSERT_EQ(wm::note::Steps().size(), 1u);
  EXPECT_EQ(wm::note::Steps()[0].name, "Areas");
  EXPECT_EQ(wm::note::Steps()[0].tallies[0], 5);
  ASSERT_EQ(wm::note::All().size(), 1u);
  EXPECT_EQ(wm::note::All()[0].text, "w1");
  EXPECT_EQ(wm::note::RunCounts(), (wm::note::Counts{1, 0}));
  // The readers hear whichever stream is current.
  EXPECT_EQ(heard.texts, (std::vector<std::string>{"w1", "s1"}));
}

}  // namespace
