#include "e2e/damaged/held_to_sequential.h"

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <utility>

#include "support/binary.h"
#include "e2e/damaged/damaged_installation.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace wmtest::damaged {

namespace {

const std::string kKeys = "Y\ncorvanta\nwendmoor\nY\n";
constexpr int kTimeoutSeconds = 300;
constexpr int kExitInternal = 70;
constexpr std::size_t kShown = 3;  // differences shown of each kind

struct Run {
  std::string name;  // "--jobs 4", "--check"
  ProcessResult process;
  std::string transcript;           // what two equal runs may differ in put aside
  std::vector<std::string> errors;  // the lines of the standard error, the same way
  std::string log;                  // the run's log without its first line
  Snapshot tree;                    // every file but the log
  std::map<std::string, std::string> sameFile;  // path -> the first path of its file
  std::vector<std::string> touched;  // a rehearsal's: files and directories whose times it changed
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The random tail of a temporary file's name and the time a run took put
// aside.
std::string Comparable(const std::string& text) {
  static const std::regex tail(R"(\.wm2cv-[0-9a-z]{12})");
  static const std::regex taken(R"(Time taken: [^\n]*)");
  return std::regex_replace(std::regex_replace(text, tail, ".wm2cv-<tail>"), taken, "Time taken: <time>");
}

// The hard links of a tree: each file with more than one name, by the
// first of its names.
std::map<std::string, std::string> SameFiles(const std::string& root) {
  std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> names;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    for (const std::string& n : ListDir(root + "/" + rel)) {
      const std::string p = rel.empty() ? n : rel + "/" + n;
      struct stat st;
      if (lstat((root + "/" + p).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) walk(p);
      else if (S_ISREG(st.st_mode) && st.st_nlink > 1) names[{st.st_dev, st.st_ino}].push_back(p);
    }
  };
  walk("");
  std::map<std::string, std::string> out;
  for (const auto& [id, paths] : names)
    if (paths.size() > 1)
      for (const std::string& p : paths) out[p] = paths.front();
  return out;
}

// Every file's and directory's modification time, in nanoseconds.
std::map<std::string, long long> Times(const std::string& root) {
  std::map<std::string, long long> out;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    struct stat st;
    if (lstat((root + "/" + rel).c_str(), &st) != 0) return;
    out[rel.empty() ? "." : rel] = st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
    if (S_ISDIR(st.st_mode))
      for (const std::string& n : ListDir(root + "/" + rel)) walk(rel.empty() ? n : rel + "/" + n);
  };
  walk("");
  return out;
}

// How a run ended, with what a sanitizer said first, if anything.
std::string Describe(const ProcessResult& p) {
  if (p.hung) return "hung (killed after " + std::to_string(kTimeoutSeconds) + " s)";
  std::string s = p.signal == 0 ? "exit " + std::to_string(p.exitCode)
                                : std::string("killed by signal ") + std::to_string(p.signal) + " (" +
                                      strsignal(p.signal) + ")";
  for (const std::string& l : Lines(p.err))
    if (l.find("Sanitizer") != std::string::npos || l.find("runtime error:") != std::string::npos) {
      s += ": " + l;
      break;
    }
  return s;
}

// A run on a fresh copy of the installation at `dir`; a conversion's log
// is taken out of its tree (a rehearsal's, written elsewhere, is left to
// the caller).
Run RunOn(const std::string& installation, const std::string& dir, const std::string& name,
          const std::vector<std::string>& options, bool logInTree) {
  RemoveTree(dir);
  CopyKeepingLinks(installation, dir);
  std::vector<std::string> argv = {WM2CV_BINARY};
  argv.insert(argv.end(), options.begin(), options.end());
  Run r;
  r.name = name;
  const std::map<std::string, long long> times = logInTree ? std::map<std::string, long long>() : Times(dir);
  r.process = RunProcess(argv, dir, kKeys, kTimeoutSeconds);
  if (!logInTree)
    for (const auto& [path, t] : Times(dir))
      if (auto it = times.find(path); it != times.end() && it->second != t) r.touched.push_back(path);
  r.transcript = Comparable(r.process.out);
  r.errors = Lines(Comparable(r.process.err));
  r.tree = TakeSnapshot(dir);
  for (auto it = r.tree.begin(); logInTree && it != r.tree.end();) {
    const std::string& p = it->first;
    if (p == "WM2CV.LOG" || p.ends_with("/WM2CV.LOG")) {
      const std::string log(it->second.begin(), it->second.end());
      const std::size_t first = log.find('\n');
      r.log = Comparable(log.rfind("=== ", 0) == 0 && first != std::string::npos ? log.substr(first + 1) : log);
      it = r.tree.erase(it);
    } else {
      ++it;
    }
  }
  r.sameFile = SameFiles(dir);
  return r;
}

// The first line where two texts differ, with both lines, or nothing.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> la = Lines(a), lb = Lines(b);
  for (std::size_t i = 0; i < la.size() || i < lb.size(); ++i) {
    const std::string x = i < la.size() ? la[i] : "(end)", y = i < lb.size() ? lb[i] : "(end)";
    if (x != y) return "line " + std::to_string(i + 1) + ": \"" + x + "\" against \"" + y + "\"";
  }
  return {};
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

std::string SizeOf(const Snapshot& s, const std::string& path) {
  auto it = s.find(path);
  if (it == s.end()) return "none";
  const std::string b(it->second.begin(), it->second.end());
  if (b.rfind("-> ", 0) == 0) return "a link " + b;
  if (b.rfind("digest ", 0) == 0) return b;
  return std::to_string(b.size()) + " bytes";
}

// Where two trees differ: files, their bytes, the files that are one.
std::string TreeDifference(const Run& a, const Run& b) {
  std::vector<std::string> out;
  std::size_t more = 0;
  auto add = [&](std::string line) {
    if (out.size() < kShown) out.push_back(std::move(line));
    else ++more;
  };
  for (const auto& [path, bytes] : a.tree) {
    auto it = b.tree.find(path);
    if (it == b.tree.end() || it->second != bytes)
      add(path + ": " + SizeOf(a.tree, path) + " after " + a.name + ", " + SizeOf(b.tree, path) +
          " after " + b.name);
  }
  for (const auto& [path, bytes] : b.tree)
    if (!a.tree.count(path)) add(path + ": none after " + a.name + ", " + SizeOf(b.tree, path) + " after " + b.name);
  if (a.sameFile != b.sameFile) {
    for (const auto& [path, first] : a.sameFile) {
      auto it = b.sameFile.find(path);
      if (it == b.sameFile.end() || it->second != first)
        add(path + ": the same file as " + first + " after " + a.name + " only");
    }
    for (const auto& [path, first] : b.sameFile)
      if (!a.sameFile.count(path)) add(path + ": the same file as " + first + " after " + b.name + " only");
  }
  std::string s;
  for (const std::string& l : out) s += (s.empty() ? "" : "; ") + l;
  if (more > 0) s += "; and " + std::to_string(more) + " more";
  return s;
}

// ---- the rehearsal's report ---------------------------------------------------

struct Finding {
  std::string line;  // as a notice's line: its text and the host file it names
  int exitCode = -1; // for a stop: the exit code the report gives
};

struct Report {
  bool there = false;  // the rehearsal got past the dialogue
  std::vector<Finding> findings;
  std::string firstStop;  // the line after "First stop: ", or empty
  std::string verdict;    // the line that starts "Verdict: "
  std::string body;       // from the heading on, the free space put aside
};

Report ReadReport(const std::string& log) {
  Report rep;
  const std::vector<std::string> lines = Lines(log);
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind("Rehearsal: ", 0) != 0) ++i;
  if (i == lines.size()) return rep;
  rep.there = true;
  static const std::regex exitCode(R"(\(exit code (\d+)\)$)");
  // The machine's free bytes and files change while other processes write
  // to the same file system; the blocks the conversion takes are counted
  // per job count for now. Those figures are put aside, all else compared.
  // A size is "5.0 MB" or "512 bytes", with its exact bytes beside it
  // where they decide ("5.0 MB (5 012 345 bytes)").
  static const std::regex freeBytes(
      R"(\b[0-9.]+ (?:[kMGTPE]B|bytes?)(?: \([0-9 ]+ bytes?\))? (free|are free))");
  static const std::regex freeFiles(R"(\b\d+ more can be made)");
  static const std::regex blocks(R"(at most [^\n]* taken there)");
  for (std::size_t k = i; k < lines.size(); ++k) {
    std::string l = std::regex_replace(lines[k], freeBytes, "<free> $1");
    l = std::regex_replace(l, freeFiles, "<free> more can be made");
    rep.body += std::regex_replace(l, blocks, "at most <blocks> taken there") + "\n";
  }
  bool why = false;
  for (++i; i < lines.size() && lines[i] != "Directories:"; ++i) {
    const std::string& l = lines[i];
    if (l.empty()) continue;
    if (l[0] != ' ') {
      why = l.ends_with("not checked");
      continue;
    }
    if (l.rfind("    ", 0) != 0 || l.size() <= 4 || l[4] == ' ') continue;
    if (why) {
      why = false;
      continue;
    }
    // The count of a kind's findings past those the report lists is none.
    static const std::regex more(R"(and \d+ more [a-z -]+ findings?, [a-z ]+\.)");
    if (std::regex_match(l.substr(4), more)) continue;
    Finding f;
    const std::string text = l.substr(4);
    std::string host;
    for (std::size_t k = i + 1; k < lines.size() && lines[k].rfind("      ", 0) == 0; ++k) {
      const std::string& more = lines[k];
      if (more.rfind("      file: ", 0) == 0) {
        const std::size_t arrow = more.find(" -> ");
        if (arrow != std::string::npos) host = more.substr(arrow + 4);
        if (host == "?") host.clear();
      }
      std::smatch m;
      if (std::regex_search(more, m, exitCode)) f.exitCode = std::stoi(m[1]);
    }
    f.line = text;
    if (!host.empty() && text.find(host) == std::string::npos) f.line += " (" + host + ")";
    rep.findings.push_back(std::move(f));
  }
  for (; i < lines.size(); ++i) {
    if (lines[i].rfind("First stop: ", 0) == 0) rep.firstStop = lines[i].substr(12);
    if (lines[i].rfind("Verdict: ", 0) == 0) rep.verdict = lines[i];
  }
  return rep;
}

