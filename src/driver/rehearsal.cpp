#include "driver/rehearsal.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_sizes.h"
#include "platform/console/colors.h"
#include "driver/disk_space.h"
#include "driver/left_units.h"
#include "driver/options.h"
#include "driver/report.h"
#include "driver/report_paging.h"
#include "driver/run_log.h"
#include "driver/same_files.h"
#include "driver/steps.h"
#include "platform/console/console.h"
#include "platform/console/host_text.h"
#include "platform/console/cp437.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "platform/files/rehearsal_store.h"

namespace wm {

namespace {

constexpr std::size_t kExistingShown = 5;

// The store keeps the bytes only of files the conversion reads back (the
// sources the check of targets against sources enumerates); the rest keep
// their sizes.
void KeepWhatTheConversionReads() { fs::rehearsal::SetKeepTest(ReadByTheConversion); }

std::string Dotted(const std::string& name) {
  std::string line = name + " ";
  if (line.size() < 44) line.resize(44, '.');
  return line + " ";
}

// One row of a finding: its colour, its words and the data after them (an
// area name, a file name), shown as data.
struct FindingRow {
  int color;
  std::string words;
  std::string data;
};

std::vector<FindingRow> FindingRows(const note::Notice& n, const Directories& dirs) {
  std::vector<FindingRow> rows;
  rows.push_back({note::Ends(n.kind) ? color::kLightRed : color::kYellow, "    ", n.text});
  if (!n.dosPath.empty())
    rows.push_back({color::kLightGrey, "      file: ",
                    n.dosPath + " -> " + (n.hostPath.empty() ? "?" : n.hostPath)});
  rows.push_back({color::kLightGrey, "      " + WhatItDoes(n, true), {}});
  const std::string advice = AdviceFor(n, dirs);
  // Its advice names paths and directory strings: shown as data.
  if (!advice.empty()) rows.push_back({color::kLightGrey, "      what to do: ", advice});
  return rows;
}

void WriteFinding(const note::Notice& n, const Directories& dirs) {
  for (const FindingRow& r : FindingRows(n, dirs)) {
    con::SetColor(r.color);
    con::Write(r.words);
    con::WriteHost(r.data);
    con::WriteLine();
  }
  con::SetColor(color::kLightGrey);
}

// The findings of a step past the ones kept, in a rehearsal with a log:
// each waits in a scratch file, as the log would show it, until the step's
// report, and then goes to the log alone, so the log holds every finding
// while memory holds a bounded number.
class FindingsForLog : public note::Listener {
 public:
  explicit FindingsForLog(const Directories& dirs) : dirs_(dirs) { note::Listen(this); }
  ~FindingsForLog() override { note::Unlisten(this); }

  void OnNotice(const note::Notice& n) override {
    const note::Step& s = note::Steps().back();
    if (s.raised[std::size_t(n.kind)] <= note::kKeptPerKind) return;  // kept: the report shows it
    std::string text;
    for (const FindingRow& r : FindingRows(n, dirs_)) {
      AppendHostOrCp437(text, r.words + r.data, HostIsUtf8());
      text += '\n';
    }
    spill_.Append(text);
  }

  // After the step's findings kept: those past them, to the log alone.
  // True when the log holds every one.
  bool ToLog() {
    const bool whole = spill_.Drain([](std::string_view piece) { WriteToLogAlone(piece); });
    return whole && RunLogWhole();
  }

