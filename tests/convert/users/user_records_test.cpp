// USER.LST into USERS.DAT, with each user's macros from MACRO.LST.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fresh_notices.h"
#include "support/step_env.h"
#include "convert/tallies.h"
#include "convert/users/user_records.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/notices.h"

namespace {

using wmtest::Text;

using wmtest::Bytes;

constexpr std::size_t kSrcUser = 2089, kTgtUser = 2211, kMacro = 964;

struct StrRow { std::size_t to, from, toCap, fromCap; };
const StrRow kStrRows[] = {
    {0, 0, 36, 36},     {37, 37, 36, 36},   {74, 170, 20, 20},  {95, 147, 12, 12},
    {108, 160, 8, 8},   {117, 191, 8, 8},   {126, 200, 8, 8},   {135, 74, 30, 30},
    {166, 105, 30, 30}, {197, 136, 10, 10}, {208, 209, 35, 30}, {244, 240, 35, 40},
    {280, 281, 35, 40}, {316, 322, 35, 39}, {352, 397, 8, 8},   {361, 362, 8, 8},
};
struct RawRow { std::size_t to, from, n; };
const RawRow kRawRows[] = {
    {370, 410, 3},   {373, 406, 2},   {375, 413, 4},   {379, 2065, 20}, {404, 169, 1},
    {405, 2055, 4},  {409, 2012, 4},  {413, 2016, 4},  {417, 2061, 2},  {419, 424, 2},
    {421, 2020, 2},  {423, 2008, 2},  {425, 2010, 2},  {427, 2059, 2},  {429, 418, 2},
    {431, 420, 2},   {435, 2085, 2},  {437, 2087, 2},  {444, 391, 1},   {445, 392, 1},
    {446, 2063, 1},  {447, 2064, 1},  {448, 2022, 1},  {449, 417, 1},   {450, 2007, 1},
    {451, 408, 1},   {452, 409, 1},   {1517, 371, 20},
};

// 1992-06-15 13:45:30, which is 708615930 seconds after 1970.
const Bytes kPackedDate = {0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00};
constexpr std::uint32_t kUnixDate = 708615930;

// What USERS.DAT must hold for a user whose macros are `macros` (or none).
Bytes ExpectedUser(const Bytes& s, const Bytes* macros) {
  Bytes t(kTgtUser, 0);
  for (const StrRow& r : kStrRows) {
    std::size_t len = std::min<std::size_t>({s[r.from], r.fromCap, r.toCap});
    t[r.to] = std::uint8_t(len);
    std::copy_n(s.begin() + r.from + 1, len, t.begin() + r.to + 1);
  }
  for (const RawRow& r : kRawRows) std::copy_n(s.begin() + r.from, r.n, t.begin() + r.to);
  t[373] |= 0x80;
  t[443] = 1;
  for (std::size_t k = 0; k < 250; ++k) wmtest::SetU32(t, 453 + 4 * k, kUnixDate);
  for (std::size_t set : {1453, 1485}) {
    t[set] = 0xFE;
    std::fill_n(t.begin() + set + 1, 30, 0xFF);
    t[set + 31] = 0x07;
  }
  if (macros)
    for (std::size_t k = 0; k < 4; ++k) {
      std::size_t len = std::min<std::size_t>((*macros)[241 * k], 160);
      t[1542 + 161 * k] = std::uint8_t(len);
      std::copy_n(macros->begin() + 241 * k + 1, len, t.begin() + 1542 + 161 * k + 1);
    }
  return t;
}

Bytes User(unsigned seed, std::int32_t macroRecord) {
  Bytes u = wmtest::Pattern(kSrcUser, seed);
  int i = 0;
  for (const StrRow& r : kStrRows) {
    // Alternately past the target's capacity and well inside it.
    std::size_t n = (i++ % 2) ? r.fromCap : r.toCap / 3;
    wmtest::SetStr(u, r.from, Text(n, char('A' + seed % 20)));
  }
  wmtest::SetU32(u, 393, std::uint32_t(macroRecord));
  std::copy(kPackedDate.begin(), kPackedDate.end(), u.begin() + 584);
  return u;
}

Bytes MacroRecord(const std::vector<std::string>& texts) {
  Bytes m(kMacro, 0xCC);
  for (std::size_t k = 0; k < 4; ++k) wmtest::SetStr(m, 241 * k, texts[k]);
  return m;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class UserRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macro0_ = MacroRecord({"first", "record", "zero", "macros"});
    macro1_ = MacroRecord({Text(240, 'a'), "Hello, world!", "", Text(161, 'k')});
  }
  Bytes Record(std::size_t k) const {
    return wmtest::Slice(env_.Get("tgt/data/USERS.DAT"), k * kTgtUser, kTgtUser);
  }

