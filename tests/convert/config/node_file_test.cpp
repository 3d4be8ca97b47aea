// The first MODEM.DAT record into NODE1.DAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "convert/config/main_config.h"
#include "convert/config/node_file.h"
#include "support/step_env.h"

namespace {

using wmtest::Text;

using wmtest::Bytes;

constexpr std::size_t kModem = 229, kNode = 275;

// What NODE1.DAT must hold for a modem record, from the node layout.
Bytes ExpectedNode(const Bytes& m) {
  // Starting from zeros makes the bytes that no copy below reaches, 191-197 and 206-274, expected
  // zeros rather than unchecked ones.
  Bytes n(kNode, 0);
  auto raw = [&](std::size_t to, std::size_t from, std::size_t len) {
    std::copy_n(m.begin() + from, len, n.begin() + to);
  };
  // A length byte above the capacity is cut to it and the bytes after the characters stay zero.
  // The name at 3 has length 70 and capacity 50, so 50 is expected in the length byte and nothing
  // of the other 20 characters.
  auto str = [&](std::size_t to, std::size_t from, std::size_t cap) {
    std::size_t len = std::min<std::size_t>(m[from], cap);
    n[to] = std::uint8_t(len);
    std::copy_n(m.begin() + from + 1, len, n.begin() + to + 1);
  };
  raw(0, 0, 2);
  raw(2, 2, 1);
  str(3, 3, 50);
  str(54, 84, 40);
  str(95, 125, 40);
  str(136, 166, 40);
  raw(177, 207, 2);
  raw(179, 209, 2);
  n[181] = m[211] & 0x07;
  raw(182, 212, 1);
  raw(183, 213, 8);
  raw(198, 221, 8);
  return n;
}

// The node file written from the modem record, as the main configuration does.
void NodeFromModem(const wm::Directories& d) { wm::WriteNodeFile(d, wm::ReadModemRecord(d)); }

class NodeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    modem_ = wmtest::Pattern(kModem, 3);
    wmtest::SetStr(modem_, 3, Text(70, 'A'));  // reaches into the unread 54-83
    wmtest::SetStr(modem_, 84, "ATZ");
    wmtest::SetStr(modem_, 125, Text(40, 'a'));
    wmtest::SetStr(modem_, 166, "ATS0=1");
    // A second record of 0x77 bytes would show if the wrong record were read or both were written.
    Bytes second(kModem, 0x77);
    Bytes file = modem_;
    file.insert(file.end(), second.begin(), second.end());
    env_.Put("src/data/MODEM.DAT", file);
  }

  wmtest::StepEnv env_;
  Bytes modem_;
};

TEST_F(NodeFileTest, TheFirstModemRecordBecomesTheOnlyNodeRecord) {
  // An old target of three records: the size check after the run shows that it was replaced, not
  // just overwritten at its start.
  env_.Put("tgt/data/NODE1.DAT", Bytes(3 * kNode, 0xEE));
  ASSERT_EQ(wmtest::RunStep(NodeFromModem), -1);
  Bytes got = env_.Get("tgt/data/NODE1.DAT");
  ASSERT_EQ(got.size(), kNode);
  EXPECT_EQ(wmtest::FirstDifference(got, ExpectedNode(modem_)), -1);
  EXPECT_EQ(wmtest::GetStr(got, 3), Text(50, 'A'));
  // Bytes 213 and 234 lie in the tail from 206 on, which no modem field fills.
  EXPECT_EQ(got[213], 0);
  EXPECT_EQ(got[234], 0);
}

TEST_F(NodeFileTest, OnlyFlagMembersZeroToTwoCarryOver) {
  // Bits 0-2 survive and the rest are dropped: 0xF8 has none of the three and gives 0, 255 gives
  // 7, 5 (binary 101) stays 5.
  struct Case { std::uint8_t modem, node; } cases[] = {{255, 7}, {8, 0}, {5, 5}, {0xF8, 0}, {3, 3}};
  for (const Case& c : cases) {
    Bytes m(kModem, 0);
    m[211] = c.modem;
    env_.Put("src/data/MODEM.DAT", m);
    ASSERT_EQ(wmtest::RunStep(NodeFromModem), -1);
    EXPECT_EQ(env_.Get("tgt/data/NODE1.DAT")[181], c.node) << int(c.modem);
  }
}

TEST_F(NodeFileTest, ShortModemDatIsARuntimeError) {
  // One byte less than a record, so the read cannot fill it.
  env_.Put("src/data/MODEM.DAT", Bytes(kModem - 1, 0));
  EXPECT_EQ(wmtest::RunStep([](const wm::Directories& d) { wm::ReadModemRecord(d); }), wm::rte::kShortRead);
}

TEST_F(NodeFileTest, MainConfigWritesTheNodeFile) {
  Bytes status(5666, 0), corvanta(6387, 0);
  env_.Put("src/status.dat", status);
  env_.Put("tgt/CORVANTA.DAT", corvanta);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertMainConfig), -1);
  EXPECT_EQ(env_.Get("tgt/data/NODE1.DAT"), ExpectedNode(modem_));
}

}  // namespace
