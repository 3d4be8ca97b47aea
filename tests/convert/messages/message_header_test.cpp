#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "convert/messages/message_records.h"
#include "support/fixture.h"

namespace {

using wmtest::Bytes;

// A source header with every byte set (garbage after each string too).
Bytes SourceHeader() {
  Bytes h(344);
  for (std::size_t k = 0; k < h.size(); ++k) h[k] = std::uint8_t(0x41 + k * 7);
  wmtest::SetU32(h, 0, 1000);
  wmtest::SetU16(h, 4, 77);
  h[8] = 0x5A;                              // block A byte
  wmtest::SetU16(h, 9, 0x1234);             // block A word
  wmtest::SetStr(h, 8 + 48, "Alice Real");  // block A first string
  wmtest::SetStr(h, 8 + 85, "Alice");       // block A second string
  h[130] = 0xA5;
  wmtest::SetU16(h, 131, 0xFEDC);
  wmtest::SetStr(h, 130 + 48, "Bob Real");
  wmtest::SetStr(h, 130 + 85, std::string(36, 'B'));
  wmtest::SetStr(h, 252, "Re: a subject long enough to be cut at forty characters, really");
  wmtest::SetStr(h, 324, "06/15/92  13:45");
  return h;
}

Bytes Index(std::uint16_t word4) {
  Bytes x(25);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::uint8_t(0xC0 + k);
  wmtest::SetU16(x, 4, word4);
  wmtest::SetU16(x, 12, 0xBEEF);
  const std::uint8_t date[6] = {0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00};  // 1992-06-15 13:45:30
  for (int k = 0; k < 6; ++k) x[14 + k] = date[k];
  x[20] = 0x99;
  return x;
}

Bytes Fill(const Bytes& header, const Bytes* index) {
  Bytes t(326, 0xEE);
  wm::FillTargetHeader(t.data(), header.data(), index ? index->data() : nullptr);
  return t;
}

// A counted string and zeros after it up to the field's end.
Bytes Field(const std::string& text, std::size_t capacity) {
  Bytes f(capacity + 1, 0);
  wmtest::SetStr(f, 0, text.substr(0, capacity));
  return f;
}

TEST(MessageHeader, EveryFieldComesFromItsSource) {
  Bytes h = SourceHeader();
  Bytes x = Index(0x0102);
  Bytes t = Fill(h, &x);

  // Blocks: byte, word, second string, first string, second string again.
  EXPECT_EQ(t[0], 0x5A);
  EXPECT_EQ(wmtest::U16(t, 1), 0x1234);
  EXPECT_EQ(wmtest::Slice(t, 3, 37), Field("Alice", 36));
  EXPECT_EQ(wmtest::Slice(t, 40, 37), Field("Alice Real", 36));
  EXPECT_EQ(wmtest::Slice(t, 77, 37), Field("Alice", 36));
  EXPECT_EQ(wmtest::Slice(t, 114, 8), Bytes(8, 0));
  EXPECT_EQ(t[122], 0xA5);
  EXPECT_EQ(wmtest::U16(t, 123), 0xFEDC);
  EXPECT_EQ(wmtest::Slice(t, 125, 37), Field(std::string(36, 'B'), 36));
  EXPECT_EQ(wmtest::Slice(t, 162, 37), Field("Bob Real", 36));
  EXPECT_EQ(wmtest::Slice(t, 199, 37), Field(std::string(36, 'B'), 36));
  EXPECT_EQ(wmtest::Slice(t, 236, 8), Bytes(8, 0));
  // TextPos and TextSize are the converter's, not the mapping's.
  EXPECT_EQ(wmtest::Slice(t, 244, 6), Bytes(6, 0));
  // From the index record.
  EXPECT_EQ(wmtest::U16(t, 250), 0x0102);
  EXPECT_EQ(wmtest::U32(t, 252), 708615930u);
  EXPECT_EQ(t[256], 0x99);
  EXPECT_EQ(t[257], 0x12);
  EXPECT_EQ(wmtest::U16(t, 258), 0xBEEF);
  // The subject cut to 40, the string at 324.
  EXPECT_EQ(wmtest::Slice(t, 260, 41),
            Field("Re: a subject long enough to be cut at forty characters, really", 40));
  EXPECT_EQ(wmtest::Slice(t, 301, 20), Field("06/15/92  13:45", 19));
  EXPECT_EQ(wmtest::Slice(t, 321, 5), Bytes(5, 0));
}

TEST(MessageHeader, IndexWordMinusOneBecomesZero) {
  const struct {
    std::uint16_t source, target;
  } cases[] = {{0xFFFF, 0}, {0xFFFE, 0xFFFE}, {0, 0}, {1, 1}, {0x8000, 0x8000}};
  for (const auto& c : cases) {
    Bytes x = Index(c.source);
    EXPECT_EQ(wmtest::U16(Fill(SourceHeader(), &x), 250), c.target) << c.source;
  }
}

TEST(MessageHeader, DamagedLengthBytesCountAsTheirCapacity) {
  Bytes h = SourceHeader();
  h[8 + 48] = 200;   // Str[36]
  h[252] = 0xFF;     // 71 characters at most
  h[324] = 20;       // Str[19]
  Bytes x = Index(5);
  Bytes t = Fill(h, &x);
  EXPECT_EQ(t[40], 36);
  EXPECT_EQ(wmtest::Slice(t, 41, 36), wmtest::Slice(h, 8 + 49, 36));
  EXPECT_EQ(t[260], 40);
  EXPECT_EQ(wmtest::Slice(t, 261, 40), wmtest::Slice(h, 253, 40));
  EXPECT_EQ(t[301], 19);
  EXPECT_EQ(wmtest::Slice(t, 302, 19), wmtest::Slice(h, 325, 19));
}

TEST(MessageHeader, WithoutAnIndexRecordTheIndexFieldsAreZero) {
  Bytes t = Fill(SourceHeader(), nullptr);
  EXPECT_EQ(wmtest::Slice(t, 250, 7), Bytes(7, 0));
  EXPECT_EQ(t[257], 0x12);
  EXPECT_EQ(wmtest::Slice(t, 258, 2), Bytes(2, 0));
  EXPECT_EQ(t[0], 0x5A);
}

// Headers of random bytes (every length byte anything from 0 to 255, a
// damaged one too): counted as filling counts them.
TEST(MessageHeader, CountingTheCutsGivesWhatFillingReturns) {
  std::mt19937 rng(2718);
  std::set<int> seen;
  for (int round = 0; round < 3000; ++round) {
    Bytes h(344);
    for (auto& b : h) b = std::uint8_t(rng());
    // Lengths near the fields' capacities in half the rounds.
    if (round % 2 == 0)
      for (std::size_t at : {8u + 48, 8u + 85, 130u + 48, 130u + 85, 252u, 324u})
        h[at] = std::uint8_t(15 + rng() % 30);
    Bytes x = Index(5);
    Bytes t(wm::tgt_msg::kSize);
    const int filled = wm::FillTargetHeader(t.data(), h.data(), x.data());
    ASSERT_EQ(wm::CountHeaderCuts(h.data()), filled) << "round " << round;
    seen.insert(filled);
  }
  // Rounds with the subject cut and rounds without.
  EXPECT_EQ(seen, (std::set<int>{0, 1}));
}

}  // namespace
