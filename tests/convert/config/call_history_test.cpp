// ZLOG.DAT into HISTORY.DAT, last record first, under a countdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/config/call_history.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

constexpr std::size_t kRec = 45;
const std::string kLabel = "Converting History record number: ";

// Record i of a log: its number in the first four bytes, a pattern after.
Bytes Log(std::size_t records, std::size_t extraBytes = 0) {
  Bytes b(records * kRec + extraBytes);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 13 + i / kRec);
  for (std::size_t r = 0; r < records; ++r) wmtest::SetU32(b, r * kRec, std::uint32_t(r));
  return b;
}

Bytes Reversed(const Bytes& log, std::size_t records) {
  Bytes out;
  for (std::size_t r = records; r-- > 0;)
    out.insert(out.end(), log.begin() + r * kRec, log.begin() + (r + 1) * kRec);
  return out;
}

// Keeps the countdown row as it stands at each point where the screen may be
// shown: after every record, the cursor back at the start of the field.
class NumberRecorder : public wm::Face {
 public:
  void Refresh(bool) override {
    const wm::Screen& s = wm::con::ScreenModel();
    std::string row = s.RowText(1);
    if (row.size() > kLabel.size() && s.CursorCol() == int(kLabel.size()) + 1)
      rows.push_back(row.substr(kLabel.size()));
  }
  void Finish() override {}
  std::vector<std::string> rows;
};

// The window's rows and the cursor at each point where the screen may be
// shown.
class ScreenRecorder : public wm::Face {
 public:
  void Refresh(bool) override {
    const wm::Screen& s = wm::con::ScreenModel();
    std::string shot;
    for (int r = s.WindowTop(); r <= s.WindowBottom(); ++r) shot += s.RowText(r) + "|";
    shot += std::to_string(s.CursorCol()) + "," + std::to_string(s.CursorRow());
    shots.push_back(std::move(shot));
  }
  void Finish() override {}
  std::vector<std::string> shots;
};

class CallHistoryTest : public ::testing::Test {
 protected:
  wmtest::StepEnv env_;
};

TEST_F(CallHistoryTest, RecordsAreCopiedInReverseOrder) {
  struct Case { std::size_t records, extra; } cases[] = {{3, 0}, {3, 20}, {1, 0}, {5000, 44}};
  for (const Case& c : cases) {
    wm::ResetConsole();
    Bytes log = Log(c.records, c.extra);
    env_.Put("src/data/ZLOG.DAT", log);
    ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
    EXPECT_EQ(env_.Get("tgt/data/HISTORY.DAT"), Reversed(log, c.records)) << c.records;
  }
}

TEST_F(CallHistoryTest, CountdownEndsOnTheNumberFieldInLightGreen) {
  env_.Put("src/data/ZLOG.DAT", Log(3));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  EXPECT_EQ(wmtest::ScreenRow(1), kLabel + "   0");
  EXPECT_EQ(wm::con::WhereX(), int(kLabel.size()) + 1);
  EXPECT_EQ(wmtest::ScreenAttr(1, 1) & 0x0F, 9);
  EXPECT_EQ(wmtest::ScreenAttr(int(kLabel.size()) + 4, 1) & 0x0F, 10);
  EXPECT_EQ(wm::con::ScreenModel().Attribute() & 0x0F, 10);
}

TEST_F(CallHistoryTest, EachNumberIsShownRightAlignedInFourColumns) {
  NumberRecorder recorder;
  wm::InstallConsole(&recorder, nullptr);
  env_.Put("src/data/ZLOG.DAT", Log(3));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  wm::InstallConsole(nullptr, nullptr);
  EXPECT_EQ(recorder.rows, (std::vector<std::string>{"   2", "   1", "   0"}));
}

