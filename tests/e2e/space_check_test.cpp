// The rehearsal's check of space against a real small file system: the
// sample's Corvanta installation on a tmpfs of a few pages (in a private
// mount), rehearsed and then converted. Where the conversion finds the disk
// full, the rehearsal has said it would stop at that file; where the
// conversion completes, the rehearsal has said it would.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/byte_sizes.h"
#include "support/binary.h"
#include "support/tree.h"
#include "support/fixture.h"

namespace {

using wmtest::ProcessResult;

const std::string kKeys = "Ycorvanta\nwendmoor\nY";

using wmtest::Unwrapped;

// The converter run with `corvanta` on a tmpfs of `options` (size=,
// nr_inodes=) that holds the installer's files.
ProcessResult OnSmallFileSystem(const std::string& root, const std::string& options,
                                const std::string& arguments) {
  const std::string script =
      "cp -a corvanta .stage && mount -t tmpfs -o " + options +
      " tmpfs corvanta && cp -a .stage/. corvanta && rm -rf .stage && exec \"$0\" " + arguments;
  return wmtest::RunConverter(root, kKeys, {"unshare", "-m", "sh", "-c", script});
}

// The file a run's report names where the disk was full (the DOS path as
// the program built it; a replacement's new version is named by the file
// it replaces), or empty.
std::string FullAt(const std::string& out) {
  // (A long row breaks at a blank.)
  static const std::regex line(
      "\nRuntime error 101 at [a-z]+ ([^ \n]+)(\\s\\(its\\snew\\sversion\\))?:"
      "\\sNo\\sspace\\sleft\\son\\sdevice\n");
  std::smatch m;
  const std::string text = Unwrapped(out);
  return std::regex_search(text, m, line) ? m[1].str() : std::string();
}

// The file the rehearsal's first stop names as one that would not fit, or
// empty.
std::string WouldNotFit(const std::string& report) {
  static const std::regex line("\nFirst stop: ([^ \n]+)\\swould\\snot\\sfit:\\s");
  std::smatch m;
  return std::regex_search(report, m, line) ? m[1].str() : std::string();
}

// A page at a time, from a file system far too small for the sample's
// target (it takes 53 pages of 4 KiB at most, the log's among them) to one
// with room to spare; then the files it may hold (the sample makes 30, the
// installer's files and directories take 4). At every size the conversion
// and its rehearsal agree: both complete, or the conversion finds the disk
// full at the file where the rehearsal stops.
TEST(SpaceCheck, TheVerdictOnASmallFileSystemIsWhatTheConversionMeets) {
  if (!wmtest::CanUsePrivateMounts())
    GTEST_SKIP() << "a small file system is mounted for this test in a private mount, which needs "
                    "root with CAP_SYS_ADMIN";
  std::vector<std::string> sizes;
  for (int pages = 36; pages <= 64; ++pages) sizes.push_back("size=" + std::to_string(pages * 4) + "k");
  for (int files = 10; files <= 36; files += 2)
    sizes.push_back("size=1m,nr_inodes=" + std::to_string(files));
  wmtest::TempDir dir;
  const std::string pristine = dir / "pristine";
  wmtest::WriteSample(pristine);
  const std::string root = dir / "run";
  int full = 0, complete = 0;
  for (const std::string& size : sizes) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(size + ", --jobs " + jobs);
      wmtest::CopyTree(pristine, root);
      const ProcessResult check = OnSmallFileSystem(root, size, std::string("--check --jobs ") + jobs);
      const ProcessResult run = OnSmallFileSystem(root, size, std::string("--jobs ") + jobs);
      wmtest::RemoveTree(root);
      const std::string report = Unwrapped(check.out);
      ASSERT_EQ(check.signal, 0) << check.err;
      ASSERT_EQ(run.signal, 0) << run.err;
      ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 101) << run.out << run.err;
      if (run.exitCode == 0) {
        ++complete;
        EXPECT_EQ(check.exitCode, 0) << report;
        EXPECT_NE(report.find("\nVerdict: the conversion would complete"), std::string::npos) << report;
        EXPECT_EQ(check.err.find("would not fit:"), std::string::npos) << check.err;
        continue;
      }
      ++full;
      const std::string at = FullAt(run.out);
      ASSERT_FALSE(at.empty()) << run.out;
      EXPECT_EQ(check.exitCode, 1) << report;
      // With one worker the files are written in the order the rehearsal
      // counts them, so the file that does not fit is the one it names.
      // Workers write several units' files side by side: which of them
      // meets the full disk first is up to the scheduler, so there the
      // rehearsal can only say that the conversion stops, and it does.
      const std::string named = WouldNotFit(report);
      if (std::string(jobs) == "1") {
        EXPECT_EQ(named, at) << report;
      }
      EXPECT_NE(report.find("\nVerdict: the conversion would stop"), std::string::npos) << report;
      // Said on the standard error as every stop is.
      ASSERT_FALSE(named.empty()) << report;
      EXPECT_NE(check.err.find(named + " would not fit: "), std::string::npos) << check.err;
    }
  }
  // Both ends were reached.
  EXPECT_GT(full, 0);
  EXPECT_GT(complete, 0);
}

// Where a file would not fit, the notice gives the need and the free space
// as a person reads them, each with its exact bytes: the two decide.
TEST(SpaceCheck, AFileThatWouldNotFitSaysBothSizesWithTheirBytes) {
  if (!wmtest::CanUsePrivateMounts())
    GTEST_SKIP() << "a small file system is mounted for this test in a private mount, which needs "
                    "root with CAP_SYS_ADMIN";
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  const ProcessResult check = OnSmallFileSystem(dir.path(), "size=144k", "--check");
  ASSERT_EQ(check.exitCode, 1) << check.out << check.err;
  const std::string size = R"(([0-9]+(?:\.[0-9])? [kMGTPE]B|[0-9]{1,3} bytes?))";
  const std::string exact = R"((?: \(([0-9]{1,3}(?: [0-9]{3})*) bytes?\))?)";
  const std::regex line(" would not fit: with it the conversion takes " + size + exact +
                        " on its file system, where " + size + exact + " are free\\.");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(check.err, m, line)) << check.err;
  auto Number = [](const std::string& readable, const std::ssub_match& digits) {
    if (!digits.matched) return std::stoll(readable);  // below 1000: exact already
    std::string d = digits.str();
    std::erase(d, ' ');
    return std::stoll(d);
  };
  const long long need = Number(m[1].str(), m[2]);
  const long long free = Number(m[3].str(), m[4]);
  EXPECT_TRUE(m[2].matched) << check.err;
  EXPECT_GT(need, free) << check.err;
  EXPECT_EQ(m[1].str(), wm::ReadableSize(need));
  EXPECT_EQ(m[3].str(), wm::ReadableSize(free));
}

}  // namespace
