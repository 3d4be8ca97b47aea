// STATUS.DAT into the installer's CORVANTA.DAT, with NODE1.DAT on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/config/main_config.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/step_env.h"

namespace {

using wmtest::Text;

using wmtest::Bytes;

// Record sizes in bytes; the offsets below are zero-based positions within one record.
constexpr std::size_t kSrc = 5666, kTgt = 6387;

// Copies n bytes unchanged from one offset of the source record to another in the target.
struct RawRow { std::size_t to, from, n; };
// A string with its length in the first byte, so a row spans cap + 1 target bytes: the one at 369
// with cap 40 ends at 409, and the next starts at 410.
struct StrRow { std::size_t to, from, cap; };

// The rows of the CORVANTA.DAT mapping, written out from the record layouts.
const RawRow kRawRows[] = {
    {454, 687, 8}, {462, 760, 8}, {478, 695, 1}, {479, 768, 1}, {480, 769, 1},
    {994, 1283, 1}, {996, 1285, 1}, {997, 1286, 1}, {1002, 1291, 1}, {1003, 1293, 1},
    {1004, 1294, 1}, {1005, 1295, 2}, {1007, 1297, 2}, {1009, 1299, 1}, {1010, 770, 1},
    {1011, 1300, 1}, {1012, 1323, 3}, {1015, 1327, 6}, {1021, 1334, 6}, {1027, 1340, 2},
    {1029, 1344, 2}, {1031, 1346, 2}, {1033, 1349, 3}, {2257, 2707, 5}, {2262, 2712, 1},
    {2263, 2713, 1}, {2264, 2725, 2}, {2266, 2727, 2}, {2268, 2761, 1}, {2269, 2762, 1},
    {2270, 2763, 4}, {2274, 2767, 3}, {2277, 2770, 2}, {2280, 2772, 1}, {2281, 2773, 1},
    {2282, 2774, 4}, {2286, 2778, 3}, {2307, 2840, 2560}, {5900, 5409, 1}, {5901, 5410, 1},
    {5902, 5411, 4}, {5906, 5415, 2}, {5919, 5428, 8}, {5927, 5436, 10}, {5939, 5448, 6},
    {5945, 5454, 4}, {5949, 5458, 4},
};

std::vector<StrRow> StrRows() {
  std::vector<StrRow> rows = {{369, 560, 40}, {410, 641, 12}, {423, 654, 30}, {481, 697, 20},
                              {502, 718, 20}, {544, 739, 20}, {565, 772, 8},  {910, 1141, 20},
                              {931, 1162, 20}, {2134, 2464, 40}, {2175, 2545, 40},
                              {2216, 2626, 40}, {2289, 2781, 8}, {5891, 5400, 8},
                              {5908, 5417, 8}, {2298, 2816, 8}};
  // Fifteen strings of 20 characters, 21 bytes apart with the length byte. The last starts at 574
  // + 21 * 14 = 868 and ends at 888, just before a range that keeps the installer's bytes.
  for (std::size_t j = 0; j < 15; ++j) rows.push_back({574 + 21 * j, 805 + 21 * j, 20});
  return rows;
}

// Raw rows and string rows of the eight 137-byte entries.
void AddEntryRows(std::vector<RawRow>& raw, std::vector<StrRow>& str) {
  // k starts at 1, so the bases lie one entry before the first: that one is at 901 + 137 = 1038 in
  // the target and 1231 + 137 = 1368 in the source. Within an entry come one raw byte, a
  // 3-character string, five 25-character strings 26 bytes apart, and two raw bytes at 135, which
  // fills all 137.
  for (std::size_t k = 1; k <= 8; ++k) {
    std::size_t t = 901 + 137 * k, s = 1231 + 137 * k;
    raw.push_back({t, s, 1});
    raw.push_back({t + 135, s + 135, 2});
    str.push_back({t + 1, s + 1, 3});
    for (std::size_t f : {5, 31, 57, 83, 109}) str.push_back({t + f, s + f, 25});
  }
}

// What CORVANTA.DAT must hold: the old record with the rows applied.
Bytes Expected(const Bytes& src, const Bytes& old) {
  // Starting from the old record means that whatever no row or constant sets must come out
  // unchanged. The old data has to be at least one record long.
  Bytes t(old.begin(), old.begin() + kTgt);
  std::vector<RawRow> raw(std::begin(kRawRows), std::end(kRawRows));
  std::vector<StrRow> str = StrRows();
  AddEntryRows(raw, str);
  for (const RawRow& r : raw) std::copy_n(src.begin() + r.from, r.n, t.begin() + r.to);
  for (const StrRow& r : str) {
    // The stored length is cut to the target's capacity, and just that many characters are
    // written. With a source length of 17 and cap 12, the result has length 12; with a shorter
    // text, the old bytes behind it stay.
    std::size_t len = std::min<std::size_t>(src[r.from], r.cap);
    t[r.to] = std::uint8_t(len);
    std::copy_n(src.begin() + r.from + 1, len, t.begin() + r.to + 1);
  }
  // From here on come values that don't depend on the source: the step must write them whatever
  // STATUS.DAT holds.
  wmtest::SetU32(t, 470, 1200);
  wmtest::SetU32(t, 474, 1200);
  // Only this byte is cleared; 524 to 543 behind it keep the installer's bytes.
  t[523] = 0;
  t[952] = 3;
  std::copy_n("s50", 3, t.begin() + 953);
  t[973] = 4;
  std::copy_n("s200", 4, t.begin() + 974);
  t[995] = 5;
  t[998] = 25;
  t[999] = 50;
  t[1000] = 200;
  t[1001] = 200;
  wmtest::SetU16(t, 1036, 0);
  wmtest::SetU16(t, 5937, 0);
  // Two tables of 256 16-bit numbers, the first holding k and the second 10 * k, so the last
  // entries are 255 and 2550. They fill 4867 to 5890, right up to the string at 5891.
  for (std::uint16_t k = 0; k < 256; ++k) {
    wmtest::SetU16(t, 4867 + 2 * k, k);
    wmtest::SetU16(t, 5379 + 2 * k, std::uint16_t(10 * k));
  }
  return t;
}

// Gives each test a complete set of inputs that converts without a message. Tests change src_ or
// old_ and must put the file again, as the environment was filled from the earlier bytes.
class MainConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = wmtest::Pattern(kSrc, 1);
    // Every source string gets a text, alternately longer and shorter than
    // its target; every old target string is full, so what lies behind a
    // shorter new text shows.
    std::vector<RawRow> raw;
    std::vector<StrRow> str = StrRows();
    AddEntryRows(raw, str);
    old_ = wmtest::Pattern(kTgt, 2);
    int i = 0;
    for (const StrRow& r : str) {
      // Cap 40 gives 20 characters, the next row's cap 12 gives 17. A long text runs over the
      // bytes after its field, here over the length at 654, which the next round of the loop sets
      // anew. Expected reads the same src_, so overwritten raw bytes do no harm.
      std::size_t n = (i++ % 2) ? r.cap + 5 : r.cap / 2;
      src_[r.from] = std::uint8_t(n);
      std::string text = Text(n, 'A');
      std::copy(text.begin(), text.end(), src_.begin() + r.from + 1);
      wmtest::SetStr(old_, r.to, Text(r.cap, 'a'));
    }
    // Expected copies this byte as it is, which holds only from 2 upwards; 0 and 1 become 255 and
    // have their own test.
    src_[2712] = 7;
    // These come after the pattern and the loop, and no row touches them, so both strings must
    // still be in the converted record.
    wmtest::SetStr(old_, 0, "tgt\\data\\");
    wmtest::SetStr(old_, 164, "tgt\\msgs\\");
    env_.Put("src/status.dat", src_);
    env_.Put("tgt/CORVANTA.DAT", old_);
    // Without this file the step stops before it converts anything.
    env_.Put("src/data/MODEM.DAT", Bytes(229, 0x11));
  }

  wmtest::StepEnv env_;
  Bytes src_, old_;
};

