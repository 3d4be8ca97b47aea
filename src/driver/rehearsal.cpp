#include "driver/rehearsal.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/colors.h"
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

// Runs one step silently; true when it would end the run.
bool Rehearse(const ConversionStep& step) {
  const std::size_t first = note::All().size();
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

  // The targets against the sources first, as the conversion checks them
  // before its first write (the check begins its own step).
  {
    const ConversionStep check{kSameFilesStep, [] { CheckTargetsAgainstSources(); }};
    const std::size_t first = note::All().size();
    Rehearse(check);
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
    stopped[i] = Rehearse(step);
    WriteResult(step.name, first);
  }

  con::WriteLine();
  WriteDirectories();
  WriteInPlace();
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
