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

// After a step's notices: a line for each kind it raised more of than were
// kept.
void WriteNotKept(const note::Step& s) {
  for (std::size_t k = 0; k < note::kKinds; ++k)
    if (const std::int64_t more = note::NotKept(s, note::Kind(k)))
      con::WriteLine("  " + s.name + ": " + MoreOfKind(more, note::Kind(k), "notice", RunLogWhole()));
}

}  // namespace

void WriteSummary(const Directories& dirs, std::chrono::steady_clock::duration elapsed) {
  con::SetColor(color::kWhite);
  con::WriteLine("Summary of the conversion");
  con::SetColor(color::kLightGrey);
  WriteDirectories(dirs);

  con::WriteLine("Steps:");
  for (const ConversionStep& def : ConversionSteps())
    if (const note::Step* done = Find(def.name)) WriteStepLine(def, *done);

  const std::int64_t count = note::NoticeCount();
  if (count > 0) {
    con::WriteLine("Notices:");
    // The notices kept, each step's in one run, in the order raised.
    const note::Step* step = nullptr;
    for (const note::Notice& n : note::All()) {
      if (!step || step->name != n.step) {
        if (step) WriteNotKept(*step);
        step = Find(n.step);
      }
      // A notice's text holds data (area names, file names): shown as data.
      con::Write("  " + n.step + ": ");
      con::WriteHost(note::Line(n));  // with the host path of the file
      con::WriteLine();
    }
    if (step) WriteNotKept(*step);
    for (const note::Step& s : note::Steps())
      if (s.cuts > note::kCutsShown)
        con::WriteLine("  " + s.name + ": " + Counted(s.cuts, "text", "texts") +
                       " cut to fit in all, the first " + std::to_string(note::kCutsShown) +
                       " listed above.");
  }

  char time[64];
  std::snprintf(time, sizeof time, "Time taken: %.2f s",
                std::chrono::duration<double>(elapsed).count());
  con::WriteLine(time);
  con::SetColor(count > 0 ? color::kYellow : color::kLightGreen);
  con::WriteLine(count == 0 ? std::string("The conversion completed with no notice.")
                            : "The conversion completed with " +
                                  Counted(count, "notice.", "notices."));
  con::SetColor(color::kLightGrey);
}

}  // namespace wm