 private:
  const Directories& dirs_;
  fs::ScratchFile spill_;
};

// Runs one step silently; true when it would end the run. `rows` gains
// the bytes of the rows the step showed (the conversion's log has them).
bool Rehearse(const ConversionStep& step, Run& run, std::int64_t* rows) {
  // Notices that end a run, in every step (a step may begin its own).
  auto ends = [] {
    std::int64_t n = 0;
    for (const note::Step& s : note::Steps())
      n += s.raised[std::size_t(note::Kind::kStop)] + s.raised[std::size_t(note::Kind::kRuntimeError)];
    return n;
  };
  const std::int64_t endsBefore = ends();
  bool stopped = false;
  // Unmuted however the step ends, running out of memory included.
  struct Muted {
    Muted() { con::Mute(); }
    ~Muted() { con::Unmute(); }
  } muted;
  dos::TrustListingsForStep trust;
  const std::int64_t rowsBefore = con::ScreenModel().RowBytes();
  try {
    // Reported while muted: its line counts among the step's rows.
    ReportingFailures([&] { step.run(run); });
  } catch (const ProgramExit& e) {
    stopped = true;
    // Every way a step ends raises its notice; should one ever not, the
    // stop is still a finding.
    if (ends() == endsBefore) {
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

// The step's line (ok, or its findings) and its findings kept, from the
// notice `first` on; then, for each kind it raised more of, a line for the
// rest, which `forLog` (with a log) has put in the log after those listed.
// `inPlaceInLog` is cleared when in-place findings past those kept are not
// in the log.
void WriteResult(const char* name, std::size_t first, FindingsForLog* forLog, bool* inPlaceInLog,
                 const Directories& dirs) {
  const note::Step& done = note::Steps().back();
  const note::Counts counts = note::CountsIn(done);
  std::string result = counts == note::Counts{} ? "ok" : WarningsAndNotes(counts);
  if (!done.ran) result += " (left out)";
  con::SetColor(CountColor(counts));
  con::WriteLine(Dotted(name) + result);
  con::SetColor(color::kLightGrey);
  // The warnings first, then the notes, each in the order raised.
  for (const note::Weight w : {note::Weight::kWarning, note::Weight::kNote})
    for (std::size_t k = first; k < note::All().size(); ++k)
      if (note::WeightOf(note::All()[k].kind) == w) WriteFinding(note::All()[k], dirs);
  // Each string cut is a note, though only the first few are findings.
  if (done.cuts > note::kCutsShown)
    con::WriteLine("    and " + std::to_string(done.cuts - note::kCutsShown) +
                   " more cut text findings, not listed one by one.");
  const bool inLog = forLog && forLog->ToLog();
  for (std::size_t k = 0; k < note::kKinds; ++k)
    if (const std::int64_t more = note::NotKept(done, note::Kind(k))) {
      con::WriteLine("    " + MoreOfKind(more, note::Kind(k), "finding", inLog));
      if (note::Kind(k) == note::Kind::kInPlace && !inLog) *inPlaceInLog = false;
    }
}

// `inLog`: every in-place finding not kept went to the log.
void WriteInPlace(bool inLog) {
  std::int64_t count = 0;
  for (const note::Step& s : note::Steps()) count += s.raised[std::size_t(note::Kind::kInPlace)];
  if (count == 0) return;
  con::WriteLine("Source files the conversion would rewrite in place: " + std::to_string(count));
  std::int64_t listed = 0;
  for (const note::Notice& n : note::All())
    if (n.kind == note::Kind::kInPlace) {
      con::Write("  ");
      con::WriteHost(n.hostPath);
      con::WriteLine();
      ++listed;
    }
  if (count > listed) con::WriteLine("  " + MoreOfKind(count - listed, note::Kind::kInPlace, "finding", inLog));
}

// What the report says of the files written, gathered as they stream by:
// the target files that existed (the first few in the order written, and
// how many), and each file system's first file in that order.
struct WrittenSoFar {
  struct Existing {
    std::uint64_t order;
    std::string host;
    std::int64_t oldSize;
  };
  std::vector<Existing> existing;  // the first kExistingShown
  std::size_t existingCount = 0;
  struct Device {
    std::uint64_t id;
    std::uint64_t order;  // its first file's
    std::string host;
  };
  std::vector<Device> devices;  // in the order of their first files

  void Add(const fs::rehearsal::Event& e) {
    if (e.commit) return;
    if (e.existed && e.oldSize > 0 && !e.readBefore) {
      ++existingCount;
      existing.push_back({e.order, e.host, e.oldSize});
      std::sort(existing.begin(), existing.end(),
                [](const Existing& a, const Existing& b) { return a.order < b.order; });
      if (existing.size() > kExistingShown) existing.pop_back();
    }
    auto d = std::find_if(devices.begin(), devices.end(), [&](const Device& k) { return k.id == e.device; });
    if (d == devices.end()) {
      devices.push_back({e.device, e.order, e.host});
    } else if (e.order < d->order) {
      d->order = e.order;
      d->host = e.host;
    }
  }
};

void WriteExistingTargets(const WrittenSoFar& written) {
  if (written.existingCount == 0) return;
  con::SetColor(color::kYellow);
  con::WriteLine("Target files that exist already and are not empty: " +
                 std::to_string(written.existingCount));
  con::SetColor(color::kLightGrey);
  con::WriteLine("  (the target is not fresh, or was converted before)");
  for (const WrittenSoFar::Existing& e : written.existing) {
    con::Write("  ");
    con::WriteHost(e.host);
    con::WriteLine(" (" + ReadableSize(e.oldSize) + ")");
  }
  if (written.existingCount > kExistingShown)
    con::WriteLine("  and " + std::to_string(written.existingCount - kExistingShown) + " more");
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
std::optional<LogGrowth> ConversionLog(const Run& run, std::int64_t rows) {
  const Options& o = run.options;
  if (o.noLog || o.logFile) return std::nullopt;
  LogGrowth log;
  log.dosPath = run.dirs.targetConfig + kDefaultLogName;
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
void Say(note::Notice n, const Directories& dirs) {
  WriteFinding(n, dirs);
  note::Raise(std::move(n));
}

// The file with which the conversion would find the disk full: the
// runtime error it would end with there.
note::Notice WouldNotFit(const SpaceNeed& need, const FileSystemRoom& room, const std::string& dosPath,
                         const std::string& host) {
  note::Notice n;
  n.kind = note::Kind::kRuntimeError;
  n.exitCode = rte::kDiskFull;
  n.dosPath = dosPath;
  n.hostPath = host;
  n.text = n.dosPath + " would not fit: with it the conversion ";
  if (need.outOfFiles) {
    n.text += "makes " + Counted(need.fillsNeed, "new file", "new files") +
              " on its file system, where " + std::to_string(room.freeFiles) + " more can be made.";
    n.advice = "remove files from the target's file system, or give it more inodes";
  } else {
    n.text += "takes " + SizeWithBytes(need.fillsNeed) + " on its file system, where " +
              SizeWithBytes(room.freeBytes) + " are free.";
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
// where it shares a file system with them, takes its part first. The
// files stream by once more, each counted on its file system.
void WriteSpace(const WrittenSoFar& written, const LogGrowth* log, const Directories& dirs) {
  struct Device {
    std::string where;
    FileSystemRoom room;
    bool known = false;
    const LogGrowth* log = nullptr;
    std::optional<SpaceCount> count;
    bool fills = false;
    std::string fillsDos, fillsHost;
  };
  std::vector<Device> devices(written.devices.size());
  std::map<std::uint64_t, Device*> byId;
  std::vector<WrittenSoFar::Device> order = written.devices;
  std::stable_sort(order.begin(), order.end(),
                   [](const WrittenSoFar::Device& a, const WrittenSoFar::Device& b) { return a.order < b.order; });
  for (std::size_t k = 0; k < order.size(); ++k) {
    Device& d = devices[k];
    const std::string& first = order[k].host;
    const std::size_t slash = first.find_last_of('/');
    d.where = slash == 0 || slash == std::string::npos ? std::string(1, '/') : first.substr(0, slash);
    d.known = RoomOf(d.where, &d.room);
    d.log = log && log->device == order[k].id ? log : nullptr;
    d.count.emplace(d.room, d.log);
    byId[order[k].id] = &d;
  }
  fs::rehearsal::ForEachEvent([&](const fs::rehearsal::Event& e) {
    Device& d = *byId.at(e.device);
    const std::size_t slash = e.host.find_last_of('/');
    const std::size_t nameLength = e.host.size() - (slash == std::string::npos ? 0 : slash + 1);
    const bool filled = e.commit ? d.count->Commit(e.existed, e.oldBlocks)
                                 : d.count->Begin(DirOf(e.host), nameLength, e.size, e.existed, e.oldBlocks, e.replacement);
    if (filled) {
      d.fills = true;
      d.fillsDos = e.dosPath;
      d.fillsHost = e.host;
    }
  });
  con::WriteLine("Space:");
  for (Device& d : devices) {
    const SpaceNeed need = d.count->End();
    con::Write("  on the file system of ");
    con::WriteHost(d.where);
    con::WriteLine(":");
    // The exact count of what is written beside the size: "183 MB to write
    // (183 561 864 bytes), 5.0 MB free".
    const std::string exact = need.bytes >= 1000 ? " (" + ExactBytes(need.bytes) + ")" : "";
    con::WriteLine("    " + ReadableSize(need.bytes) + " to write" + exact +
                   (d.known ? ", " + ReadableSize(d.room.freeBytes) + " free" : ""));
    if (d.log) {
      con::Write("    and about " + ReadableSize(d.log->during + d.log->after) + " in the log ");
      con::WriteData(d.log->dosPath);
      con::WriteLine();
    }
    if (!d.known) continue;
    con::WriteLine("    at most " + SizeWithBytes(need.most) + " taken there, in blocks of " +
                   ExactBytes(d.room.block));
    if (need.files > 0 && d.room.freeFiles >= 0)
      con::WriteLine("    " + Counted(need.files, "new file", "new files") + ", " +
                     std::to_string(d.room.freeFiles) + " more can be made");
    if (need.logCut) Say(LogCut(*d.log), dirs);
    if (d.fills) Say(WouldNotFit(need, d.room, d.fillsDos, d.fillsHost), dirs);
  }
}

}  // namespace

int RunRehearsal(Run& run) {
  KeepWhatTheConversionReads();
  AskAboutMessages(run);
  // What the conversion's log would hold before its steps: the same dialogue.
  const std::int64_t dialogue = con::ScreenModel().RowBytes();
  // The report pages on a terminal: no finding scrolls away unseen.
  const ReportPaging paging(run);
  con::WriteLine();
  con::SetColor(color::kWhite);
  con::WriteLine("Rehearsal: every step as the conversion would run it; nothing is written.");
  con::SetColor(color::kLightGrey);

  std::optional<FindingsForLog> forLog;
  if (RunLogWhole()) forLog.emplace(run.dirs);
  bool inPlaceInLog = true;
  std::int64_t stepRows = 0;
  const LeftUnits left;
  // The targets against the sources first, as the conversion checks them
  // before its first write (the check begins its own step).
  {
    const ConversionStep check{kSameFilesStep, [](Run& r) { CheckTargetsAgainstSources(r); }};
    const std::size_t first = note::All().size();
    Rehearse(check, run, &stepRows);
    WriteResult(check.name, first, forLog ? &*forLog : nullptr, &inPlaceInLog, run.dirs);
  }

  std::vector<std::string_view> stopped;  // the steps that would end the run
  for (const ConversionStep& step : ConversionSteps()) {
    note::BeginStep(step.name);
    if (step.needs && std::find(stopped.begin(), stopped.end(), step.needs) != stopped.end()) {
      con::WriteLine(Dotted(step.name) + "not checked");
      con::WriteLine("    " + std::string(step.needsWhy));
      note::LeaveOut();
      continue;
    }
    const std::size_t first = note::All().size();
    if (Rehearse(step, run, &stepRows)) stopped.push_back(step.name);
    WriteResult(step.name, first, forLog ? &*forLog : nullptr, &inPlaceInLog, run.dirs);
  }

  con::WriteLine();
  WriteDirectories(run.dirs);
  WriteInPlace(inPlaceInLog);
  WrittenSoFar written;
  fs::rehearsal::ForEachEvent([&](const fs::rehearsal::Event& e) { written.Add(e); });
  WriteExistingTargets(written);
  const std::optional<LogGrowth> log = ConversionLog(run, dialogue + stepRows);
  WriteSpace(written, log ? &*log : nullptr, run.dirs);

  const note::Notice* firstStop = nullptr;
  for (const note::Notice& n : note::All())
    if (note::Ends(n.kind)) {
      firstStop = &n;
      break;
    }
  con::WriteLine();
  if (firstStop) {
    con::Write("First stop: ");
    con::WriteHost(note::Line(*firstStop));
    con::WriteLine();
    con::SetColor(color::kLightRed);
    con::WriteLine("Verdict: the conversion would stop at the first of the problems listed.");
  } else {
    // The count the conversion's last line would give; with --keep-going,
    // the units it would leave and go on past.
    const RunTally tally = TallyOfTheRun(true);
    const std::string leaving =
        left.Count() == 0 ? std::string() : ", leaving " + Counted(left.Count(), "unit,", "units,");
    WriteGaps(tally);
    con::SetColor(CountColor(tally.counts));
    con::WriteLine("Verdict: the conversion would complete" + leaving + " with " +
                   WarningsAndNotes(tally.counts) + ".");
  }
  con::SetColor(color::kLightGrey);
  return firstStop ? kExitStopped : kExitOk;
}

}  // namespace wm