TEST_F(MainConfigTest, EveryFieldIsCarriedAndTheRestKeepsTheInstallersBytes) {
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  Bytes got = env_.Get("tgt/CORVANTA.DAT");
  Bytes want = Expected(src_, old_);
  ASSERT_EQ(got.size(), kTgt);
  // Here -1 means that no byte differs, while from RunStep it means that the step ran to its end.
  EXPECT_EQ(wmtest::FirstDifference(got, want), -1);
  // The ranges no row sets are the installer's, byte for byte.
  for (auto [from, to] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, 368}, {524, 543}, {889, 909}, {2279, 2279}, {5917, 5918}, {5953, 6386}})
    EXPECT_EQ(wmtest::Slice(got, from, to - from + 1), wmtest::Slice(old_, from, to - from + 1))
        << from;
  EXPECT_EQ(wmtest::ScreenRow(1), "");
  EXPECT_TRUE(env_.Has("tgt/data/NODE1.DAT"));
}

TEST_F(MainConfigTest, LongStringsAreCutAndShortOnesLeaveTheOldTail) {
  wmtest::SetStr(src_, 560, Text(60, 'A'));
  wmtest::SetStr(src_, 772, Text(12, 'A'));
  wmtest::SetStr(src_, 697, "abc");
  wmtest::SetStr(old_, 481, "0123456789");
  env_.Put("src/status.dat", src_);
  env_.Put("tgt/CORVANTA.DAT", old_);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  Bytes got = env_.Get("tgt/CORVANTA.DAT");
  EXPECT_EQ(wmtest::GetStr(got, 369), Text(40, 'A'));
  EXPECT_EQ(wmtest::GetStr(got, 565), Text(8, 'A'));
  EXPECT_EQ(wmtest::GetStr(got, 481), "abc");
  // The length byte is at 481 and the text starts at 482. "abc" covers 482 to 484, so the old
  // "3456789" still stands at 485 to 491.
  EXPECT_EQ(std::string(got.begin() + 485, got.begin() + 492), "3456789");
}