TEST_F(CallHistoryTest, WideNumbersNeitherDriftNorLeaveDigitsBehind) {
  NumberRecorder recorder;
  wm::InstallConsole(&recorder, nullptr);
  // 10001 records count down from 10000: five digits, then four.
  env_.Put("src/data/ZLOG.DAT", Log(10001));
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  wm::InstallConsole(nullptr, nullptr);
  ASSERT_EQ(recorder.rows.size(), 10001u);
  EXPECT_EQ(recorder.rows[0], "10000");
  EXPECT_EQ(recorder.rows[1], "9999");
  EXPECT_EQ(recorder.rows[9001], " 999");
  EXPECT_EQ(wmtest::ScreenRow(1), kLabel + "   0");
  EXPECT_EQ(wm::con::WhereX(), int(kLabel.size()) + 1);
  EXPECT_EQ(env_.Get("tgt/data/HISTORY.DAT").size(), 10001 * kRec);
}

// The countdown as it was first written, a clear of the rest of the row
// before every number: what the step must show at every refresh.
std::vector<std::string> CountdownClearingEveryRow(std::size_t records) {
  ScreenRecorder recorder;
  wm::InstallConsole(&recorder, nullptr);
  wm::con::SetColor(9);
  wm::con::Write(kLabel);
  wm::con::SetColor(10);
  for (std::size_t i = records; i-- > 0;) {
    std::string field = std::to_string(i);
    if (field.size() < 4) field.insert(0, 4 - field.size(), ' ');
    wm::con::ClearToEndOfRow();
    wm::con::Write(field);
    wm::con::Write(std::string(field.size(), '\b'));
    wm::con::Tick();
  }
  wm::InstallConsole(nullptr, nullptr);
  return recorder.shots;
}

TEST_F(CallHistoryTest, EveryRefreshShowsWhatAClearBeforeEachNumberShows) {
  // A row full of other text past the label; a window so narrow that five
  // digits wrap onto the next row, and one where four do too.
  struct Case { const char* name; std::size_t records; int right; } cases[] = {
      {"text past the label", 10001, 80}, {"five digits wrap", 10001, 38}, {"four digits wrap", 12, 37}};
  for (const Case& c : cases) {
    const auto setUp = [&] {
      wm::ResetConsole();
      wm::con::SetWindow(1, 1, c.right, 4);
      wm::con::Write(std::string(std::size_t(c.right) * 2, 'x'));
      wm::con::GotoXY(1, 1);
    };
    setUp();
    const std::vector<std::string> expected = CountdownClearingEveryRow(c.records);
    setUp();
    ScreenRecorder recorder;
    wm::InstallConsole(&recorder, nullptr);
    env_.Put("src/data/ZLOG.DAT", Log(c.records));
    ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1) << c.name;
    wm::InstallConsole(nullptr, nullptr);
    ASSERT_EQ(recorder.shots.size(), expected.size()) << c.name;
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(recorder.shots[k], expected[k]) << c.name << ", refresh " << k;
  }
}

TEST_F(CallHistoryTest, MoreThan32768RecordsAreCopiedWhole) {
  Bytes log = Log(40000);
  env_.Put("src/data/ZLOG.DAT", log);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  EXPECT_EQ(env_.Get("tgt/data/HISTORY.DAT"), Reversed(log, 40000));
}

TEST_F(CallHistoryTest, EmptyLogGivesTheLabelAndAnEmptyHistory) {
  env_.Put("src/data/ZLOG.DAT", Bytes(30, 1));  // less than one record
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  EXPECT_EQ(wmtest::ScreenRow(1), kLabel.substr(0, kLabel.size() - 1));
  EXPECT_EQ(wm::con::WhereX(), int(kLabel.size()) + 1);
  EXPECT_TRUE(env_.Has("tgt/data/HISTORY.DAT"));
  EXPECT_TRUE(env_.Get("tgt/data/HISTORY.DAT").empty());
}

TEST_F(CallHistoryTest, MissingLogLeavesTheHistoryAlone) {
  Bytes installers(2 * kRec, 0x33);
  env_.Put("tgt/data/HISTORY.DAT", installers);
  wm::con::SetColor(11);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertCallHistory), -1);
  EXPECT_EQ(wmtest::ScreenRow(1), "ZLOG.DAT file NOT found.");
  EXPECT_EQ(wmtest::ScreenAttr(1, 1) & 0x0F, 11);
  EXPECT_EQ(wm::con::WhereY(), 2);
  EXPECT_EQ(env_.Get("tgt/data/HISTORY.DAT"), installers);
}

}  // namespace
