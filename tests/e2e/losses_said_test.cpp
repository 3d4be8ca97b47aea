// The real program through pipes, on the sample made to hold less than it
// promises in one way each: a .BRD cut inside a text or cut to nothing,
// file and text-file areas whose own directories are not there. Each loss
// is said on the screen, in the summary, in the log and on the standard
// error, the same with one worker and with four, and the rehearsal lists
// it; what is converted is what the files hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <cctype>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/binary.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace {

using wmtest::Bytes;
using wmtest::ProcessResult;
using wmtest::Snapshot;

const std::string kKeys = "Ycorvanta\nwendmoor\nY";
const std::string kLog = "corvanta/WM2CV.LOG";

// The sample and a clean conversion of it, once.
struct Reference {
  wmtest::TempDir dir;
  std::string pristine;
  Snapshot after;  // the clean conversion's tree, without its log
};

Snapshot WithoutLog(Snapshot s) {
  s.erase(kLog);
  return s;
}

Reference& Ref() {
  static const std::unique_ptr<Reference> ref = [] {
    auto r = std::make_unique<Reference>();
    r->pristine = r->dir / "pristine";
    wmtest::WriteSample(r->pristine);
    const std::string clean = r->dir / "clean";
    wmtest::CopyTree(r->pristine, clean);
    ProcessResult run = wmtest::RunConverter(clean, kKeys);
    if (run.exitCode != 0) ADD_FAILURE() << "clean conversion failed:\n" << run.out << run.err;
    r->after = WithoutLog(wmtest::TakeSnapshot(clean));
    return r;
  }();
  return *ref;
}

using wmtest::Unwrapped;

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// A transcript as two equal runs give it: without the time taken.
std::string Comparable(std::string out) {
  const std::size_t at = out.find("Time taken: ");
  if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
  return out;
}

struct RunOf {
  ProcessResult result;
  std::string out;  // unwrapped, the run's directory as <run>
  std::string log;
  Snapshot tree;    // without the log
};

// A copy of the sample at `root`, damaged by `damage`, converted with `args`.
RunOf Convert(const std::string& root, const std::function<void(const std::string&)>& damage,
            const std::vector<std::string>& args) {
  wmtest::RemoveTree(root);
  wmtest::CopyTree(Ref().pristine, root);
  damage(root);
  std::vector<std::string> argv = {WM2CV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOf r;
  r.result = wmtest::RunProcess(argv, root, kKeys);
  r.out = Replaced(Unwrapped(r.result.out), root, "<run>");
  r.log = wmtest::ReadText(root + "/" + kLog);
  r.tree = WithoutLog(wmtest::TakeSnapshot(root));
  return r;
}

// A pattern for `text` as the screen shows it: a row may break at any
// blank of it.
std::regex AsShown(const std::string& text) {
  std::string p;
  for (char c : text) {
    if (c == ' ') {
      p += "[ \n]";
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '\n') p += '\\';
    p += c;
  }
  return std::regex(p);
}

// Each piece once in `text`, in the order given; on the screen (`shown`)
// rows may break at its blanks.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces,
                   const char* where, bool shown = false) {
  std::size_t from = 0;
  for (const std::string& piece : pieces) {
    std::size_t at = std::string::npos, count = 0, end = 0;
    if (shown) {
      const std::regex pattern = AsShown(piece);
      for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
           it != std::sregex_iterator(); ++it) {
        ++count;
        if (at == std::string::npos && std::size_t(it->position()) >= from) {
          at = std::size_t(it->position());
          end = at + std::size_t(it->length());
        }
      }
    } else {
      at = text.find(piece, from);
      count = wmtest::CountOf(text, piece);
      end = at + piece.size();
    }
    EXPECT_NE(at, std::string::npos) << piece << "\nnot (in order) in the " << where << ":\n" << text;
    EXPECT_EQ(count, 1u) << piece << "\nin the " << where;
    if (at != std::string::npos) from = end;
  }
}

// ---- a .BRD cut short ------------------------------------------------------

