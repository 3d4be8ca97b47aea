#include "driver/summary.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/colors.h"
#include "driver/report.h"
#include "driver/run_log.h"
#include "driver/steps.h"
#include "platform/console/console.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// One line per step; counts that would run past the row go on to the next,
// indented, so the summary reads well on the screen too.
void WriteStepLine(const ConversionStep& def, const note::Step& done) {
  std::string line = std::string("  ") + def.name + ":";
  if (!done.ran) {
    con::WriteLine(line + " left out");
    return;
  }
  std::vector<std::string> parts;
  for (const StepCount& c : def.counts) parts.push_back(Counted(done.tallies[c.tally], c.one, c.many));
  if (done.cuts > 0) parts.push_back(Counted(done.cuts, "text cut to fit", "texts cut to fit"));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string piece = parts[k] + (k + 1 < parts.size() ? "," : "");
    if (line.size() + 1 + piece.size() > 79) {
      con::WriteLine(line);
      line = "     ";
    }
    line += " " + piece;
  }
  con::WriteLine(line);
}

const note::Step* Find(std::string_view name) {
  for (const note::Step& s : note::Steps())
    if (s.name == name) return &s;
  return nullptr;
}

// After a step's notices of one weight: a line for each kind of it the
// step raised more of than were kept.
void WriteNotKept(const note::Step& s, note::Weight w) {
  for (std::size_t k = 0; k < note::kKinds; ++k)
    if (note::WeightOf(note::Kind(k)) == w)
      if (const std::int64_t more = note::NotKept(s, note::Kind(k)))
        con::WriteLine("  " + s.name + ": " + MoreOfKind(more, note::Kind(k), "notice", RunLogWhole()));
}

// The notices of one weight kept, each step's in one run, in the order
// raised, under their heading; then the strings cut past those listed.
void WriteNotices(note::Weight w, std::int64_t count) {
  if (count == 0) return;
  con::WriteLine(w == note::Weight::kWarning ? "Warnings:" : "Notes:");
  const note::Step* step = nullptr;
  for (const note::Notice& n : note::All()) {
    if (note::WeightOf(n.kind) != w) continue;
    if (!step || step->name != n.step) {
      if (step) WriteNotKept(*step, w);
      step = Find(n.step);
    }
    // A notice's text holds data (area names, file names) and the host
    // path of its file.
    con::Write("  " + n.step + ": ");
    con::WriteHost(note::Line(n));
    con::WriteLine();
  }
  if (step) WriteNotKept(*step, w);
  if (w != note::Weight::kNote) return;
  for (const note::Step& s : note::Steps())
    if (s.cuts > note::kCutsShown)
      con::WriteLine("  " + s.name + ": " + Counted(s.cuts, "text", "texts") + " cut to fit in all, the first " +
                     std::to_string(note::kCutsShown) + " listed above.");
}

}  // namespace

void WriteSummary(const Directories& dirs, std::chrono::steady_clock::duration elapsed,
                  const LeftUnits* left) {
  con::SetColor(color::kWhite);
  con::WriteLine("Summary of the conversion");
  const std::int64_t leftCount = left ? left->Count() : 0;
  if (leftCount > 0) {
    // What the new board lacks first: the units left, kept or not below;
    // past the first ones listed, how many more.
    con::SetColor(color::kLightRed);
    con::WriteLine("Left where they failed, the conversion going on past them: " +
                   Counted(leftCount, "unit", "units"));
    for (const note::Notice& n : left->Listed()) {
      con::Write("  " + n.step + ": ");
      con::WriteHost(note::Line(n));
      con::WriteLine();
    }
    if (const std::int64_t more = leftCount - std::int64_t(left->Listed().size()); more > 0)
      con::WriteLine("  and " + Counted(more, "more unit left", "more units left") + ", " +
                     WhereKept(more, RunLogWhole()) + ".");
  }
  con::SetColor(color::kLightGrey);
  WriteDirectories(dirs);

  con::WriteLine("Steps:");
  for (const ConversionStep& def : ConversionSteps())
    if (const note::Step* done = Find(def.name)) WriteStepLine(def, *done);

  const RunTally tally = TallyOfTheRun(false);
  // Those of the steps alone: a gap of the board as a whole is a row of
  // its own below.
  const note::Counts listed = note::RunCounts();
  WriteNotices(note::Weight::kWarning, listed.warnings);
  WriteNotices(note::Weight::kNote, listed.notes);

  char time[64];
  std::snprintf(time, sizeof time, "Time taken: %.2f s",
                std::chrono::duration<double>(elapsed).count());
  con::WriteLine(time);
  WriteGaps(tally);
  con::SetColor(CountColor(tally.counts));
  const std::string leaving =
      leftCount == 0 ? std::string() : ", leaving " + Counted(leftCount, "unit,", "units,");
  con::WriteLine("The conversion completed" + leaving + " with " + WarningsAndNotes(tally.counts) + ".");
  con::SetColor(color::kLightGrey);
}

}  // namespace wm
