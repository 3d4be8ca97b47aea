#include "e2e/damaged/held_to_sequential.h"

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <utility>

#include "e2e/binary.h"
#include "e2e/damaged/damaged_installation.h"
#include "e2e/tree.h"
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
  static const std::regex space(R"(\d+ bytes to write, \d+ bytes free)");
  for (std::size_t k = i; k < lines.size(); ++k)
    rep.body += std::regex_replace(lines[k], space, "<space>") + "\n";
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

}  // namespace

Held HoldToSequential(const std::string& installation, const std::string& scratch) {
  Held held;
  std::vector<Mismatch>& out = held.mismatches;
  auto fail = [&](std::string check, std::string detail) { out.push_back({std::move(check), std::move(detail)}); };
  const std::string dir = scratch + "/run";
  const std::string checkLog = scratch + "/check.log";

  const Snapshot before = TakeSnapshot(installation);
  const std::map<std::string, std::string> sameBefore = SameFiles(installation);

  // The rehearsals, with one worker and with the default number.
  std::vector<Run> checks;
  std::vector<Report> reports;
  for (const char* jobs : {"1", ""}) {
    std::remove(checkLog.c_str());
    std::vector<std::string> options = {"--check", "--log", checkLog};
    if (*jobs) options.insert(options.end(), {"--jobs", jobs});
    Run r = RunOn(installation, dir, *jobs ? "--check --jobs 1" : "--check", options, false);
    r.log = ReadText(checkLog);
    if (r.tree != before || r.sameFile != sameBefore) {
      Run was;
      was.name = "before";
      was.tree = before;
      was.sameFile = sameBefore;
      fail(r.name + " wrote", TreeDifference(was, r));
    } else if (!r.touched.empty()) {
      fail(r.name + " wrote", "the modification times changed: " + Quoted(r.touched));
    }
    reports.push_back(ReadReport(r.log));
    checks.push_back(std::move(r));
  }

  std::vector<Run> runs;
  for (int jobs : {1, 2, 4, 8}) {
    const std::string j = std::to_string(jobs);
    runs.push_back(RunOn(installation, dir, "--jobs " + j, {"--no-sync", "--jobs", j}, true));
  }
  RemoveTree(dir);
  std::remove(checkLog.c_str());

  for (const std::vector<Run>* all : {&checks, &runs})
    for (const Run& r : *all) {
      if (r.process.hung || r.process.signal != 0) fail(r.name + " died", Describe(r.process));
      else if (r.process.exitCode == kExitInternal) fail(r.name + " internal error", LastLine(r.process));
    }

  // The two rehearsals.
  const Run& check = checks[1];
  const Report& report = reports[1];
  if (checks[0].process.exitCode != check.process.exitCode || reports[0].body != report.body) {
    const std::string d = FirstDifference(reports[0].body, report.body);
    fail("--check --jobs 1 against --check",
         Describe(checks[0].process) + " against " + Describe(check.process) + (d.empty() ? "" : ", " + d));
  }

  // The rehearsal against the sequential conversion.
  const Run& one = runs[0];
  const int c = one.process.exitCode;
  const int h = check.process.exitCode;
  const std::string stopLine = one.errors.empty() ? std::string() : one.errors.back();
  // A run that ends in the dialogue (a configuration file that cannot be
  // read) ends there alike with --check: the rehearsal has not begun.
  const bool agree = report.there ? (h == 0 && c == 0) || (h == 1 && c > 0) : h == c;
  if (!agree) {
    fail("verdict", "--check: " + (report.verdict.empty() ? LastLine(check.process) : report.verdict) + " (" +
                        Describe(check.process) + "); --jobs 1: " + Describe(one.process) +
                        (c != 0 ? ", \"" + (stopLine.empty() ? LastLine(one.process) : stopLine) + "\"" : ""));
  } else if (c == 0 && report.there) {
    const std::string said = NoticeCount(report.verdict), done = NoticeCount(LastLine(one.process));
    if (said != done) fail("verdict", "--check: \"" + report.verdict + "\"; --jobs 1: \"" + LastLine(one.process) + "\"");
  }

  bool sameStop = c == 0;
  if (c > 0 && (h == 1 || (!report.there && h == c))) {
    if (stopLine.empty()) {
      fail("first stop", "--jobs 1 " + Describe(one.process) + " with no line on the standard error");
    } else if (!report.there) {
      // Both stopped in the dialogue, before the rehearsal proper.
      sameStop = !check.errors.empty() && check.errors.back() == stopLine;
      if (!sameStop) fail("first stop", "--check stopped in the dialogue with \"" +
                                            (check.errors.empty() ? "" : check.errors.back()) +
                                            "\"; --jobs 1 with \"" + stopLine + "\"");
    } else {
      sameStop = report.firstStop == stopLine;
      if (!sameStop) {
        fail("first stop", "--check: \"" + report.firstStop + "\"; --jobs 1 stops with \"" + stopLine + "\"");
      } else {
        for (const Finding& f : report.findings)
          if (f.line == stopLine && f.exitCode >= 0) {
            if (f.exitCode != c)
              fail("first stop", "--check gives exit code " + std::to_string(f.exitCode) + " for \"" + stopLine +
                                     "\", --jobs 1 ends with " + std::to_string(c));
            break;
          }
      }
    }
  }

  // Every notice of the conversion is in the report; up to the stop the
  // report lists nothing else.
  std::vector<std::string> listed;
  if (report.there)
    for (const Finding& f : report.findings) listed.push_back(f.line);
  else
    listed = check.errors;
  const std::vector<std::string> lacking = Lacking(one.errors, listed);
  if (!lacking.empty()) fail("notices", "not in the rehearsal's report: " + Quoted(lacking));
  if (sameStop && report.there) {
    std::vector<std::string> upToStop;
    for (const Finding& f : report.findings) {
      upToStop.push_back(f.line);
      if (c != 0 && f.line == stopLine) break;
    }
    const std::vector<std::string> extra = Lacking(upToStop, one.errors);
    if (!extra.empty()) fail("notices", "only in the rehearsal's report: " + Quoted(extra));
  }

  // Nothing lost without a word: every source file keeps its bytes after
  // the sequential conversion, but for those a notice of it names (a
  // listing rewritten in place, a file read and then replaced).
  {
    std::vector<std::string> lost;
    for (const auto& [path, bytes] : before) {
      if (path.rfind("wendmoor/", 0) != 0) continue;
      auto now = one.tree.find(path);
      if (now != one.tree.end() && now->second == bytes) continue;
      const std::string host = dir + "/" + path;
      const bool named = std::any_of(one.errors.begin(), one.errors.end(), [&](const std::string& l) {
        for (std::size_t at = l.find(host); at != std::string::npos; at = l.find(host, at + 1)) {
          const std::size_t end = at + host.size();
          if (end == l.size() || l[end] == ')' || l[end] == ' ' || l[end] == ':') return true;
        }
        return false;
      });
      if (!named)
        lost.push_back(path + (now == one.tree.end() ? " is gone" : " changed, " + SizeOf(before, path) + " before, " +
                                                                     SizeOf(one.tree, path) + " after"));
    }
    if (!lost.empty()) fail("sources", "--jobs 1 " + Describe(one.process) + " and no notice names them: " + Quoted(lost));
  }

  held.outcome = "--check " + Describe(check.process) + ", --jobs 1 " + Describe(one.process) +
                 (c != 0 && !stopLine.empty() ? ": " + stopLine : "");

  // The workers against the sequential conversion.
  for (std::size_t k = 1; k < runs.size(); ++k) {
    const Run& many = runs[k];
    if (many.process.exitCode != c || many.process.signal != one.process.signal)
      fail(many.name + ": exit", Describe(one.process) + " after --jobs 1, " + Describe(many.process));
    if (const std::string d = FirstDifference(one.transcript, many.transcript); !d.empty())
      fail(many.name + ": transcript", d);
    if (const std::string d = FirstDifference(Join(one.errors), Join(many.errors)); !d.empty())
      fail(many.name + ": standard error", d);
    if (const std::string d = FirstDifference(one.log, many.log); !d.empty()) fail(many.name + ": log", d);
    if (const std::string d = TreeDifference(one, many); !d.empty()) fail(many.name + ": tree", d);
  }
  return held;
}

}  // namespace wmtest::damaged