struct Cut {
  const char* name;
  std::size_t size;                 // GENERAL.BRD cut to this many bytes
  std::vector<std::string> notices;  // below the area's row
  std::size_t headers;              // GENERAL.HDR records converted
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.name; }

class BrdCutShort : public ::testing::TestWithParam<Cut> {};

TEST_P(BrdCutShort, IsSaidEverywhereWithAnyNumberOfWorkers) {
  const Cut& c = GetParam();
  wmtest::TempDir dir;
  auto cut = [&](const std::string& root) {
    ASSERT_EQ(::truncate((root + "/wendmoor/msgs/GENERAL.BRD").c_str(), off_t(c.size)), 0);
  };
  std::string rows;
  for (const std::string& n : c.notices) rows += n + "\n";
  std::vector<RunOf> runs;
  for (int jobs : {1, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    // Runs in directories of names as long as each other.
    const std::string root = dir / ("jobs" + std::to_string(jobs));
    RunOf r = Convert(root, cut, {"--jobs", std::to_string(jobs)});
    EXPECT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ExpectInOrder(r.out, {"\nGeneral Chat Done.\n" + rows + "\nSysop Announcements Done.\n"},
                  "transcript", true);
    const std::string host = root + "/wendmoor/msgs/GENERAL.BRD";
    std::vector<std::string> errLines, summary;
    for (const std::string& n : c.notices) {
      errLines.push_back(n + " (" + host + ")\n");
      summary.push_back("  Message bases: " + n + " (" + host + ")\n");
    }
    ExpectInOrder(r.result.err, errLines, "standard error");
    ExpectInOrder(r.log, {"\nGeneral Chat Done.\n" + rows + "\nSysop Announcements Done.\n"},
                  "log's rows");
    ExpectInOrder(r.log, summary, "log's summary");

    // What is converted is what the file holds: the messages before the
    // cut as a clean run converts them, every other file as it does.
    const Snapshot& clean = Ref().after;
    for (const auto& [path, bytes] : clean) {
      if (path.find("/GENERAL.") != std::string::npos) continue;
      EXPECT_TRUE(r.tree.count(path) && r.tree.at(path) == bytes) << path << " differs";
    }
    const Bytes& hdr = r.tree.at("corvanta/msgs/GENERAL.HDR");
    const Bytes& cleanHdr = clean.at("corvanta/msgs/GENERAL.HDR");
    ASSERT_EQ(hdr.size(), c.headers * 326);
    if (c.headers > 0) {
      const std::size_t whole = (c.headers - 1) * 326;
      EXPECT_EQ(wmtest::Slice(hdr, 0, whole), wmtest::Slice(cleanHdr, 0, whole));
      // The last one, but for the size of the text it got.
      Bytes last = wmtest::Slice(hdr, whole, 326), cleanLast = wmtest::Slice(cleanHdr, whole, 326);
      EXPECT_LT(wmtest::U16(last, 248), wmtest::U16(cleanLast, 248));
      last[248] = cleanLast[248];
      last[249] = cleanLast[249];
      EXPECT_EQ(last, cleanLast);
      const std::size_t before = wmtest::U32(last, 244) - 1;
      const Bytes& dat = r.tree.at("corvanta/msgs/GENERAL.DAT");
      EXPECT_EQ(wmtest::Slice(dat, 0, before), wmtest::Slice(clean.at("corvanta/msgs/GENERAL.DAT"), 0, before));
    } else {
      EXPECT_TRUE(r.tree.at("corvanta/msgs/GENERAL.DAT").empty());
    }
    runs.push_back(std::move(r));
  }
  // One worker or four: the same screen and the same trees.
  EXPECT_EQ(Comparable(runs[0].out), Comparable(runs[1].out));
  EXPECT_TRUE(runs[0].tree == runs[1].tree);

  // The rehearsal lists each as a finding and changes nothing.
  const std::string root = dir / "check";
  RunOf check = Convert(root, cut, {"--check"});
  EXPECT_EQ(check.result.exitCode, 0) << check.result.out;
  std::vector<std::string> findings;
  for (const std::string& n : c.notices) findings.push_back("\n    " + n + "\n");
  ExpectInOrder(check.out, findings, "rehearsal's report", true);
  wmtest::TempDir fresh;
  wmtest::CopyTree(Ref().pristine, fresh / "t");
  cut(fresh / "t");
  EXPECT_TRUE(check.tree == WithoutLog(wmtest::TakeSnapshot(fresh / "t")));
}

INSTANTIATE_TEST_SUITE_P(
    Sample, BrdCutShort,
    ::testing::Values(
        // Three messages whole, the fourth cut inside its text: the walk
        // ends there, and the ten after it are gone.
        Cut{"InsideAText", 3000,
            {"GENERAL.BRD ends inside the text of message 4.",
             "GENERAL.BRD holds 4 messages, its index 14."},
            4},
        Cut{"ToNothing", 0, {"GENERAL.BRD holds 0 messages, its index 14."}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- areas whose own directories are not there ----------------------------

TEST(MissingAreaDirectories, AreSaidEverywhereWithAnyNumberOfWorkers) {
  wmtest::TempDir dir;
  // Utilities keeps its listing in the data directory, Graphics and Fonts
  // in its own; Modem Help Files is a text-file area.
  auto remove = [](const std::string& root) {
    for (const char* d : {"wendmoor/files/utils", "wendmoor/files/gfx", "wendmoor/text/modems"})
      wmtest::RemoveTree(root + "/" + d);
  };
  const std::string utils =
      "File area 1 (Utilities): its directory wendmoor\\files\\utils\\ is not there "
      "(<run>/wendmoor/files/utils/).";
  const std::string gfx =
      "File area 4 (Graphics and Fonts): its directory wendmoor\\files\\gfx\\ is not there "
      "(<run>/wendmoor/files/gfx/).";
  const std::string gfxSkipped = "wendmoor\\files\\gfx\\GFX.DIR not found, area skipped.";
  const std::string modems =
      "Text-file area 2 (Modem Help Files): its directory wendmoor\\text\\modems\\ is not there "
      "(<run>/wendmoor/text/modems/).";
  std::vector<RunOf> runs;
  for (int jobs : {1, 4}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const std::string root = dir / ("jobs" + std::to_string(jobs));
    RunOf r = Convert(root, remove, {"--jobs", std::to_string(jobs)});
    EXPECT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ExpectInOrder(r.out,
                  {"\nConverting ... UTILS.DIR\n" + utils + "\nConverting ... GFX.DIR\n" + gfx + "\n" +
                       gfxSkipped + "\nConverting ... Done.\n",
                   "\nPerforming miscellaneous conversions...\n" + modems + "\nDone.\n"},
                  "transcript", true);
    auto here = [&](const std::string& line) { return Replaced(line, "<run>", root); };
    ExpectInOrder(r.result.err,
                  {here(utils) + "\n", here(gfx) + "\n",
                   gfxSkipped + " (" + root + "/wendmoor/files/gfx/GFX.DIR)\n", here(modems) + "\n"},
                  "standard error");
    ExpectInOrder(r.log,
                  {"  File listings (*.DIR): " + here(utils) + "\n",
                   "  File listings (*.DIR): " + here(gfx) + "\n",
                   "  GFILES.DAT to TBASES.DAT: " + here(modems) + "\n"},
                  "log's summary");
    // The listing kept in the data directory is converted all the same.
    EXPECT_EQ(r.tree.at("corvanta/data/UTILS.DIR"), Ref().after.at("corvanta/data/UTILS.DIR"));
    EXPECT_EQ(r.tree.at("corvanta/data/TBASES.DAT"), Ref().after.at("corvanta/data/TBASES.DAT"));
    runs.push_back(std::move(r));
  }
  EXPECT_EQ(Comparable(runs[0].out), Comparable(runs[1].out));
  EXPECT_TRUE(runs[0].tree == runs[1].tree);

  RunOf check = Convert(dir / "check", remove, {"--check"});
  EXPECT_EQ(check.result.exitCode, 0) << check.result.out;
  ExpectInOrder(check.out, {"\n    " + utils + "\n", "\n    " + gfx + "\n", "\n    " + modems + "\n"},
                "rehearsal's report", true);
}

}  // namespace
