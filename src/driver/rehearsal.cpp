#include "driver/rehearsal.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/colors.h"
#include "driver/report.h"
#include "driver/run_log.h"
#include "driver/steps.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/notices.h"
#include "platform/rehearsal_store.h"

namespace wm {

namespace {

constexpr std::size_t kExistingShown = 5;

// The rehearsal mode lasts as long as the rehearsal.
struct RehearsalMode {
  RehearsalMode() { fs::SetRehearsal(true); }
  ~RehearsalMode() { fs::SetRehearsal(false); }
};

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

std::vector<FindingRow> FindingRows(const note::Notice& n) {
  std::vector<FindingRow> rows;
  rows.push_back({note::Ends(n.kind) ? color::kLightRed : color::kYellow, "    ", n.text});
  if (!n.dosPath.empty())
    rows.push_back({color::kLightGrey, "      file: ",
                    n.dosPath + " -> " + (n.hostPath.empty() ? "?" : n.hostPath)});
  rows.push_back({color::kLightGrey, "      " + WhatItDoes(n, true), {}});
  const std::string advice = AdviceFor(n);
  if (!advice.empty()) rows.push_back({color::kLightGrey, "      what to do: " + advice, {}});
  return rows;
}

void WriteFinding(const note::Notice& n) {
  for (const FindingRow& r : FindingRows(n)) {
    con::SetColor(r.color);
    con::Write(r.words);
    con::WriteData(r.data);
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
  FindingsForLog() { note::Listen(this); }
  ~FindingsForLog() override { note::Unlisten(this); }

  void OnNotice(const note::Notice& n) override {
    const note::Step& s = note::Steps().back();
    if (s.raised[std::size_t(n.kind)] <= note::kKeptPerKind) return;  // kept: the report shows it
    std::string text;
    for (const FindingRow& r : FindingRows(n)) {
      for (char c : r.words + r.data) text += kCp437Utf8[std::uint8_t(c)];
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
  fs::ScratchFile spill_;
};

// Runs one step silently; true when it would end the run.
bool Rehearse(const ConversionStep& step) {
  auto ends = [] {
    const note::Step& s = note::Steps().back();
    return s.raised[std::size_t(note::Kind::kStop)] + s.raised[std::size_t(note::Kind::kRuntimeError)];
  };
  const std::int64_t endsBefore = ends();
  bool stopped = false;
  // Unmuted however the step ends, running out of memory included.
  struct Muted {
    Muted() { con::Mute(); }
    ~Muted() { con::Unmute(); }
  } muted;
  dos::TrustListingsForStep trust;
  try {
    step.run();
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
  return stopped;
}

std::string Bytes(std::int64_t n) { return Counted(n, "byte", "bytes"); }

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
      con::WriteData(n.hostPath);
      con::WriteLine();
      ++listed;
    }
  if (count > listed) con::WriteLine("  " + MoreOfKind(count - listed, note::Kind::kInPlace, "finding", inLog));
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

void WriteSpace(const std::vector<const fs::rehearsal::Entry*>& written) {
  struct Device {
    std::string where;  // a directory on it
    std::int64_t bytes = 0;
    std::int64_t grows = 0;  // what it takes beyond what the replaced files held
    std::int64_t peak = 0;   // the most a replacement holds twice (old and new beside it)
  };
  std::map<std::uint64_t, Device> devices;
  std::vector<std::uint64_t> order;
  for (const fs::rehearsal::Entry* e : written) {
    auto [it, fresh] = devices.try_emplace(e->device);
    if (fresh) {
      const std::size_t slash = e->host.find_last_of('/');
      it->second.where = slash == 0 || slash == std::string::npos ? std::string(1, '/')
                                                                   : e->host.substr(0, slash);
      order.push_back(e->device);
    }
    it->second.bytes += e->size;
    it->second.grows += e->size - (e->existed ? e->oldSize : 0);
    if (e->replacement && e->existed) it->second.peak = std::max(it->second.peak, e->oldSize);
  }
  con::WriteLine("Space:");
  for (std::uint64_t id : order) {
    const Device& d = devices[id];
    struct statvfs vfs {};
    const bool known = ::statvfs(d.where.c_str(), &vfs) == 0;
    const std::int64_t free = known ? std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize) : -1;
    con::Write("  on the file system of ");
    con::WriteData(d.where);
    con::WriteLine(":");
    con::WriteLine("    " + Bytes(d.bytes) + " to write" + (known ? ", " + Bytes(free) + " free" : ""));
    // A replacement holds the old file and the new one side by side until
    // the rename.
    const std::int64_t need = d.grows + d.peak;
    if (known && need > free) {
      con::SetColor(color::kLightRed);
      con::WriteLine("  Warning: not enough free space there: the conversion needs " +
                     Bytes(need) + " more than the files it replaces hold.");
      con::SetColor(color::kLightGrey);
    }
  }
}

}  // namespace

int RunRehearsal() {
  RehearsalMode mode;
  AskAboutMessages();
  // The report pages on a terminal: no finding scrolls away unseen.
  struct Paging {
    Paging() { con::BeginPaging(); }
    ~Paging() { con::EndPaging(); }
  } paging;
  con::WriteLine();
  con::SetColor(color::kWhite);
  con::WriteLine("Rehearsal: every step as the conversion would run it; nothing is written.");
  con::SetColor(color::kLightGrey);

  const std::span<const ConversionStep> steps = ConversionSteps();
  std::vector<bool> stopped(steps.size(), false);
  std::optional<FindingsForLog> forLog;
  if (RunLogWhole()) forLog.emplace();
  bool inPlaceInLog = true;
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
    stopped[i] = Rehearse(step);
    const note::Step& done = note::Steps().back();
    const std::int64_t findings = note::RaisedIn(done);
    std::string result = findings == 0 ? "ok" : Counted(findings, "finding", "findings");
    if (!done.ran) result += " (left out)";
    if (done.cuts > note::kCutsShown) result += ", " + Counted(done.cuts, "text cut", "texts cut");
    con::SetColor(findings == 0 ? color::kLightGreen : color::kYellow);
    con::WriteLine(Dotted(step.name) + result);
    con::SetColor(color::kLightGrey);
    for (std::size_t k = first; k < note::All().size(); ++k) WriteFinding(note::All()[k]);
    // Past the first of each kind: the log has them after those kept.
    const bool inLog = forLog && forLog->ToLog();
    for (std::size_t k = 0; k < note::kKinds; ++k)
      if (const std::int64_t more = note::NotKept(done, note::Kind(k))) {
        con::WriteLine("    " + MoreOfKind(more, note::Kind(k), "finding", inLog));
        if (note::Kind(k) == note::Kind::kInPlace) inPlaceInLog = inPlaceInLog && inLog;
      }
  }

  con::WriteLine();
  WriteDirectories();
  WriteInPlace(inPlaceInLog);
  const std::vector<const fs::rehearsal::Entry*> written = fs::rehearsal::Written();
  WriteExistingTargets(written);
  WriteSpace(written);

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