  wmtest::StepEnv env_;
  Bytes macro0_, macro1_;
};

TEST_F(UserRecordsTest, EveryFieldOfEveryUserIsCarried) {
  std::vector<Bytes> users = {User(1, 0), User(2, 1), User(3, -5)};
  users[1][406] = 0x00;  // member 7 is added whatever the source holds
  users[2][406] = 0xFF;
  // Damaged length bytes, a few above each string's own capacity: the
  // string holds its capacity's worth, never the next field's bytes (at
  // 209 a length of 33 fits the target's 35 but not the source's 30).
  for (const StrRow& r : kStrRows) users[2][r.from] = std::uint8_t(r.fromCap + 3);
  env_.Put("src/data/user.lst", Join(users));
  env_.Put("src/data/MACRO.LST", Join({macro0_, macro1_}));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  ASSERT_EQ(env_.Get("tgt/data/USERS.DAT").size(), 3 * kTgtUser);
  EXPECT_EQ(wmtest::FirstDifference(Record(0), ExpectedUser(users[0], nullptr)), -1);
  EXPECT_EQ(wmtest::FirstDifference(Record(1), ExpectedUser(users[1], &macro1_)), -1);
  EXPECT_EQ(wmtest::FirstDifference(Record(2), ExpectedUser(users[2], nullptr)), -1);
  EXPECT_EQ(Record(1)[373], 0x80);
  EXPECT_EQ(Record(2)[373], 0xFF);
  EXPECT_EQ(Record(2)[208], 30);
  // A 40-character source string arrives as its first 35 characters.
  EXPECT_EQ(wmtest::GetStr(Record(1), 244), Text(35, 'C'));
  EXPECT_EQ(wmtest::GetStr(Record(1), 1542), Text(160, 'a'));
}

TEST_F(UserRecordsTest, MacroRecordNumbers) {
  struct Case {
    std::int32_t record;
    const char* expectFirst;  // nullptr: four empty texts
  } cases[] = {{0, nullptr}, {-1, nullptr}, {std::int32_t(0x80000000u), nullptr},
               {2, nullptr}, {1000, nullptr}, {1, "Hello, world!"}};
  for (const Case& c : cases) {
    env_.Put("src/data/user.lst", User(4, c.record));
    env_.Put("src/data/MACRO.LST", Join({macro0_, macro1_, Bytes(100, 0x44)}));
    ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
    Bytes got = Record(0);
    if (c.expectFirst) {
      EXPECT_EQ(wmtest::GetStr(got, 1542 + 161), c.expectFirst);
      EXPECT_EQ(wmtest::GetStr(got, 1542 + 2 * 161), "");
      EXPECT_EQ(wmtest::GetStr(got, 1542 + 3 * 161), Text(160, 'k'));
    } else {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(got[1542 + 161 * k], 0) << c.record;
    }
  }
}

TEST_F(UserRecordsTest, MissingMacroFileLeavesAnEmptyTargetOnlyWhenNeeded) {
  env_.Put("src/data/user.lst", Join({User(1, 0), User(2, -3)}));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  EXPECT_FALSE(env_.Has("tgt/data/macro.lst"));
  EXPECT_FALSE(env_.Has("tgt/data/MACRO.LST"));

  env_.Put("tgt/data/MACRO.LST", macro1_);  // truncated by the first user with macros
  env_.Put("src/data/user.lst", Join({User(1, 0), User(2, 1), User(3, 2)}));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  EXPECT_EQ(wmtest::ListDir(env_.Host("tgt/data")), (std::vector<std::string>{"MACRO.LST", "USERS.DAT"}));
  EXPECT_TRUE(env_.Get("tgt/data/MACRO.LST").empty());
  for (std::size_t u = 0; u < 3; ++u)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Record(u)[1542 + 161 * k], 0);
}

