/*
 * Puts the run's notices, failures and counts into the words and colours that its reports show. A
 * notice is turned into a Trouble, the path it names is walked by FindPathCause through a
 * HostSight built here, and the cause found picks the advice. That walk looks at the file system
 * at the time of the call, so advice describes the host as it is then, not as it was when the
 * notice was raised. The tally works from the recorded steps and is meaningful once they have been
 * run. The `would` flags switch the same texts between a rehearsal and a real run.
 */
#include "driver/report.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "common/directories.h"
#include "convert/tallies.h"
#include "driver/path_cause.h"
#include "driver/steps.h"
#include "platform/console/colors.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/error_lines.h"
#include "platform/run/exit.h"

namespace wm {

// Trailing separators are dropped before the lookup, so "C:\WM\" is resolved as "C:\WM". The one
// after a drive's colon stays, since "C:\" is the root while "C:" alone is not. An empty string
// becomes "." and a bare "C:" becomes "C:.", so both name a current directory. A failed lookup
// still gives the host path it got to, if there is one, marked as not found.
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
    // The longest labels take 24 columns with their indent, which leaves two blanks before the
    // directory. A label that makes the line longer than 26 would be cut here, so widen this with
    // it.
    line.resize(26, ' ');
    con::Write(line);
    // The directory strings come from the two configuration files: data;
    // where they are on this machine, a host path.
    con::WriteData(*r.dir);
    con::Write(" -> ");
    con::WriteHost(HostDirectory(*r.dir));
    con::WriteLine();
  }
}

std::string WhatItDoes(const note::Notice& n, bool would) {
  const std::string w = would ? "the conversion would " : "the conversion ";
  // Picks between the two wordings, each of which must read on from "the conversion would " or
  // "the conversion ".
  auto verb = [&](const char* conditional, const char* present) {
    return w + (would ? conditional : present);
  };
  // Tested before the kind: a unit left may carry a kind that ends a run, and the switch would
  // then say that the conversion stopped.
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
      // For a runtime error the program's exit code is the error number itself, hence the same
      // value twice.
      return verb("end here with runtime error ", "ended here with runtime error ") +
             std::to_string(n.exitCode) + " (exit code " + std::to_string(n.exitCode) + ")";
  }
  return {};
}

