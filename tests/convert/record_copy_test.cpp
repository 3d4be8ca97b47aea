/*
 * Exercises a copy that moves a file over in fixed-size records, using 10-byte records in a
 * temporary tree with directories a and b. Each test writes a source by host path, runs the copy
 * through a helper that turns its ending into a number, and compares the target byte for byte. The
 * cases run from whole, partial and empty input to a source that won't open, a file copied onto
 * itself and a target that can't be created.
 */
#include "convert/record_copy.h"

#include <gtest/gtest.h>

#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "support/fixture.h"

namespace {

using wmtest::Bytes;

Bytes Pattern(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 7 + 1);
  return b;
}

class RecordCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::dos::ClearDriveMap();
    wm::dos::SetCurrentDirectory(root_.path());
    wm::dos::ForgetCache();
    wmtest::MakeDirs(root_ / "a");
    wmtest::MakeDirs(root_ / "b");
  }
  void TearDown() override { wm::dos::ForgetCache(); }

  // Returns -1 when the copy comes back normally, otherwise the code of the ProgramExit it raised.
  // The cache is dropped first because the tests create files by host path between copies.
  int Copy(const std::string& source, const std::string& target, std::size_t size) {
    wm::dos::ForgetCache();
    try {
      wm::ReportingFailures([&] { wm::CopyRecordFile(source, target, size); });
      return -1;
    } catch (const wm::ProgramExit& e) {
      return e.code;
    }
  }

  wmtest::TempDir root_;
};

TEST_F(RecordCopyTest, WholeRecordsAreCopiedAndAnExistingTargetTruncated) {
  wmtest::WriteFile(root_ / "a/SRC.DAT", Pattern(3 * 10, 1));
  wmtest::WriteFile(root_ / "b/DST.DAT", Pattern(100, 2));
  EXPECT_EQ(Copy("a\\src.dat", "b\\DST.DAT", 10), -1);
  EXPECT_EQ(wmtest::ReadFile(root_ / "b/DST.DAT"), Pattern(30, 1));
}

// 23 bytes make two whole records and 3 bytes of a third, so the target is 30 bytes with seven
// zeros at its end.
TEST_F(RecordCopyTest, TrailingPartialRecordBecomesARecordWithAZeroTail) {
  Bytes src = Pattern(2 * 10 + 3, 5);
  wmtest::WriteFile(root_ / "a/SRC.DAT", src);
  EXPECT_EQ(Copy("a\\SRC.DAT", "b\\DST.DAT", 10), -1);
  Bytes expected = src;
  expected.resize(30, 0);
  EXPECT_EQ(wmtest::ReadFile(root_ / "b/DST.DAT"), expected);
}

TEST_F(RecordCopyTest, EmptySourceGivesEmptyTarget) {
  wmtest::WriteFile(root_ / "a/SRC.DAT", {});
  EXPECT_EQ(Copy("a\\SRC.DAT", "b\\DST.DAT", 10), -1);
  ASSERT_TRUE(wmtest::Exists(root_ / "b/DST.DAT"));
  EXPECT_TRUE(wmtest::ReadFile(root_ / "b/DST.DAT").empty());
}

TEST_F(RecordCopyTest, SourceThatCannotBeOpenedIsPassedOverInSilence) {
  wmtest::WriteFile(root_ / "b/DST.DAT", Pattern(7, 3));
  wmtest::MakeDirs(root_ / "a/DIR.DAT");
  // A missing file, a missing directory and a directory in the file's place. NEW.DAT staying
  // absent shows the target isn't created before the source has opened.
  for (const char* source : {"a\\SRC.DAT", "gone\\SRC.DAT", "a\\DIR.DAT"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(Copy(source, "b\\DST.DAT", 10), -1);
    EXPECT_EQ(wmtest::ReadFile(root_ / "b/DST.DAT"), Pattern(7, 3));
    EXPECT_EQ(Copy(source, "b\\NEW.DAT", 10), -1);
    EXPECT_FALSE(wmtest::Exists(root_ / "b/NEW.DAT"));
  }
}

TEST_F(RecordCopyTest, FileThatIsItsOwnTargetIsLeftUntouched) {
  // 25 bytes is not a multiple of 10, so a copy onto itself would show as growth to 30.
  wmtest::WriteFile(root_ / "a/SRC.DAT", Pattern(25, 4));
  EXPECT_EQ(Copy("a\\SRC.DAT", "A\\src.dat", 10), -1);
  EXPECT_EQ(wmtest::ReadFile(root_ / "a/SRC.DAT"), Pattern(25, 4));
}

TEST_F(RecordCopyTest, FailureAfterTheSourceOpenedIsARuntimeError) {
  wmtest::WriteFile(root_ / "a/SRC.DAT", Pattern(20, 1));
  EXPECT_EQ(Copy("a\\SRC.DAT", "nowhere\\DST.DAT", 10), wm::rte::kPathNotFound);
}

}  // namespace