// "with 6 notices." of a verdict or a closing line, or empty.
std::string NoticeCount(const std::string& line) {
  const std::size_t at = line.rfind(" with ");
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

std::string LastLine(const ProcessResult& p) {
  const std::vector<std::string> out = Lines(p.out);
  for (auto it = out.rbegin(); it != out.rend(); ++it)
    if (!it->empty()) return *it;
  return "(nothing)";
}

// Lines of `want` that `have` lacks, counted as a multiset.
std::vector<std::string> Lacking(const std::vector<std::string>& want, const std::vector<std::string>& have) {
  std::map<std::string, int> left;
  for (const std::string& h : have) ++left[h];
  std::vector<std::string> out;
  for (const std::string& w : want)
    if (left[w]-- <= 0) out.push_back(w);
  return out;
}

std::string Quoted(const std::vector<std::string>& lines) {
  std::string s;
  for (std::size_t k = 0; k < lines.size() && k < kShown; ++k) s += (k ? "; \"" : "\"") + lines[k] + "\"";
  if (lines.size() > kShown) s += "; and " + std::to_string(lines.size() - kShown) + " more";
  return s;
}

// What the checks below compare: the two rehearsals and their reports, the
// four conversions, the installation as it was.
struct Runs {
  std::string dir;  // where every run ran
  Snapshot before;
  std::map<std::string, std::string> sameBefore;
  std::vector<Run> checks;  // --check --jobs 1, --check
  std::vector<Report> reports;
  std::vector<Run> conversions;  // --jobs 1, 2, 4, 8
  std::vector<Mismatch> found;

  void Fail(std::string check, std::string detail) { found.push_back({std::move(check), std::move(detail)}); }
  const Run& Check() const { return checks[1]; }
  const Report& Rehearsed() const { return reports[1]; }
  const Run& One() const { return conversions[0]; }
  // The line the sequential conversion stopped with, or empty. The check
  // before the first write lists every pair it finds, then the links that
  // lead out of both installations, and stops: its first pair is where.
  std::string StopLine() const {
    const std::vector<std::string>& errors = One().errors;
    if (errors.empty()) return {};
    if (One().process.exitCode != 0 && IsCheckLine(errors.back()))
      for (const std::string& l : errors)
        if (IsPairLine(l)) return l;
    return errors.back();
  }
  static bool IsPairLine(const std::string& l) { return l.find(": converting would destroy it.") != l.npos; }
  static bool IsCheckLine(const std::string& l) {
    return IsPairLine(l) || l.find(", outside both installations.") != l.npos;
  }
};

void RunAll(Runs& r, const std::string& installation, const std::string& scratch) {
  r.dir = scratch + "/run";
  const std::string checkLog = scratch + "/check.log";
  r.before = TakeSnapshot(installation);
  r.sameBefore = SameFiles(installation);
  for (const char* jobs : {"1", ""}) {
    std::remove(checkLog.c_str());
    std::vector<std::string> options = {"--check", "--log", checkLog};
    if (*jobs) options.insert(options.end(), {"--jobs", jobs});
    Run run = RunOn(installation, r.dir, *jobs ? "--check --jobs 1" : "--check", options, false);
    run.log = ReadText(checkLog);
    r.reports.push_back(ReadReport(run.log));
    r.checks.push_back(std::move(run));
  }
  for (int jobs : {1, 2, 4, 8}) {
    const std::string j = std::to_string(jobs);
    r.conversions.push_back(RunOn(installation, r.dir, "--jobs " + j, {"--no-sync", "--jobs", j}, true));
  }
  RemoveTree(r.dir);
  std::remove(checkLog.c_str());
}

// No run dies, hangs, fails inside or under a sanitizer.
void CheckEndings(Runs& r) {
  for (const std::vector<Run>* all : {&r.checks, &r.conversions})
    for (const Run& run : *all) {
      const ProcessResult& p = run.process;
      if (p.hung || p.signal != 0) r.Fail(run.name + " died", Describe(p));
      else if (p.exitCode == kExitInternal) r.Fail(run.name + " internal error", LastLine(p));
      else if (p.err.find("Sanitizer") != std::string::npos) r.Fail(run.name + " sanitizer", Describe(p));
    }
}

// Each rehearsal leaves the installation as it was, and both give one report.
void CheckRehearsals(Runs& r) {
  for (const Run& run : r.checks) {
    if (run.tree != r.before || run.sameFile != r.sameBefore) {
      Run was;
      was.name = "before";
      was.tree = r.before;
      was.sameFile = r.sameBefore;
      r.Fail(run.name + " wrote", TreeDifference(was, run));
    } else if (!run.touched.empty()) {
      r.Fail(run.name + " wrote", "the modification times changed: " + Quoted(run.touched));
    }
  }
  const Run& one = r.checks[0];
  if (one.process.exitCode != r.Check().process.exitCode || r.reports[0].body != r.Rehearsed().body) {
    const std::string d = FirstDifference(r.reports[0].body, r.Rehearsed().body);
    r.Fail("--check --jobs 1 against --check",
           Describe(one.process) + " against " + Describe(r.Check().process) + (d.empty() ? "" : ", " + d));
  }
}

// The verdict, its exit code and its count of notices are the conversion's;
// the first stop listed is the line the conversion stops with. Returns
// whether both end at the same place (or both complete).
bool CheckVerdict(Runs& r) {
  const Report& report = r.Rehearsed();
  const Run& one = r.One();
  const int c = one.process.exitCode, h = r.Check().process.exitCode;
  const std::string stop = r.StopLine();
  // A run that ends in the dialogue (a configuration file that cannot be
  // read) ends there alike with --check: the rehearsal has not begun.
  const bool agree = report.there ? (h == 0 && c == 0) || (h == 1 && c > 0) : h == c;
  if (!agree) {
    r.Fail("verdict", "--check: " + (report.verdict.empty() ? LastLine(r.Check().process) : report.verdict) +
                          " (" + Describe(r.Check().process) + "); --jobs 1: " + Describe(one.process) +
                          (c != 0 ? ", \"" + (stop.empty() ? LastLine(one.process) : stop) + "\"" : ""));
    return false;
  }
  if (c == 0) {
    if (report.there && NoticeCount(report.verdict) != NoticeCount(LastLine(one.process)))
      r.Fail("verdict", "--check: \"" + report.verdict + "\"; --jobs 1: \"" + LastLine(one.process) + "\"");
    return true;
  }
  if (stop.empty()) {
    r.Fail("first stop", "--jobs 1 " + Describe(one.process) + " with no line on the standard error");
    return false;
  }
  if (!report.there) {
    const std::vector<std::string>& errors = r.Check().errors;
    if (!errors.empty() && errors.back() == stop) return true;
    r.Fail("first stop", "--check stopped in the dialogue with \"" + (errors.empty() ? "" : errors.back()) +
                             "\"; --jobs 1 with \"" + stop + "\"");
    return false;
  }
  if (report.firstStop != stop) {
    r.Fail("first stop", "--check: \"" + report.firstStop + "\"; --jobs 1 stops with \"" + stop + "\"");
    return false;
  }
  for (const Finding& f : report.findings)
    if (f.line == stop && f.exitCode >= 0) {
      if (f.exitCode != c)
        r.Fail("first stop", "--check gives exit code " + std::to_string(f.exitCode) + " for \"" + stop +
                                 "\", --jobs 1 ends with " + std::to_string(c));
      break;
    }
  return true;
}

// Every notice of the conversion is in the report; up to the stop (when
// both stop at one place) the report lists nothing else.
void CheckNotices(Runs& r, bool sameStop) {
  const Report& report = r.Rehearsed();
  const Run& one = r.One();
  std::vector<std::string> listed;
  if (report.there)
    for (const Finding& f : report.findings) listed.push_back(f.line);
  else
    listed = r.Check().errors;
  const std::vector<std::string> lacking = Lacking(one.errors, listed);
  if (!lacking.empty()) r.Fail("notices", "not in the rehearsal's report: " + Quoted(lacking));
  if (!sameStop || !report.there) return;
  std::vector<std::string> upToStop;
  for (const Finding& f : report.findings) {
    upToStop.push_back(f.line);
    if (one.process.exitCode != 0 && f.line == r.StopLine()) break;
  }
  const std::vector<std::string> extra = Lacking(upToStop, one.errors);
  if (!extra.empty()) r.Fail("notices", "only in the rehearsal's report: " + Quoted(extra));
}

// True when one of `lines` names the host file `host` (followed by the end,
// a blank, a colon or the closing parenthesis of a notice's line).
bool Names(const std::vector<std::string>& lines, const std::string& host) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    for (std::size_t at = l.find(host); at != std::string::npos; at = l.find(host, at + 1)) {
      const std::size_t end = at + host.size();
      if (end == l.size() || l[end] == ')' || l[end] == ' ' || l[end] == ':') return true;
    }
    return false;
  });
}