// Both 0 and 1 turn into 255, but only 1 brings the message; larger values pass unchanged.
TEST_F(MainConfigTest, SysopFileDirectoryRule) {
  struct Case { std::uint8_t in, out; bool message; } cases[] = {
      {0, 255, false}, {1, 255, true}, {2, 2, false}, {7, 7, false}, {255, 255, false}};
  for (const Case& c : cases) {
    // Clears the row, or the message of case 1 would still stand there for case 2.
    wm::ResetConsole();
    src_[2712] = c.in;
    env_.Put("src/status.dat", src_);
    env_.Put("tgt/CORVANTA.DAT", old_);
    ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
    EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT")[2262], c.out) << int(c.in);
    EXPECT_EQ(wmtest::ScreenRow(1),
              c.message ? "Sysop file directory cannot be your first directory!" : "")
        << int(c.in);
  }
}

// With the usual src/data, the parent of the data directory and the named directory are the same,
// so only a deeper data directory can tell the two apart.
TEST_F(MainConfigTest, StatusDatComesFromTheDirectoryTheOperatorNamed) {
  // The data directory two levels down has a STATUS.DAT of its own above it,
  // which must not be the one read.
  wmtest::MakeDirs(env_.Host("src/sys/data"));
  env_.Put("src/sys/data/MODEM.DAT", Bytes(229, 0x11));
  Bytes other = src_;
  wmtest::SetStr(other, 560, "the wrong installation");
  env_.Put("src/sys/status.dat", other);
  wmtest::SetStr(src_, 560, "the right installation");
  env_.Put("src/status.dat", src_);
  env_.dirs.sourceData = "src\\sys\\data\\";
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  EXPECT_EQ(wmtest::GetStr(env_.Get("tgt/CORVANTA.DAT"), 369), "the right installation");
}

// The file shrinks from 12774 bytes to 6387, so the old length must not survive the rewrite.
TEST_F(MainConfigTest, CorvantaDatOfSeveralRecordsBecomesOne) {
  Bytes two = old_;
  two.insert(two.end(), old_.begin(), old_.end());
  env_.Put("tgt/CORVANTA.DAT", two);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT").size(), kTgt);
}

TEST_F(MainConfigTest, MissingModemDatStopsBeforeAnyOtherFile) {
  std::remove(env_.Host("src/data/MODEM.DAT").c_str());
  std::remove(env_.Host("src/status.dat").c_str());  // not read: no runtime error
  EXPECT_EQ(wmtest::RunStep(wm::ConvertMainConfig), wm::kExitStopped);
  EXPECT_EQ(wmtest::ScreenRow(1), "Error finding MODEM.DAT");
  EXPECT_EQ(wm::con::WhereY(), 2);
  EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), old_);
  EXPECT_FALSE(env_.Has("tgt/data/NODE1.DAT"));
}

