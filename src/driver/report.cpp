#include "driver/report.h"

#include <string>

#include "common/directories.h"
#include "convert/tallies.h"
#include "driver/steps.h"
#include "platform/console/colors.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/error_lines.h"
#include "platform/run/exit.h"

namespace wm {

std::string HostDirectory(const std::string& dosDir) {
  std::string d = dosDir;
  while (d.size() > 1 && (d.back() == '\\' || d.back() == '/') && d[d.size() - 2] != ':') d.pop_back();
  if (d.empty()) d.push_back('.');
  if (d.size() == 2 && d[1] == ':') d += '.';
  dos::Resolved r = dos::Resolve(d);
  if (r.error || !r.exists) return r.host.empty() ? std::string("(not found)") : r.host + " (not found)";
  return r.host;
}

void WriteDirectories(const Directories& dirs) {
  struct Row {
    const char* label;
    const std::string* dir;
  };
  const Row rows[] = {
      {"Wendmoor configuration", &dirs.sourceConfig}, {"Wendmoor data", &dirs.sourceData},
      {"Wendmoor messages", &dirs.sourceMsg},         {"Corvanta configuration", &dirs.targetConfig},
      {"Corvanta data", &dirs.targetData},            {"Corvanta messages", &dirs.targetMsg},
  };
  con::WriteLine("Directories:");
  for (const Row& r : rows) {
    std::string line = std::string("  ") + r.label;
    line.resize(26, ' ');
    con::Write(line);
    // The directory strings come from the two configuration files: data.
    con::WriteData(*r.dir + " -> " + HostDirectory(*r.dir));
    con::WriteLine();
  }
}

std::string WhatItDoes(const note::Notice& n, bool would) {
  const std::string w = would ? "the conversion would " : "the conversion ";
  auto verb = [&](const char* conditional, const char* present) {
    return w + (would ? conditional : present);
  };
  if (note::LeftUnit(n))
    return verb("leave it as far as it got and go on", "left it as far as it got and went on") +
           std::string(" (exit code ") + std::to_string(n.exitCode) + ")";
  switch (n.kind) {
    case note::Kind::kSkipped: return verb("skip it and go on", "skipped it and went on");
    case note::Kind::kMissing: return verb("pass over this work and go on", "passed over this work");
    case note::Kind::kEmptyListing: return verb("create an empty listing", "created an empty listing");
    case note::Kind::kInPlace:
      return verb("rewrite this source file in place", "rewrote this source file in place");
    case note::Kind::kCut: return verb("cut the text to its field", "cut the text to its field");
    case note::Kind::kLost:
      return verb("convert what the file holds and go on", "converted what the file holds and went on");
    case note::Kind::kWarning: return verb("go on", "went on");
    case note::Kind::kStop:
      return verb("stop here", "stopped here") + std::string(" (exit code ") +
             std::to_string(n.exitCode) + ")";
    case note::Kind::kRuntimeError:
      return verb("end here with runtime error ", "ended here with runtime error ") +
             std::to_string(n.exitCode) + " (exit code " + std::to_string(n.exitCode) + ")";
  }
  return {};
}

std::string AdviceFor(const note::Notice& n) {
  if (!n.advice.empty()) return n.advice;
  // A unit left carries its failure's code: the same advice.
  if (n.kind != note::Kind::kRuntimeError && !note::LeftUnit(n)) return {};
  switch (n.exitCode) {
    case rte::kFileNotFound:
    case rte::kPathNotFound:
      return "restore the file, or map the drive it is on (--drive D=DIR)";
    case rte::kAccessDenied:
      return "give this user access to the file and its directory";
    case rte::kShortRead: return "restore the file from a backup: it is shorter than it should be";
    case rte::kDiskFull: return "free space on the target's file system";
    case rte::kTooManyFiles: return "raise the limit of open files (ulimit -n)";
    default: return {};
  }
}

const char* KindWord(note::Kind k) {
  switch (k) {
    case note::Kind::kSkipped: return "skip";
    case note::Kind::kMissing: return "missing file";
    case note::Kind::kEmptyListing: return "empty listing";
    case note::Kind::kInPlace: return "in-place";
    case note::Kind::kCut: return "cut text";
    case note::Kind::kLost: return "loss";
    case note::Kind::kWarning: return "warning";
    case note::Kind::kStop: return "stop";
    case note::Kind::kRuntimeError: return "runtime error";
  }
  return "other";
}

std::string MoreOfKind(std::int64_t n, note::Kind k, const char* noun, bool inLog) {
  // Never a place that does not hold them: without the log or the lines on
  // the standard error they are counted, not kept.
  const char* where = inLog                ? (n == 1 ? "in the log" : "every one in the log")
                      : ErrorLinesWritten() ? (n == 1 ? "on the standard error"
                                                      : "every one on the standard error")
                                            : "not kept";
  return "and " + std::to_string(n) + " more " + KindWord(k) + " " + noun + (n == 1 ? "" : "s") +
         ", " + where + ".";
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string WarningsAndNotes(const note::Counts& c) {
  auto some = [](std::int64_t n, const char* one, const char* many) {
    return n == 0 ? std::string("no ") + one : Counted(n, one, many);
  };
  return some(c.warnings, "warning", "warnings") + " and " + some(c.notes, "note", "notes");
}

int CountColor(const note::Counts& c) {
  return c.warnings > 0 ? color::kLightRed : c.notes > 0 ? color::kYellow : color::kLightGreen;
}

namespace {

const note::Step* Taken(std::string_view name) {
  for (const note::Step& s : note::Steps())
    if (s.name == name) return &s;
  return nullptr;
}

// The step of the table that keeps `counter`.
const ConversionStep* Keeping(std::size_t counter) {
  for (const ConversionStep& def : ConversionSteps())
    for (const StepCount& c : def.counts)
      if (c.tally == counter) return &def;
  return nullptr;
}

}  // namespace

RunTally TallyOfTheRun(bool would) {
  RunTally t;
  t.counts = note::RunCounts();
  auto gap = [&](const note::Step& s, std::string row) {
    if (note::CountsIn(s).warnings == 0) ++t.counts.warnings;
    t.gaps.push_back(std::move(row));
  };
  // The users' step is left out only where USER.LST is not there.
  if (const ConversionStep* def = Keeping(tally::kUsers))
    if (const note::Step* s = Taken(def->name); s && s->tallies[tally::kUsers] == 0)
      gap(*s, std::string(would ? "No user would be converted: " : "No user converted: ") +
                  (!s->ran ? "USER.LST was not found."
                   : would ? "the Corvanta board would have none."
                           : "the Corvanta board has none."));
  // Message bases left out by the operator's choice are no gap.
  if (const ConversionStep* def = Keeping(tally::kAreasConverted); def && def->needs)
    if (const note::Step* s = Taken(def->name); s && s->ran && s->tallies[tally::kAreasConverted] == 0)
      if (const note::Step* listed = Taken(def->needs); listed && listed->tallies[tally::kRecords] > 0)
        gap(*s, std::string(would ? "No message area would be converted" : "No message area converted") +
                    ", though BOARDS.DAT lists " + std::to_string(listed->tallies[tally::kRecords]) + ".");
  return t;
}

void WriteGaps(const RunTally& tally) {
  if (tally.gaps.empty()) return;
  con::SetColor(color::kLightRed);
  for (const std::string& row : tally.gaps) con::WriteLine(row);
  con::SetColor(color::kLightGrey);
}

}  // namespace wm
