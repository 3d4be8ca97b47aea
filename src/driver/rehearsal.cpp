#include "driver/rehearsal.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/directories.h"
#include "driver/disk_space.h"
#include "driver/options.h"
#include "driver/program.h"
#include "driver/report.h"
#include "driver/same_files.h"
#include "driver/steps.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/notices.h"
#include "platform/rehearsal_store.h"

namespace wm {

namespace {

constexpr std::size_t kExistingShown = 5;

// The rehearsal mode lasts as long as the rehearsal. The store keeps the
// bytes only of files the conversion reads back (the sources the check of
// targets against sources enumerates); the rest keep their sizes.
struct RehearsalMode {
  RehearsalMode() {
    fs::SetRehearsal(true);
    fs::rehearsal::SetKeepTest(ReadByTheConversion);
  }
  ~RehearsalMode() { fs::SetRehearsal(false); }
};

std::string Dotted(const std::string& name) {
  std::string line = name + " ";
  if (line.size() < 44) line.resize(44, '.');
  return line + " ";
}

void WriteFinding(const note::Notice& n) {
  con::SetColor(note::Ends(n.kind) ? color::kLightRed : color::kYellow);
  // The texts and paths hold data (area names, file names): shown as data.
  con::Write("    ");
  con::WriteData(n.text);
  con::WriteLine();
  con::SetColor(color::kLightGrey);
  if (!n.dosPath.empty()) {
    con::Write("      file: ");
    con::WriteData(n.dosPath + " -> " + (n.hostPath.empty() ? "?" : n.hostPath));
    con::WriteLine();
  }
  con::WriteLine("      " + WhatItDoes(n, true));
  const std::string advice = AdviceFor(n);
  if (!advice.empty()) con::WriteLine("      what to do: " + advice);
}

// Runs one step silently; true when it would end the run. `rows` gains
// the bytes of the rows the step showed (the conversion's log has them).
bool Rehearse(const ConversionStep& step, std::int64_t* rows) {
  const std::size_t first = note::All().size();
  bool stopped = false;
  // Unmuted however the step ends, running out of memory included.
  struct Muted {
    Muted() { con::Mute(); }
    ~Muted() { con::Unmute(); }
  } muted;
  dos::TrustListingsForStep trust;
  const std::int64_t rowsBefore = con::ScreenModel().RowBytes();
  try {
    step.run();
  } catch (const ProgramExit& e) {
    stopped = true;
    // Every way a step ends raises its notice; should one ever not, the
    // stop is still a finding.
    bool said = false;
    for (std::size_t k = first; k < note::All().size(); ++k) said = said || note::Ends(note::All()[k].kind);
    if (!said) {
      note::Notice n;
      n.kind = note::Kind::kStop;
      n.text = std::string(step.name) + ": the step ends the conversion here.";
      n.exitCode = e.code;
      note::Raise(std::move(n));
    }
  }
  *rows += con::ScreenModel().RowBytes() - rowsBefore;
  return stopped;
}

// The step's line (ok, or its findings) and its findings, from the notice
// `first` on.
void WriteResult(const char* name, std::size_t first) {
  const std::size_t findings = note::All().size() - first;
  const note::Step& done = note::Steps().back();
  std::string result = findings == 0 ? "ok" : Counted(std::int64_t(findings), "finding", "findings");
  if (!done.ran) result += " (left out)";
  if (done.cuts > note::kCutsShown) result += ", " + Counted(done.cuts, "text cut", "texts cut");
  con::SetColor(findings == 0 ? color::kLightGreen : color::kYellow);
  con::WriteLine(Dotted(name) + result);
  con::SetColor(color::kLightGrey);
  for (std::size_t k = first; k < note::All().size(); ++k) WriteFinding(note::All()[k]);
}

std::string Bytes(std::int64_t n) { return Counted(n, "byte", "bytes"); }

void WriteInPlace() {
  std::vector<const note::Notice*> inPlace;
  for (const note::Notice& n : note::All())
    if (n.kind == note::Kind::kInPlace) inPlace.push_back(&n);
  if (inPlace.empty()) return;
  con::WriteLine("Source files the conversion would rewrite in place: " +
                 std::to_string(inPlace.size()));
  for (const note::Notice* n : inPlace) {
    con::Write("  ");
    con::WriteData(n->hostPath);
    con::WriteLine();
  }
}

void WriteExistingTargets(const std::vector<const fs::rehearsal::Entry*>& written) {
  std::vector<const fs::rehearsal::Entry*> existing;
  for (const fs::rehearsal::Entry* e : written)
    if (e->existed && e->oldSize > 0 && !e->readBefore) existing.push_back(e);
  if (existing.empty()) return;
  con::SetColor(color::kYellow);
  con::WriteLine("Target files that exist already and are not empty: " +
                 std::to_string(existing.size()));
  con::SetColor(color::kLightGrey);
  con::WriteLine("  (the target is not fresh, or was converted before)");
  for (std::size_t k = 0; k < existing.size() && k < kExistingShown; ++k) {
    con::Write("  ");
    con::WriteData(existing[k]->host);
    con::WriteLine(" (" + Bytes(existing[k]->oldSize) + ")");
  }
  if (existing.size() > kExistingShown)
    con::WriteLine("  and " + std::to_string(existing.size() - kExistingShown) + " more");
}

// The rows after the steps (the closing notes, the summary's own lines)
// and the log's header line: about this much, besides the notices the
// summary lists again.
constexpr std::int64_t kLogBesidesSteps = 2048;

// The log a conversion with these options would write beside CORVANTA.DAT
// (WM2CV.LOG, appended to): while the files are written, `rows` (the
// dialogue's and the steps'); after them every notice again in the summary
// and its own lines. None with --no-log, nor with --log FILE (a file of the
// operator's choice).
std::optional<LogGrowth> ConversionLog(std::int64_t rows) {
  const Options& o = RunOptions();
  if (o.noLog || o.logFile) return std::nullopt;
  LogGrowth log;
  log.dosPath = TargetConfigDir + "WM2CV.LOG";
  const dos::Resolved r = dos::ResolveForCreate(log.dosPath);
  if (r.error) return std::nullopt;
  log.host = r.host;
  log.device = fs::rehearsal::DeviceOf(r.parentHost);
  struct stat st;
  if (r.exists && ::stat(r.host.c_str(), &st) == 0) {
    log.existed = true;
    log.oldSize = st.st_size;
    log.oldBlocks = std::int64_t(st.st_blocks) * 512;
  }
  log.during = rows;
  log.after = kLogBesidesSteps;
  for (const note::Notice& n : note::All()) log.after += std::int64_t(note::Line(n).size()) + 1;
  return log;
}

// A finding of the space check: shown below its file system and raised.
void Say(note::Notice n) {
  WriteFinding(n);
  note::Raise(std::move(n));
}

// The file with which the conversion would find the disk full: the
// runtime error it would end with there.
note::Notice WouldNotFit(const SpaceNeed& need, const FileSystemRoom& room) {
  note::Notice n;
  n.kind = note::Kind::kRuntimeError;
  n.exitCode = rte::kDiskFull;
  n.dosPath = need.fills->dosPath;
  n.hostPath = need.fills->host;
  n.text = n.dosPath + " would not fit: with it the conversion ";
  if (need.outOfFiles) {
    n.text += "makes " + Counted(need.fillsNeed, "new file", "new files") +
              " on its file system, where " + std::to_string(room.freeFiles) + " more can be made.";
    n.advice = "remove files from the target's file system, or give it more inodes";
  } else {
    n.text += "takes " + Bytes(need.fillsNeed) + " on its file system, where " + Bytes(room.freeBytes) +
              " are free.";
  }
  return n;
}

// Every file fits and the log does not: the conversion goes on without it.
note::Notice LogCut(const LogGrowth& log) {
  note::Notice n;
  n.kind = note::Kind::kWarning;
  n.dosPath = log.dosPath;
  n.hostPath = log.host;
  n.text = log.dosPath +
           " would not fit whole: the conversion would go on without the end of its log.";
  n.advice = "free space on the target's file system, or give the log another place (--log FILE)";
  return n;
}

// The files on each file system the conversion writes to, in the blocks
// they take there at most, against the free space and files; a shortfall
// is where the conversion would find the disk full, a stop. The run's log,
// where it shares a file system with them, takes its part first.
void WriteSpace(const std::vector<const fs::rehearsal::Entry*>& written, const LogGrowth* log) {
  std::map<std::uint64_t, std::vector<const fs::rehearsal::Entry*>> devices;
  std::vector<std::uint64_t> order;
  for (const fs::rehearsal::Entry* e : written) {
    auto [it, fresh] = devices.try_emplace(e->device);
    if (fresh) order.push_back(e->device);
    it->second.push_back(e);
  }
  con::WriteLine("Space:");
  for (std::uint64_t id : order) {
    const std::vector<const fs::rehearsal::Entry*>& files = devices[id];
    const std::string& first = files.front()->host;
    const std::size_t slash = first.find_last_of('/');
    const std::string where = slash == 0 || slash == std::string::npos ? std::string(1, '/')
                                                                       : first.substr(0, slash);
    FileSystemRoom room;
    const bool known = RoomOf(where, &room);
    const LogGrowth* logHere = log && log->device == id ? log : nullptr;
    const SpaceNeed need = NeedOn(files, room, logHere);
    con::Write("  on the file system of ");
    con::WriteData(where);
    con::WriteLine(":");
    con::WriteLine("    " + Bytes(need.bytes) + " to write" +
                   (known ? ", " + Bytes(room.freeBytes) + " free" : ""));
    if (logHere) {
      con::Write("    and about " + Bytes(logHere->during + logHere->after) + " in the log ");
      con::WriteData(logHere->dosPath);
      con::WriteLine();
    }
    if (!known) continue;
    con::WriteLine("    in blocks of " + Bytes(room.block) + ", the conversion takes up to " +
                   Bytes(need.most) + " there");
    if (need.files > 0 && room.freeFiles >= 0)
      con::WriteLine("    " + Counted(need.files, "new file", "new files") + ", " +
                     std::to_string(room.freeFiles) + " more can be made");
    if (need.logCut) Say(LogCut(*logHere));
    if (need.fills) Say(WouldNotFit(need, room));
  }
}

}  // namespace

int RunRehearsal() {
  RehearsalMode mode;
  AskAboutMessages();
  // What the conversion's log would hold before its steps: the same dialogue.
  const std::int64_t dialogue = con::ScreenModel().RowBytes();
  // The report pages on a terminal: no finding scrolls away unseen.
  struct Paging {
    Paging() { con::BeginPaging(); }
    ~Paging() { con::EndPaging(); }
  } paging;
  con::WriteLine();
  con::SetColor(color::kWhite);
  con::WriteLine("Rehearsal: every step as the conversion would run it; nothing is written.");
  con::SetColor(color::kLightGrey);

  std::int64_t stepRows = 0;
  // The targets against the sources first, as the conversion checks them
  // before its first write (the check begins its own step).
  {
    const ConversionStep check{kSameFilesStep, [] { CheckTargetsAgainstSources(); }};
    const std::size_t first = note::All().size();
    Rehearse(check, &stepRows);
    WriteResult(check.name, first);
  }

  const std::span<const ConversionStep> steps = ConversionSteps();
  std::vector<bool> stopped(steps.size(), false);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ConversionStep& step = steps[i];
    note::BeginStep(step.name);
    if (step.needs >= 0 && stopped[std::size_t(step.needs)]) {
      con::WriteLine(Dotted(step.name) + "not checked");
      con::WriteLine("    " + std::string(step.needsWhy));
      note::LeaveOut();
      continue;
    }
    const std::size_t first = note::All().size();
    stopped[i] = Rehearse(step, &stepRows);
    WriteResult(step.name, first);
  }

  con::WriteLine();
  WriteDirectories();
  WriteInPlace();
  const std::vector<const fs::rehearsal::Entry*> written = fs::rehearsal::Written();
  WriteExistingTargets(written);
  const std::optional<LogGrowth> log = ConversionLog(dialogue + stepRows);
  WriteSpace(written, log ? &*log : nullptr);

  const note::Notice* firstStop = nullptr;
  for (const note::Notice& n : note::All())
    if (note::Ends(n.kind)) {
      firstStop = &n;
      break;
    }
  con::WriteLine();
  if (firstStop) {
    con::Write("First stop: ");
    con::WriteData(note::Line(*firstStop));
    con::WriteLine();
    con::SetColor(color::kLightRed);
    con::WriteLine("Verdict: the conversion would stop at the first of the problems listed.");
  } else {
    const std::int64_t count = note::NoticeCount();
    con::SetColor(color::kLightGreen);
    con::WriteLine(count == 0 ? std::string("Verdict: the conversion would complete with no notice.")
                              : "Verdict: the conversion would complete with " +
                                    Counted(count, "notice.", "notices."));
  }
  con::SetColor(color::kLightGrey);
  return firstStop ? kExitStopped : kExitOk;
}

}  // namespace wm