TEST_F(MainConfigTest, MissingStatusOrShortCorvantaIsARuntimeError) {
  std::remove(env_.Host("src/status.dat").c_str());
  EXPECT_EQ(wmtest::RunStep(wm::ConvertMainConfig), wm::rte::kFileNotFound);
  EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), old_);

  // The source is put back so that the short target alone causes the second error.
  env_.Put("src/status.dat", src_);
  Bytes shortOld(old_.begin(), old_.begin() + 100);
  env_.Put("tgt/CORVANTA.DAT", shortOld);
  EXPECT_EQ(wmtest::RunStep(wm::ConvertMainConfig), wm::rte::kShortRead);
  EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), shortOld);
}

TEST_F(MainConfigTest, ReplacementKeepsSpellingAndPermissionBits) {
  // The default spelling has to go first, or the directory would hold two files whose names differ
  // only in case.
  std::remove(env_.Host("tgt/CORVANTA.DAT").c_str());
  env_.Put("tgt/Corvanta.Dat", old_);
  ASSERT_EQ(::chmod(env_.Host("tgt/Corvanta.Dat").c_str(), 0640), 0);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  // The full listing also shows that no second file in capitals was created beside the old one.
  EXPECT_EQ(wmtest::ListDir(env_.Host("tgt")),
            (std::vector<std::string>{"Corvanta.Dat", "data", "msgs"}));
  struct stat st;
  ASSERT_EQ(::stat(env_.Host("tgt/Corvanta.Dat").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(env_.Get("tgt/Corvanta.Dat"), Expected(src_, old_));
}

// A failure at any file operation of the step leaves the installer's file
// as it was, and no temporary file behind.
TEST_F(MainConfigTest, AFailureAnywhereLeavesCorvantaDatIntact) {
  wm::fs::ResetOperationCount();
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  // The clean run tells how many operations there are to fail; the loop then breaks each of them
  // in turn, once with each kind of fault.
  const std::uint64_t operations = wm::fs::OperationCount();
  const Bytes converted = env_.Get("tgt/CORVANTA.DAT");
  ASSERT_GT(operations, 8u);
  int failures = 0;
  for (std::uint64_t nth = 1; nth <= operations; ++nth) {
    for (auto kind : {wm::fs::FaultKind::DiskFull, wm::fs::FaultKind::ShortRead}) {
      wm::ResetConsole();
      env_.Put("tgt/CORVANTA.DAT", old_);
      // The count restarts right before the step, so nth is counted from the step's own first
      // operation.
      wm::fs::ResetOperationCount();
      wm::fs::InjectFault(nth, kind);
      int code = wmtest::RunStep(wm::ConvertMainConfig);
      // Operations are numbered from 1, so 0 disarms a fault that was not reached.
      wm::fs::InjectFault(0, kind);
      // A run may get through in spite of the fault, but then the file must be the complete new
      // record, never a mixture.
      if (code == -1) {
        EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), converted) << nth;
      } else {
        ++failures;
        EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), old_) << "operation " << nth << " code " << code;
      }
      EXPECT_EQ(wmtest::ListDir(env_.Host("tgt")),
                (std::vector<std::string>{"CORVANTA.DAT", "data", "msgs"}))
          << nth;
    }
  }
  // Keeps the test from passing when no injected fault had an effect.
  EXPECT_GT(failures, 0);
}

TEST_F(MainConfigTest, AFullDiskAtTheRewriteIsRuntimeError101) {
  // The last operations of the step are the replacement's: a full disk
  // there is reported with the disk-full number.
  wm::fs::ResetOperationCount();
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  const std::uint64_t operations = wm::fs::OperationCount();
  // The counting run has already converted the file; the old record must be back for the last
  // comparison to mean anything.
  env_.Put("tgt/CORVANTA.DAT", old_);
  wm::fs::ResetOperationCount();
  wm::fs::InjectFault(operations - 1, wm::fs::FaultKind::DiskFull);
  EXPECT_EQ(wmtest::RunStep(wm::ConvertMainConfig), wm::rte::kDiskFull);
  EXPECT_EQ(env_.Get("tgt/CORVANTA.DAT"), old_);
  EXPECT_NE(wmtest::ScreenRow(1).find("Runtime error 101"), std::string::npos);
}

}  // namespace