// A run that fails later in the same range has made the stand-in all the
// same, as it does at the first user with macros.
TEST_F(UserRecordsTest, TheStandInForAMissingMacroFileIsMadeBeforeALaterFailure) {
  Bytes file = Join({User(1, 0), User(2, 1), User(3, 0)});
  file.resize(file.size() + 10, 0x20);  // a part-record: runtime error 100
  env_.Put("src/data/user.lst", file);
  EXPECT_EQ(wmtest::RunStep(wm::ConvertUsers), wm::rte::kShortRead);
  EXPECT_TRUE(env_.Has("tgt/data/MACRO.LST"));
  EXPECT_TRUE(env_.Get("tgt/data/MACRO.LST").empty());
  EXPECT_EQ(env_.Get("tgt/data/USERS.DAT").size(), 3 * kTgtUser);
}

TEST_F(UserRecordsTest, ProgressLineCountsEveryUser) {
  std::vector<Bytes> users;
  for (unsigned i = 0; i < 12; ++i) users.push_back(User(i, 0));
  env_.Put("src/data/user.lst", Join(users));
  wm::con::Write("Converting the USER.LST file...");
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  EXPECT_EQ(wmtest::ScreenRow(1), "Converting the USER.LST file...");
  const std::string line = "Converting user number [12] of [12] Users ... ";
  EXPECT_EQ(wmtest::ScreenRow(2), line.substr(0, line.size() - 1));
  EXPECT_EQ(wm::con::WhereX(), int(line.size()) + 1);
  // Colours: labels and brackets light blue, numbers light cyan.
  const std::string colours =
      std::string(23, '9') + "9bb9" + "bbbb" + "9bb9" + std::string(6 + 5, 'b');
  for (std::size_t i = 0; i < line.size(); ++i)
    EXPECT_EQ(wmtest::ScreenAttr(int(i) + 1, 2) & 0x0F, colours[i] == '9' ? 9 : 11) << i;
  EXPECT_EQ(wm::con::ScreenModel().Attribute() & 0x0F, 10);
}

TEST_F(UserRecordsTest, EmptyUserFileGivesAnEmptyTarget) {
  env_.Put("src/data/user.lst", {});
  wm::con::SetColor(11);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  EXPECT_EQ(wmtest::ScreenRow(2), " ...");
  EXPECT_EQ(wmtest::ScreenAttr(2, 2) & 0x0F, 11);
  EXPECT_TRUE(env_.Get("tgt/data/USERS.DAT").empty());
}

TEST_F(UserRecordsTest, TrailingPartRecordEndsWithRuntimeError100) {
  Bytes file = Join({User(1, 0), User(2, 0)});
  file.resize(file.size() + 10, 0x20);
  env_.Put("src/data/user.lst", file);
  EXPECT_EQ(wmtest::RunStep(wm::ConvertUsers), wm::rte::kShortRead);
  EXPECT_EQ(wmtest::ScreenRow(3).rfind("Runtime error 100", 0), 0u) << wmtest::ScreenRow(3);
}

// The records written before the failing read stay in USERS.DAT. Disabled
// until the file layer writes out its buffer when a file is dropped on the
// way out of a runtime error.
TEST_F(UserRecordsTest, RecordsBeforeARuntimeErrorStayWritten) {
  Bytes file = Join({User(1, 0), User(2, 0)});
  file.resize(file.size() + 10, 0x20);
  env_.Put("src/data/user.lst", file);
  EXPECT_EQ(wmtest::RunStep(wm::ConvertUsers), wm::rte::kShortRead);
  EXPECT_EQ(env_.Get("tgt/data/USERS.DAT").size(), 2 * kTgtUser);
}

TEST_F(UserRecordsTest, UserCountDoesNotWrapAt16Bits) {
  // 65537 users: the count goes past 65535 and the total is shown whole.
  Bytes one = User(1, 0), file;
  file.reserve(65537 * kSrcUser);
  for (int i = 0; i < 65537; ++i) file.insert(file.end(), one.begin(), one.end());
  env_.Put("src/data/user.lst", file);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUsers), -1);
  EXPECT_EQ(wmtest::ScreenRow(2), "Converting user number [65537] of [65537] Users ...");
  EXPECT_EQ(env_.Get("tgt/data/USERS.DAT").size(), 65537 * kTgtUser);
}

// ---- a full disk among ranges worked on side by side ----------------------

// 3 000 users (ranges of 256 go to the workers), every third with macros
// and MACRO.LST missing: the first of them has the empty stand-in made.
// USERS.DAT fills at a byte: the range that meets it may have been redone
// after the ranges beside it restarted; the step leaves what one worker
// leaves.
struct UsersOutcome {
  int exit = -1;
  std::string screen;
  std::vector<std::string> notices;
  std::int64_t users = 0, macros = 0;
  Bytes converted;
  bool standIn = false;
};

