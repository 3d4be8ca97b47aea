// The source NETWORK.DAT into the target's shorter record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/config/network_config.h"
#include "support/step_env.h"

namespace {

using wmtest::Text;

using wmtest::Bytes;

// Sizes of one record. A source file may hold several, but the target gets one.
constexpr std::size_t kSrcNet = 228, kTgtNet = 152;

// Builds the record on zeros, so unlike CORVANTA.DAT nothing of an older target shows through: the
// space behind a short string and the bytes no line sets are 0.
Bytes ExpectedNetwork(const Bytes& s) {
  Bytes t(kTgtNet, 0);
  auto str = [&](std::size_t to, std::size_t from, std::size_t cap) {
    std::size_t len = std::min<std::size_t>(s[from], cap);
    t[to] = std::uint8_t(len);
    std::copy_n(s.begin() + from + 1, len, t.begin() + to + 1);
  };
  std::copy_n(s.begin(), 8, t.begin());
  // A length byte and 50 characters take 8 to 58, so 59 stays 0.
  str(8, 8, 50);
  t[60] = s[60];
  t[61] = s[61];
  t[62] = s[62];
  t[63] = 1;
  t[64] = 1;
  t[69] = 1;
  str(70, 105, 40);
  str(111, 146, 40);
  return t;
}

class NetworkConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = wmtest::Pattern(kSrcNet, 4);
    // The order matters: this text runs through 68 and the next one through 160, over the length
    // byte at 146. The string there and the mark at 59 are therefore set afterwards.
    wmtest::SetStr(net_, 8, Text(60, 'A'));
    wmtest::SetStr(net_, 105, Text(55, 'a'));
    wmtest::SetStr(net_, 146, "1:234/567.0");
    net_[59] = 0xAB;
  }

  wmtest::StepEnv env_;
  Bytes net_;
};

TEST_F(NetworkConfigTest, TheFirstRecordIsConvertedIntoTheOnlyTargetRecord) {
  Bytes file = net_;
  file.insert(file.end(), kSrcNet, 0x55);
  env_.Put("src/data/NETWORK.DAT", file);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertNetworkConfig), -1);
  Bytes got = env_.Get("tgt/data/NETWORK.DAT");
  ASSERT_EQ(got.size(), kTgtNet);
  EXPECT_EQ(wmtest::FirstDifference(got, ExpectedNetwork(net_)), -1);
  EXPECT_EQ(wmtest::GetStr(got, 8), Text(50, 'A'));
  EXPECT_EQ(wmtest::GetStr(got, 70), Text(40, 'a'));
  EXPECT_EQ(got[59], 0);
  EXPECT_EQ(wmtest::ScreenRow(1), "");
}

// Comparing the whole file also checks its length: 456 bytes must shrink to 152, with no tail of
// the old records.
TEST_F(NetworkConfigTest, OneDataDirectoryForBothSystems) {
  // Source and target are the same file: it is read whole before it is
  // created anew.
  env_.dirs.targetData = env_.dirs.sourceData;
  Bytes file = net_;
  file.insert(file.end(), kSrcNet, 0x55);
  env_.Put("src/data/NETWORK.DAT", file);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertNetworkConfig), -1);
  EXPECT_EQ(env_.Get("src/data/NETWORK.DAT"), ExpectedNetwork(net_));
}

// A missing source does not fail the step. The text written first leaves the cursor in mid-row, so
// the message has to start a row of its own; a blank row follows, and the colour stays 12.
TEST_F(NetworkConfigTest, MissingSourceIsSkippedWithItsMessage) {
  Bytes installers(kTgtNet, 0x42);
  env_.Put("tgt/data/NETWORK.DAT", installers);
  wm::con::Write("Converting...");
  ASSERT_EQ(wmtest::RunStep(wm::ConvertNetworkConfig), -1);
  EXPECT_EQ(wmtest::ScreenRow(1), "Converting...");
  EXPECT_EQ(wmtest::ScreenRow(2), "src\\data\\NETWORK.DAT file NOT found, skipping conversion.");
  EXPECT_EQ(wmtest::ScreenAttr(1, 2) & 0x0F, 12);
  EXPECT_EQ(wmtest::ScreenRow(3), "");
  EXPECT_EQ(wm::con::WhereY(), 4);
  EXPECT_EQ(wm::con::WhereX(), 1);
  EXPECT_EQ(wm::con::ScreenModel().Attribute() & 0x0F, 12);
  EXPECT_EQ(env_.Get("tgt/data/NETWORK.DAT"), installers);
}

// One byte short of a record is enough to fail, and the target must not have been created by then.
TEST_F(NetworkConfigTest, ShortSourceIsARuntimeError) {
  env_.Put("src/data/NETWORK.DAT", Bytes(kSrcNet - 1, 0));
  EXPECT_EQ(wmtest::RunStep(wm::ConvertNetworkConfig), wm::rte::kShortRead);
  EXPECT_FALSE(env_.Has("tgt/data/NETWORK.DAT"));
}

}  // namespace
