// The one stream of notices: every skip, stop, runtime error, in-place
// rewrite, missing optional file and cut string is raised here once, where
// it happens. The screen shows it as the step defines; the summary, the log,
// the standard error and the rehearsal's report all read these events, so
// no reader ever re-derives a notice from the screen's text.
//
// Each run has a stream of its own (Stream), made current while the run
// lives (CurrentStream); the functions below raise into and read the one
// that is current.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome/notice.h"

namespace wm::note {

// What a step counts, by counter number: the stream keeps the sums a step
// and leaves their meaning to those who add to them and read them.
inline constexpr std::size_t kCounters = 16;
using Tallies = std::array<std::int64_t, kCounters>;

struct Step {
  std::string name;
  Tallies tallies{};
  std::int64_t cuts = 0;  // strings cut, all of them (only the first few are notices)
  bool ran = false;       // false for a step the run never reached or was told to leave out
  std::array<std::int64_t, kKinds> raised{};  // notices raised, of each kind, all of them
};

// Of each kind, the first this many notices of a step are kept for the
// summary and the rehearsal's report; the rest are counted (Step::raised)
// and handed to the listeners, never kept, so memory stays flat however
// many a board gives.
inline constexpr std::int64_t kKeptPerKind = 100;

// Every notice the step raised, kept or not.
std::int64_t RaisedIn(const Step& s);
// Of one kind: how many the step raised past the ones kept.
inline std::int64_t NotKept(const Step& s, Kind k) {
  const std::int64_t n = s.raised[std::size_t(k)];
  return n > kKeptPerKind ? n - kKeptPerKind : 0;
}

void Listen(Listener* l);
void Unlisten(Listener* l);

// Raises a notice: its host path is resolved from its DOS path when not
// given, its step is the current one; it is counted, kept for the summary
// when it is among the first kKeptPerKind of its kind in the step, and
// handed to every listener.
void Raise(Notice n);

// Shorthand for a notice about one file.
void Raise(Kind kind, std::string text, std::string dosPath = {}, std::string advice = {});

// A string cut to fit: counted for the current step; the first few of each
// step become notices with `what` as their text.
void Cut(std::string_view what, std::string_view dosPath);
inline constexpr int kCutsShown = 3;

// Steps, in the order the run takes them.
void BeginStep(std::string_view name);
// Adds to one of the current step's counters (`counter` < kCounters).
void Add(std::size_t counter, std::int64_t n = 1);
// The current step was left out (the operator chose so, or its file is not there).
void LeaveOut();

// The notices kept, in the order they were raised: in each step the first
// kKeptPerKind of each kind.
const std::vector<Notice>& All();
const std::vector<Step>& Steps();
// Warnings and notes, kept or not, as every count the operator is shown
// gives them: each string cut is a note of its own, though only the first
// few of a step are notices.
struct Counts {
  std::int64_t warnings = 0;
  std::int64_t notes = 0;
  bool operator==(const Counts&) const = default;
};
Counts CountsIn(const Step& s);
// Of every step of the run.
Counts RunCounts();

// The notice as one whole line: its text, followed by the host file it
// concerns when the text does not name it already. The summary, the log and
// the standard error all write notices this way.
std::string Line(const Notice& n);

// What one unit of work raised while it was held (see HoldNotices): its
// notices in order (only the first few cut strings among them), the cut
// strings past those, and its tallies.
struct Held {
  std::vector<Notice> notices;
  int cutsKept = 0;
  std::int64_t cutsMore = 0;
  Tallies tallies{};
};

// While one lives on a thread, Raise, Cut and Add there go to `into`
// instead of the stream; nothing is resolved or handed to a listener. A
// worker raises its notices that way, and the conductor releases them into
// the stream when it shows that unit, so the stream is the same in order
// and content however the work was shared out.
class HoldNotices {
 public:
  explicit HoldNotices(Held* into);
  ~HoldNotices();
  HoldNotices(const HoldNotices&) = delete;
  HoldNotices& operator=(const HoldNotices&) = delete;

 private:
  Held* was_;
};

// Puts held notices into the stream as if they were raised now (the
// current step counts them), and empties `held`; then tells the listeners
// that these were raised together (Listener::OnReleased).
void Release(Held& held);
// True while Release hands on the notices it releases.
bool Releasing();

// The notices and steps of one run. A new run makes a new one, so nothing
// of an earlier run is left to forget.
class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

 private:
  friend struct StreamAccess;
  std::vector<Notice> all_;
  std::vector<Step> steps_;
};

// While one lives, `stream` is the one the functions above raise into and
// read; the one current before comes back when it ends. It is made on the
// main thread before any worker runs a unit of the run.
class CurrentStream {
 public:
  explicit CurrentStream(Stream& stream);
  ~CurrentStream();
  CurrentStream(const CurrentStream&) = delete;
  CurrentStream& operator=(const CurrentStream&) = delete;

 private:
  Stream* was_;
};

}  // namespace wm::note
