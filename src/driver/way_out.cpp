/*
 * Builds the two rows shown under a failure: what to do about it, and the state the conversion
 * leaves. The object hands a callback to its TellingTheWayOut member, the driver reports finished
 * steps through Completed, and For combines that list with the run's step and notice records.
 * SameFilesStop makes up a Failure of its own from the stops already raised.
 */
#include "driver/way_out.h"

#include <algorithm>
#include <cstdint>

#include "driver/report.h"
#include "driver/steps.h"
#include "platform/files/durable.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// Of the sources rewritten in place, this many are named; the rest counted.
constexpr std::int64_t kInPlaceNamed = 5;

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The sources rewritten in place so far, or that none was.
std::string Sources() {
  std::int64_t count = 0;
  for (const note::Step& s : note::Steps()) count += s.raised[std::size_t(note::Kind::kInPlace)];
  if (count == 0) return "the Wendmoor installation is untouched";
  std::vector<std::string> named;
  for (const note::Notice& n : note::All())
    if (n.kind == note::Kind::kInPlace && std::int64_t(named.size()) < kInPlaceNamed)
      named.push_back(n.hostPath.empty() ? n.dosPath : n.hostPath);
  std::string out = "of the Wendmoor installation, " +
                    Counted(count, "source file was", "source files were") + " rewritten in place: " +
                    Joined(named);
  // The count takes in every such notice raised, the names only those kept, at most five: with 7
  // raised and 5 named, the row goes on with 2 more.
  if (count > std::int64_t(named.size()))
    out += " and " + std::to_string(count - std::int64_t(named.size())) + " more, named above";
  return out;
}

}  // namespace

// The callback holds this object's address and run_ is a reference, so the Run must outlive the
// object, which has to stay where it was built.
WayOutOfTheConversion::WayOutOfTheConversion(const Run& run)
    : run_(run), telling_([this](const Failure& f) -> std::optional<WayOut> { return For(f); }) {}

// Has to be called before the next step begins, since it looks at the last step record. A step
// left out still counts as completed.
void WayOutOfTheConversion::Completed(const char* step) {
  const bool ran = note::Steps().empty() || note::Steps().back().ran;
  completed_.push_back(std::string(step) + (ran ? "" : " (left out)"));
}

WayOut WayOutOfTheConversion::For(const Failure& f) const {
  Trouble t;
  // A stop carries an exit code here, so only a runtime error's code is passed on.
  t.error = f.what == Failure::What::kRuntimeError ? f.code : 0;
  t.dosPath = f.path;
  t.advice = f.advice;
  if (f.what == Failure::What::kRuntimeError) t.reason = f.text;
  if (!note::Steps().empty()) t.step = note::Steps().back().name;
  t.keepingGoing = run_.options.keepGoing;
  std::string advice = AdviceFor(t, run_.dirs);
  if (advice.empty()) advice = "mend what the line above names";

  WayOut way;
  way.whatToDo = "What to do: " + advice + ".";
  const std::size_t steps = ConversionSteps().size();
  // Records can exist before any conversion step has begun, such as that of the check of targets
  // against sources, so names are looked up in the table.
  const bool begun = std::any_of(note::Steps().begin(), note::Steps().end(), [](const note::Step& s) {
    for (const ConversionStep& c : ConversionSteps())
      if (s.name == c.name) return true;
    return false;
  });
  if (!begun) {
    way.state = "State: no step of the conversion was begun, so both installations are as they were. "
                "Running the conversion once this is mended is safe.";
    return way;
  }
  way.state = "State: " + std::to_string(completed_.size()) + " of " + std::to_string(steps) +
              " steps completed" + (completed_.empty() ? "" : " (" + Joined(completed_) + ")") +
              "; " +
              (fs::AnyFileCreated() ? "the Corvanta installation is now partly converted"
                                    : "nothing was written into the Corvanta installation yet") +
              "; " + Sources() +
              ". Running the conversion again once this is mended starts over and is safe.";
  return way;
}

// Advice shared by several pairs is given once, in the order raised; differing pieces are joined
// with "; or ".
void WayOutOfTheConversion::SameFilesStop() const {
  std::vector<std::string> advice;
  for (const note::Notice& n : note::All())
    if (n.kind == note::Kind::kStop && std::find(advice.begin(), advice.end(), n.advice) == advice.end() &&
        !n.advice.empty())
      advice.push_back(n.advice);
  Failure f;
  f.what = Failure::What::kStop;
  f.code = kExitStopped;
  std::string each;
  for (const std::string& a : advice) each += (each.empty() ? "" : "; or ") + a;
  f.advice = each.empty() ? std::string() : "for each file named above, " + each;
  TellWayOut(f);
}

}  // namespace wm
