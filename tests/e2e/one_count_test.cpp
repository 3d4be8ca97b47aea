// The real program through pipes, on the sample with its call history gone
// and an area whose .BRD is not there: the rehearsal's step lines add up to
// its verdict, the verdict's count is the conversion's last line and the
// log's, and that count is the warnings and notes the summary lists (each
// string cut a note, though only the first few are listed one by one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/binary.h"
#include "support/fixture.h"
#include "support/tree.h"

namespace {

const std::string kKeys = "Ycorvanta\nwendmoor\nY";

struct Count {
  std::int64_t warnings = -1, notes = -1;
  bool operator==(const Count&) const = default;
};

void PrintTo(const Count& c, std::ostream* os) { *os << c.warnings << " warnings, " << c.notes << " notes"; }

std::int64_t Number(const std::string& s) { return s.rfind("no ", 0) == 0 ? 0 : std::stoll(s); }

// "2 warnings and 14 notes" (or "no warning", "1 note") at the end of `line`.
Count CountAtEnd(const std::string& line) {
  static const std::regex count(R"(((?:no|\d+) warnings?) and ((?:no|\d+) notes?)\.?$)");
  std::smatch m;
  if (!std::regex_search(line, m, count)) return {};
  return {Number(m[1]), Number(m[2])};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t p = 0, q; p < text.size(); p = q + 1) {
    q = text.find('\n', p);
    if (q == std::string::npos) q = text.size();
    out.push_back(text.substr(p, q - p));
  }
  return out;
}

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty()) return *it;
  return {};
}

// What the summary lists: its warnings one by one; its notes as the strings
// cut that the step lines count and the other notes listed.
Count Listed(const std::string& out) {
  const std::vector<std::string> lines = Lines(wmtest::Unwrapped(out));
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "Summary of the conversion") ++at;
  static const std::regex cut(R"((\d+) texts? cut to fit$)");
  Count c{0, 0};
  enum { kSteps, kWarnings, kNotes, kOther } part = kOther;
  for (; at < lines.size(); ++at) {
    const std::string& l = lines[at];
    if (l == "Steps:") part = kSteps;
    else if (l == "Warnings:") part = kWarnings;
    else if (l == "Notes:") part = kNotes;
    else if (l.rfind("Time taken: ", 0) == 0) part = kOther;
    // A row the screen wrapped goes on unindented.
    else if (l.rfind("  ", 0) != 0) continue;
    else if (part == kWarnings) ++c.warnings;
    else if (part == kNotes && l.find("cut to fit") == std::string::npos) ++c.notes;
    else if (std::smatch m; part == kSteps && std::regex_search(l, m, cut)) c.notes += std::stoll(m[1]);
  }
  return c;
}

// The rehearsal's step lines added up.
Count OfTheSteps(const std::string& out) {
  Count sum{0, 0};
  for (const std::string& l : Lines(wmtest::Unwrapped(out))) {
    static const std::regex stepLine(R"(^\S.* \.{3,} )");
    if (!std::regex_search(l, stepLine)) continue;
    const Count c = l.ends_with(" ok") || l.ends_with(" ok (left out)") ? Count{0, 0} : CountAtEnd(l);
    EXPECT_GE(c.warnings, 0) << l;
    sum.warnings += c.warnings;
    sum.notes += c.notes;
  }
  return sum;
}

TEST(OneCount, TheRehearsalTheSummaryAndTheLogCountAlike) {
  wmtest::TempDir dir;
  const std::string root = dir / "run";
  wmtest::WriteSample(root);
  ASSERT_EQ(std::remove((root + "/wendmoor/data/ZLOG.DAT").c_str()), 0);

  const wmtest::ProcessResult check = wmtest::RunProcess({WM2CV_BINARY, "--check"}, root, kKeys);
  ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
  const std::string verdict = LastLine(check.out);
  ASSERT_EQ(verdict.rfind("Verdict: the conversion would complete with ", 0), 0u) << check.out;
  const Count would = CountAtEnd(verdict);
  // The area whose .BRD is not there and the call history not found.
  EXPECT_EQ(would.warnings, 2) << check.out;
  EXPECT_GT(would.notes, 3) << check.out;  // more strings cut than listed
  EXPECT_EQ(OfTheSteps(check.out), would) << check.out;

  const wmtest::ProcessResult run = wmtest::RunConverter(root, kKeys);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string last = LastLine(run.out);
  EXPECT_EQ(last.rfind("The conversion completed with ", 0), 0u) << run.out;
  EXPECT_EQ(CountAtEnd(last), would) << last << " / " << verdict;
  EXPECT_EQ(Listed(run.out), would) << run.out;
  EXPECT_EQ(run.out.find("You're all set"), std::string::npos) << run.out;

  const std::string log = wmtest::ReadText(root + "/corvanta/WM2CV.LOG");
  EXPECT_EQ(LastLine(log), last) << log;
}

}  // namespace