// Nothing lost without a word: every source file keeps its bytes after the
// sequential conversion, but for those a notice of it names (a listing
// rewritten in place, a file read and then replaced).
void CheckSources(Runs& r) {
  const Run& one = r.One();
  std::vector<std::string> lost;
  for (const auto& [path, bytes] : r.before) {
    if (path.rfind("wendmoor/", 0) != 0) continue;
    auto now = one.tree.find(path);
    if (now != one.tree.end() && now->second == bytes) continue;
    if (Names(one.errors, r.dir + "/" + path)) continue;
    lost.push_back(path + (now == one.tree.end() ? " is gone"
                                                 : " changed, " + SizeOf(r.before, path) + " before, " +
                                                       SizeOf(one.tree, path) + " after"));
  }
  if (!lost.empty())
    r.Fail("sources", "--jobs 1 " + Describe(one.process) + " and no notice names them: " + Quoted(lost));
}

// --jobs 2, 4 and 8 end as --jobs 1 does, with the same screen, standard
// error, log and trees.
void CheckWorkers(Runs& r) {
  const Run& one = r.One();
  for (std::size_t k = 1; k < r.conversions.size(); ++k) {
    const Run& many = r.conversions[k];
    if (many.process.exitCode != one.process.exitCode || many.process.signal != one.process.signal)
      r.Fail(many.name + ": exit", Describe(one.process) + " after --jobs 1, " + Describe(many.process));
    if (const std::string d = FirstDifference(one.transcript, many.transcript); !d.empty())
      r.Fail(many.name + ": transcript", d);
    if (const std::string d = FirstDifference(Join(one.errors), Join(many.errors)); !d.empty())
      r.Fail(many.name + ": standard error", d);
    if (const std::string d = FirstDifference(one.log, many.log); !d.empty()) r.Fail(many.name + ": log", d);
    if (const std::string d = TreeDifference(one, many); !d.empty()) r.Fail(many.name + ": tree", d);
  }
}

}  // namespace

Held HoldToSequential(const std::string& installation, const std::string& scratch) {
  Runs r;
  RunAll(r, installation, scratch);
  CheckEndings(r);
  CheckRehearsals(r);
  const bool sameStop = CheckVerdict(r);
  CheckNotices(r, sameStop);
  CheckSources(r);
  CheckWorkers(r);
  Held held;
  held.mismatches = std::move(r.found);
  const std::string stop = r.StopLine();
  held.outcome = "--check " + Describe(r.Check().process) + ", --jobs 1 " + Describe(r.One().process) +
                 (r.One().process.exitCode != 0 && !stop.empty() ? ": " + stop : "");
  return held;
}

}  // namespace wmtest::damaged