class UserRecordsFillingUp : public UserRecordsTest, public ::testing::WithParamInterface<std::int64_t> {
 protected:
  UsersOutcome RunWith(int jobs, std::int64_t fullAt) {
    env_.Put("src/data/user.lst", users_);
    wmtest::RemoveTree(env_ / "tgt/data");
    wmtest::MakeDirs(env_ / "tgt/data");
    wm::ResetConsole();
    const wmtest::FreshNotices fresh;
    wm::note::BeginStep("Users");
    env_.UseWorkers(jobs);
    wm::fs::InjectFileFault("tgt\\data\\users.dat", wm::fs::FaultKind::DiskFull, fullAt);
    UsersOutcome o;
    o.exit = wmtest::RunStep(wm::ConvertUsers);
    wm::fs::InjectFileFault("", wm::fs::FaultKind::DiskFull);
    env_.UseWorkers(1);
    for (int row = 1; row <= 25; ++row) o.screen += wmtest::ScreenRow(row) + "\n";
    for (const wm::note::Notice& n : wm::note::All()) o.notices.push_back(wm::note::Line(n));
    o.users = wm::note::Steps().back().tallies[wm::tally::kUsers];
    o.macros = wm::note::Steps().back().tallies[wm::tally::kMacros];
    o.converted = env_.Get("tgt/data/USERS.DAT");
    o.standIn = env_.Has("tgt/data/MACRO.LST");
    return o;
  }

  static constexpr std::int64_t kUsers = 3000;
  const Bytes users_ = [] {
    Bytes all;
    for (std::int64_t u = 0; u < kUsers; ++u) {
      const Bytes one = User(unsigned(u % 7), u % 3 == 0 ? 1 : 0);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }();
};

TEST_P(UserRecordsFillingUp, EveryJobCountLeavesWhatOneWorkerLeaves) {
  const std::int64_t fullAt = GetParam();
  const UsersOutcome one = RunWith(1, fullAt);
  ASSERT_EQ(one.exit, wm::rte::kDiskFull) << one.screen;
  // Whole records up to the one the disk filled in, each converted.
  const std::int64_t whole = fullAt / std::int64_t(kTgtUser);
  ASSERT_EQ(one.converted.size(), std::size_t(whole) * kTgtUser);
  for (std::int64_t r : {std::int64_t(0), whole / 2, whole - 1}) {
    if (r < 0 || r >= whole) continue;
    const Bytes source = wmtest::Slice(users_, std::size_t(r) * kSrcUser, kSrcUser);
    EXPECT_EQ(wmtest::Slice(one.converted, std::size_t(r) * kTgtUser, kTgtUser), ExpectedUser(source, nullptr))
        << "record " << r;
  }
  EXPECT_NE(one.screen.find("Converting user number [" + std::to_string(whole + 1) + "] of [3000] Users"),
            std::string::npos)
      << one.screen;
  EXPECT_EQ(one.users, whole);
  EXPECT_TRUE(one.standIn);
  for (int jobs : {2, 4, 8}) {
    SCOPED_TRACE("--jobs " + std::to_string(jobs));
    const UsersOutcome many = RunWith(jobs, fullAt);
    EXPECT_EQ(many.exit, one.exit);
    EXPECT_EQ(many.screen, one.screen);
    EXPECT_EQ(many.notices, one.notices);
    EXPECT_EQ(many.users, one.users);
    EXPECT_EQ(many.macros, one.macros);
    EXPECT_EQ(wmtest::FirstDifference(many.converted, one.converted), -1);
    EXPECT_EQ(many.converted.size(), one.converted.size());
    EXPECT_EQ(many.standIn, one.standIn);
  }
}

constexpr std::int64_t kRangeBytes = 256 * std::int64_t(kTgtUser);
const char* const kFillingUpAt[] = {"InsideAMiddleRange", "AtARangesFirstByte", "InTheLastRange",
                                    "InTheFirstRecord"};
INSTANTIATE_TEST_SUITE_P(
    At, UserRecordsFillingUp,
    ::testing::Values(5 * kRangeBytes + 100 * std::int64_t(kTgtUser) + 77,  // inside a middle range
                      7 * kRangeBytes,                                      // a range's first byte
                      2990 * std::int64_t(kTgtUser) + 5,                    // the last range
                      1000),                                                // the first record
    [](const ::testing::TestParamInfo<std::int64_t>& info) { return std::string(kFillingUpAt[info.index]); });

}  // namespace