namespace {

// The user the program runs as, by name where it has one.
std::string UserName() {
  // The effective user, shown as for instance "uid 1000" when the user database has no entry for
  // it.
  const uid_t uid = ::geteuid();
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

// The host as the cause finder sees it: the drive map, the lookups of the
// DOS paths, and the run's Corvanta directories.
HostSight SightOfHost(const Directories& dirs) {
  // The lambdas capture nothing and the directories are copied in, so the result does not depend
  // on `dirs` staying alive.
  HostSight sight;
  sight.drive = [](char letter) -> std::optional<std::string> {
    // Only the root, such as "D:\", is resolved, so an error here speaks of the drive and not of
    // some directory on it.
    const dos::Resolved r = dos::Resolve(std::string(1, letter) + ":\\");
    if (r.error) return std::nullopt;
    return r.host;
  };
  sight.look = [](const std::string& dosPath) {
    // FindPathCause passes each directory with its separator still on, as in "C:\WM\DATA\"; the
    // lookup is given "C:\WM\DATA", while a root such as "C:\" keeps its own.
    std::string p = dosPath;
    while (p.size() > 1 && (p.back() == '\\' || p.back() == '/') && p[p.size() - 2] != ':') p.pop_back();
    const dos::Resolved r = dos::Resolve(p);
    Sighting s;
    // Set before the early return, so that advice about something missing can still say where it
    // was looked for.
    s.host = r.host;
    if (r.error || !r.exists) return s;
    struct stat st;
    if (::stat(r.host.c_str(), &st) != 0) {
      // Found in its directory's listing and yet not to be looked at.
      s.found = true;
      // The entry keeps `directory` false and size 0, as nothing is known of either. When it is
      // the path's last name, a refusal (EACCES) leads to kNoAccess.
      s.readable = errno != EACCES;
      return s;
    }
    s.found = true;
    s.directory = S_ISDIR(st.st_mode);
    s.size = st.st_size;
    // A directory has to be both listed and passed through, so it needs read and execute
    // permission; a file needs read alone.
    s.readable = ::access(r.host.c_str(), s.directory ? R_OK | X_OK : R_OK) == 0;
    return s;
  };
  sight.startDir = dos::CurrentDirectory();
  sight.targetDirs = {dirs.targetConfig, dirs.targetData, dirs.targetMsg};
  return sight;
}

std::string InParens(const std::string& host) { return " (" + (host.empty() ? std::string("?") : host) + ")"; }

// The remedy an error has whatever its file; empty when it has none.
std::string RemedyOfError(const Trouble& t) {
  switch (t.error) {
    case rte::kTooManyFiles: return "raise the limit of open files (ulimit -n)";
    case rte::kDiskFull:
      // The disk-full error also covers a file size limit, and only the system's message text
      // tells them apart. An empty reason, as in a Trouble made from a notice, counts as a full
      // disk; any other reason gets no remedy rather than a wrong one.
      if (t.reason == std::strerror(EFBIG)) return "raise the limit of file sizes (ulimit -f)";
      if (t.reason.empty() || t.reason == std::strerror(ENOSPC))
        return "free space on the target's file system";
      return {};
    default: return {};
  }
}

}  // namespace

// The cause found on the path comes first, as it is more exact than the advice the failure
// brought. Only when the path explains nothing does that advice count, then the error's general
// remedy, then the place looked at. A full disk on a mapped drive, for example, gives kNone and
// falls through to "free space on the target's file system". The result is empty when there is
// neither a path nor advice.
std::string AdviceFor(const Trouble& t, const Directories& dirs) {
  using K = PathCause::Kind;
  const PathCause c = t.dosPath.empty() ? PathCause{} : FindPathCause(t.dosPath, t.error, SightOfHost(dirs));
  // The walk leaves `host` empty when it ends early, so the failure's own host path fills in.
  const std::string host = !c.host.empty() ? c.host : t.host;
  // Holds a NUL character when the path has no drive letter, so it may go into a text only where
  // `c.drive` is known to be set.
  const std::string drive(1, c.drive);
  switch (c.kind) {
    case K::kUnmappedDrive:
      return "drive " + drive + ": is not mapped to a directory of this machine: map it with --drive " + drive +
             "=DIR, DIR the directory that holds what " + drive + ": held";
    case K::kMissingTarget:
      return c.dosDir + " is not there" + InParens(c.hostDir) +
             ": the Corvanta installation is not complete: create it or install Corvanta again";
    case K::kRelative:
      return t.dosPath + " is relative, so it was looked for from " + c.startDir +
             ", the directory wm2cv was started in, where " + c.dosDir + " is not there" + InParens(c.hostDir) +
             ": start wm2cv in the directory it is relative to, or make it an absolute path";
    case K::kMissingDirectory:
      // Must come before the drive test: such a path has drive C as well, and would be told to map
      // a drive as if it had a mapping to correct.
      if (c.hostRoot)
        return c.dosDir + " is not there" + InParens(c.hostDir) +
               ": C: is the host root, as no --drive maps it: map it with --drive C=DIR, or create the directory";
      if (c.drive != 0)
        return c.dosDir + " is not there" + InParens(c.hostDir) + ": restore it, or map " + drive +
               ": where it is (--drive " + drive + "=DIR)";
      // Reached by paths that begin with '/', which have no drive letter to map.
      return c.dosDir + " is not there" + InParens(c.hostDir) + ": restore it";
    case K::kNoAccess: {
      const std::string user = UserName();
      return "wm2cv runs as " + user + ", who may not read or write " + (host.empty() ? t.dosPath : host) +
             ": give " + user + " access to it and to its directory (chmod, chown)";
    }
    case K::kShortFile:
      // The option is offered only for a step that can leave units, and not when the run is
      // already going on past them.
      return host + " ends inside a record (" + Counted(c.size, "byte", "bytes") +
             "): restore it from a backup" +
             (LeavesUnits(t.step) && !t.keepingGoing ? ", or convert everything else with --keep-going" : "");
    case K::kFileMissing:
      return "it is not at " + (host.empty() ? std::string("?") : host) +
             (t.advice.empty() ? std::string() : ": " + t.advice);
    case K::kNone: break;
  }
  if (!t.advice.empty()) return t.advice;
  if (std::string remedy = RemedyOfError(t); !remedy.empty()) return remedy;
  if (t.dosPath.empty()) return {};
  return "wm2cv looked for it at " + (host.empty() ? std::string("?") : host);
}

// Looks at the path first with error 0, which explains no failure but lets the walk run. If the
// way to the file is at fault, the notice becomes a Trouble and the other overload walks the path
// again to word the advice. A file merely missing falls under the default and keeps the notice's
// own advice.
std::string AdviceFor(const note::Notice& n, const Directories& dirs) {
  // A unit left carries its failure's code: the advice of that failure.
  const bool left = note::LeftUnit(n);
  if (!note::Ends(n.kind) && !left) {
    // A warning about a path whose cause lies on the way to it (a drive
    // not mapped, a directory not there, one that may not be read) gets the
    // advice of that cause; any other keeps its own.
    if (n.dosPath.empty() || note::WeightOf(n.kind) != note::Weight::kWarning) return n.advice;
    using K = PathCause::Kind;
    switch (FindPathCause(n.dosPath, 0, SightOfHost(dirs)).kind) {
      case K::kUnmappedDrive:
      case K::kMissingTarget:
      case K::kRelative:
      case K::kMissingDirectory:
      case K::kNoAccess: break;
      default: return n.advice;
    }
  }
  Trouble t;
  // The exit code is taken as an error number only for a runtime error, or for a unit left by one.
  // kExitStopped is no error number, so an orderly stop passes 0, with which the path is still
  // examined.
  t.error = n.kind == note::Kind::kRuntimeError || (left && n.exitCode != kExitStopped) ? n.exitCode : 0;
  t.dosPath = n.dosPath;
  t.host = n.hostPath;
  t.advice = n.advice;
  t.step = n.step;
  t.keepingGoing = left;
  return AdviceFor(t, dirs);
}

// The words are set into the middle of MoreOfKind's sentence, so they stay singular and in lower
// case.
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

const char* WhereKept(std::int64_t n, bool inLog) {
  // Never a place that does not hold them: without the log or the lines on
  // the standard error they are counted, not kept.
  return inLog                ? (n == 1 ? "in the log" : "every one in the log")
         : ErrorLinesWritten() ? (n == 1 ? "on the standard error" : "every one on the standard error")
                               : "not kept";
}

// For three skips with the noun "finding" and a whole log: "and 3 more skip findings, every one in
// the log." The plural only adds an "s", so the noun must be one that allows it.
std::string MoreOfKind(std::int64_t n, note::Kind k, const char* noun, bool inLog) {
  return "and " + std::to_string(n) + " more " + KindWord(k) + " " + noun + (n == 1 ? "" : "s") +
         ", " + WhereKept(n, inLog) + ".";
}

// Everything but exactly 1 takes the plural, 0 included: "0 bytes".
std::string Counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Zero is put as "no" with the singular, so no warnings and two notes read "no warning and 2
// notes".
std::string WarningsAndNotes(const note::Counts& c) {
  auto some = [](std::int64_t n, const char* one, const char* many) {
    return n == 0 ? std::string("no ") + one : Counted(n, one, many);
  };
  return some(c.warnings, "warning", "warnings") + " and " + some(c.notes, "note", "notes");
}

int CountColor(const note::Counts& c) {
  // Warnings outrank notes: one warning among many notes still gives red.
  return c.warnings > 0 ? color::kLightRed : c.notes > 0 ? color::kYellow : color::kLightGreen;
}

namespace {

// Null when no step of that name was begun in this run, which callers must test; it differs from a
// step begun and left out, whose `ran` is false.
const note::Step* Taken(std::string_view name) {
  for (const note::Step& s : note::Steps())
    if (s.name == name) return &s;
  return nullptr;
}

// The step of the table that keeps `counter`.
const ConversionStep* Keeping(std::size_t counter) {
  // Searching by counter keeps the tally independent of the steps' names and order in the table.
  for (const ConversionStep& def : ConversionSteps())
    for (const StepCount& c : def.counts)
      if (c.tally == counter) return &def;
  return nullptr;
}

}  // namespace

// Adds to the run's counts the gaps, where a main part of the work came to nothing. Users are a
// gap when their step was begun and counted none. Message areas are one only when their step ran,
// converted none, and the step it needs counted records: with 12 listed and 0 converted the row
// says that BOARDS.DAT lists 12. A step never begun makes no gap.
RunTally TallyOfTheRun(bool would) {
  RunTally t;
  t.counts = note::RunCounts();
  auto gap = [&](const note::Step& s, std::string row) {
    // A gap counts as a warning only if its step raised none, so one problem is not counted twice
    // and yet a run with a gap never ends in green.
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

// Without gaps the colour is left as it was; otherwise it ends at light grey, so a caller sets its
// own colour afterwards.
void WriteGaps(const RunTally& tally) {
  if (tally.gaps.empty()) return;
  con::SetColor(color::kLightRed);
  for (const std::string& row : tally.gaps) con::WriteLine(row);
  con::SetColor(color::kLightGrey);
}

}  // namespace wm
