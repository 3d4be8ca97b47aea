#include "driver/run_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <memory>
#include <string>

#include "common/directories.h"
#include "driver/options.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/console/face.h"
#include "platform/console/idle_time.h"
#include "platform/console/log_face.h"
#include "platform/run/console_hooks.h"
#include "platform/run/exit.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

std::unique_ptr<LogFace> g_log;
// When the run began, for the time a completed one took.
std::chrono::steady_clock::time_point g_start;
// The units a completed conversion left (--keep-going), for its last line.
std::int64_t g_unitsLeft = 0;
// Why the log of --log could not be opened, kept until the questions are
// over: said before that, the banner's clearing would wipe it away.
std::string g_early;

// An argument as a shell would need it to give it back.
std::string Quoted(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\n'\"\\$`*?;&|<>()[]{}#~!") == std::string::npos) return a;
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The line each run starts its part of the log with.
std::string Header(const Options& o) {
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string("=== ") + when + "  " + VersionText() + "  command line: wm2cv";
  for (const std::string& a : o.commandLine) {
    line += ' ';
    line += Quoted(a);
  }
  return line;
}

// Says why the log is not written, at a point where the cursor may be
// anywhere in a row.
void SayFailure() {
  std::string m = g_early;
  g_early.clear();
  if (g_log && m.empty()) m = g_log->TakeMessage();
  if (m.empty()) return;
  if (con::WhereX() != 1) con::WriteLine();
  con::WriteHost(m);  // a path of this machine, perhaps from CORVANTA.DAT
  con::WriteLine();
}

// A path from the command line: relative to the directory the run started in.
std::string HostPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string dir = dos::CurrentDirectory();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + path;
}

std::string LogBesideConfig(const Directories& dirs) { return dirs.targetConfig + kDefaultLogName; }

}  // namespace

RunLogScope::RunLogScope(const Options& o) {
  g_start = std::chrono::steady_clock::now();
  if (o.noLog || (o.check && !o.logFile)) return;
  g_log = std::make_unique<LogFace>(
      con::ScreenModel(), [](const std::string& line) { note::Raise(note::Kind::kWarning, line); });
  // Set up whole or not at all: a half-made log must not outlive the
  // screen it reads (out of memory here ends the run as any other place).
  try {
    AddFace(g_log.get());
    if (o.logFile) {
      g_log->Open(HostPath(*o.logFile), Header(o));
      g_early = g_log->TakeMessage();
    }
  } catch (...) {
    RemoveFace(g_log.get());
    g_log.reset();
    throw;
  }
}

RunLogScope::~RunLogScope() {
  if (!g_log) return;
  // The way out has been reported already: whatever fails here (a full
  // disk, no memory left) loses the log's end, never the run's end.
  try {
    g_log->Finish();
    RemoveFace(g_log.get());
    SayFailure();
  } catch (...) {
    RemoveFace(g_log.get());
  }
  g_log.reset();
}

namespace {

// What ended a run that left by a reported way out with `code`: the last
// notice that gave that code tells.
const char* ExitedHow(const Run& run, int code, int* errorCode) {
  if (code == 0) return run.options.check ? "rehearsal completed" : "not continued";
  // A rehearsal's verdict, whatever its first stop was.
  if (run.options.check && code == kExitStopped) return "rehearsal stopped";
  const std::vector<note::Notice>& all = note::All();
  for (auto n = all.rbegin(); n != all.rend(); ++n) {
    if (n->exitCode != code) continue;
    if (n->kind == note::Kind::kRuntimeError) {
      *errorCode = code;
      return "runtime error";
    }
    if (n->kind == note::Kind::kStop) return n->text == kNoMoreInput ? "no more input" : "stopped";
  }
  return run.options.check ? "rehearsal stopped" : "stopped";
}

// The run's time as the summary counts it: less the waits for answers and
// the stops (Ctrl-Z).
double Took() {
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - g_start - idle::Total();
  return std::max(0.0, took.count());
}

}  // namespace

void CompletedLeaving(std::int64_t units) { g_unitsLeft = units; }

void EndRunLog(const Run& run, RunEnd end, int code) {
  if (!g_log) return;
  char line[LogFace::kLastLineMax];
  int n = 0;
  switch (end) {
    case RunEnd::kCompleted: {
      n = std::snprintf(line, sizeof line, "=== ended: completed, exit %d, %.2f s\n", code, Took());
      break;
    }
    case RunEnd::kExited: {
      if (g_unitsLeft > 0 && !run.options.check) {
        // A conversion that completed past the units it left: their code.
        n = std::snprintf(line, sizeof line, "=== ended: completed, leaving %lld unit%s, exit %d, %.2f s\n",
                          static_cast<long long>(g_unitsLeft), g_unitsLeft == 1 ? "" : "s", code, Took());
        break;
      }
      int errorCode = 0;
      const char* how = ExitedHow(run, code, &errorCode);
      if (errorCode != 0)
        n = std::snprintf(line, sizeof line, "=== ended: %s %d, exit %d\n", how, errorCode, code);
      else
        n = std::snprintf(line, sizeof line, "=== ended: %s, exit %d\n", how, code);
      break;
    }
    case RunEnd::kOutOfMemory:
      n = std::snprintf(line, sizeof line, "=== ended: runtime error %d, exit %d\n", code, code);
      break;
    case RunEnd::kInternal:
      n = std::snprintf(line, sizeof line, "=== ended: internal error, exit %d\n", code);
      break;
  }
  if (n > 0) g_log->SetLastLine(std::string_view(line, std::min(std::size_t(n), sizeof line - 1)));
}

std::optional<std::string> DefaultLogFile(const Run& run) {
  const Options& o = run.options;
  if (o.noLog || o.logFile) return std::nullopt;
  return LogBesideConfig(run.dirs);
}

void OpenRunLog(const Run& run) {
  if (!g_log) return;
  if (run.options.logFile) return SayFailure();
  const std::string path = LogBesideConfig(run.dirs);
  dos::Resolved r = dos::ResolveForCreate(path);
  if (r.error) {
    g_log->Unwritable(r.host.empty() ? path : r.host, r.reason);
  } else {
    g_log->Open(r.host, Header(run.options));
    if (!r.exists && g_log->IsOpen()) {
      std::size_t cut = r.host.find_last_of('/');
      dos::NoteCreated(r.parentHost, cut == std::string::npos ? r.host : r.host.substr(cut + 1));
    }
  }
  SayFailure();
}

bool RunLogWhole() { return g_log && g_log->Whole(); }

LoggedAhead::LoggedAhead(const std::function<void()>& write) {
  if (!g_log) return;
  struct Hearing {
    Hearing() {
      con::Mute();
      g_log->HearMuted(true);
    }
    ~Hearing() {
      g_log->HearMuted(false);
      con::Unmute();
    }
  };
  {
    const Hearing hearing;
    write();
    g_log->Aside({});  // the rows still on the muted screen too
  }
  g_log->Deafen(true);
}

LoggedAhead::~LoggedAhead() {
  if (g_log) g_log->Deafen(false);
}

void WriteToLogAlone(std::string_view lines) {
  if (g_log) g_log->Aside(lines);
}

}  // namespace wm
