/*
 * Checks how a message's text becomes the counted lines of a .DAT, each a length byte and then 1
 * to 255 characters, and that measuring a text gives the counts of converting it. A table of named
 * texts with their expected lines feeds two parameterized tests, one that converts and one that
 * only measures. Two further tests take a tiny text and one of 65535 bytes. The last two use
 * random texts from fixed seeds, checking the form of the output and then the agreement of the two
 * functions.
 */
#include "convert/messages/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Result {
  Bytes dat;
  int textSize;
};

// Converts into a buffer with one 0xEE byte beyond the promised maximum. That byte must survive,
// which shows a write just past the room; the buffer is then cut to the bytes used so that callers
// can compare it whole.
Result Convert(const std::string& text) {
  Bytes out(wm::MaxConvertedSize(text.size()) + 1, 0xEE);
  wm::ConvertedText r = wm::ConvertMessageText(
      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out.data());
  EXPECT_LE(r.bytes, wm::MaxConvertedSize(text.size()));
  EXPECT_EQ(out[wm::MaxConvertedSize(text.size())], 0xEE) << "wrote past its room";
  out.resize(r.bytes);
  return {out, r.textSize};
}

// The .DAT bytes of the given lines: a length byte and the characters each.
Bytes Counted(const std::vector<std::string>& lines) {
  // The length must fit its one byte, so an expected line may have at most 255 characters; 256
  // would wrap to 0.
  Bytes out;
  for (const std::string& l : lines) {
    out.push_back(std::uint8_t(l.size()));
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

int Chars(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : lines) n += int(l.size());
  return n;
}

std::string Rep(char c, int n) { return std::string(std::size_t(n), c); }

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

// Googletest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Must stand before kCases, whose initializer copies it: objects in one source file are
// initialized in the order they are defined.
const std::string k255 = Rep('a', 255);

// CR and 0x8D end a line and are stored as 13; LF ends one unstored. Byte 1 drops everything up to
// the next CR, whatever LF or 0x8D lies between. "SEEN-BY:" at a line's start ends the message,
// but not right after a split at 255, which starts no new line. A line end directly after 255
// characters is swallowed: 255 and a CR give one line, while 300 and a CR give 255 and 46. The
// explicit length 9 keeps the characters after the zero byte.
const std::vector<Case> kCases = {
    {"CrLf", "Hi\r\nBye\r\n", {"Hi\r", "Bye\r"}},
    {"LfOnly", "Hi\nBye\n", {"Hi", "Bye"}},
    {"CrOnly", "Hi\rBye\r", {"Hi\r", "Bye\r"}},
    {"SoftReturnIsACarriageReturn", "one\x8Dtwo\r\n", {"one\r", "two\r"}},
    {"EmptyLineCr", "A\r\rB\r", {"A\r", "\r", "B\r"}},
    {"EmptyLineCrLf", "A\r\n\r\nB\r\n", {"A\r", "\r", "B\r"}},
    {"EmptyLineLfIsNotStored", "A\n\nB\n", {"A", "B"}},
    {"EmptyText", "", {}},
    {"TextWithoutLineEnd", "Hello", {"Hello"}},
    {"ColourCodesAndZeroBytesPass", std::string("\x03" "1Hi\0^2x\r", 9), {std::string("\x03" "1Hi\0^2x\r", 9)}},
    {"ControlLineAtStart", "\x01MSGID: 1:234/56 1a2b\rHello\r", {"\r", "Hello\r"}},
    {"ControlLineInside", "Hi \x01kludge\rnext\r", {"Hi \r", "next\r"}},
    {"SoftReturnDoesNotEndControlLine", "Hi\x01x\x8Dy\rnext\r", {"Hi\r", "next\r"}},
    {"LineFeedDoesNotEndControlLine", "A\x01x\nB\rC\n", {"A\r", "C"}},
    {"ControlLineWithoutCrKeepsItsStart", "Bye \x01PATH: 234/56", {"Bye "}},
    {"ControlLineWithoutCrAlone", "Text\r\x01PATH: 234/56", {"Text\r"}},
    {"SeenByEndsTheMessage", "Text\r\nSEEN-BY: 234/56 57\r\n\x01PATH: 234/56\r\nAfter\r\n", {"Text\r"}},
    {"OnlySeenBy", "SEEN-BY: 234/56\r", {}},
    {"SeenByWithoutLineEnd", "x\rSEEN-BY:", {"x\r"}},
    {"SeenByWithBlank", "SEEN-BY 234/56\r", {"SEEN-BY 234/56\r"}},
    {"SeenByLowerCase", "seen-by: 234/56\r", {"seen-by: 234/56\r"}},
    {"ShorterThanSeenBy", "SEEN-B\rSEEN-BY\r", {"SEEN-B\r", "SEEN-BY\r"}},
    {"SeenByNotAtLineStart", " SEEN-BY: 1\rx\r", {" SEEN-BY: 1\r", "x\r"}},
    {"SeenByAfterControlLine", "\x01" "a\rSEEN-BY: 1\r", {"\r"}},
    {"Line300WithCr", Rep('b', 300) + "\rnext\r", {Rep('b', 255), Rep('b', 45) + "\r", "next\r"}},
    {"Line600Lf", Rep('c', 600) + "\n", {Rep('c', 255), Rep('c', 255), Rep('c', 90)}},
    {"Line255WithCr", k255 + "\rx\r", {k255, "x\r"}},
    {"Line255WithCrLf", k255 + "\r\nx\r\n", {k255, "x\r"}},
    {"Line255WithSoftReturn", k255 + "\x8Dx", {k255, "x"}},
    {"Line255ThenControlLine", k255 + "\x01kludge\rx\r", {k255, "x\r"}},
    {"Line256", k255 + "z", {k255, "z"}},
    {"SeenByOnlyCountsAtLineStart", k255 + "SEEN-BY: 1\rok\r", {k255, "SEEN-BY: 1\r", "ok\r"}},
};

class MessageTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(MessageTextCases, StoresTheExpectedLines) {
  const Case& c = GetParam();
  Result r = Convert(c.text);
  EXPECT_EQ(r.dat, Counted(c.lines));
  EXPECT_EQ(r.textSize, Chars(c.lines));
}

// Measuring takes no output buffer. The number of lines is compared here because Convert does not
// pass it on.
TEST_P(MessageTextCases, MeasuresTheLinesItWouldStore) {
  const Case& c = GetParam();
  wm::ConvertedText m =
      wm::MeasureMessageText({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()});
  EXPECT_EQ(m.bytes, Counted(c.lines).size());
  EXPECT_EQ(m.lines, c.lines.size());
  EXPECT_EQ(int(m.textSize), Chars(c.lines));
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageTextCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Nine bytes are stored but TextSize is 7, as the two length bytes are not counted in it.
TEST(MessageText, HiAndByeAddNineBytes) {
  Result r = Convert("Hi\rBye\r");
  EXPECT_EQ(r.dat, (Bytes{3, 'H', 'i', 13, 4, 'B', 'y', 'e', 13}));
  EXPECT_EQ(r.textSize, 7);
}

TEST(MessageText, LongestTextIsConvertedWhole) {
  std::string text;
  while (text.size() + 60 <= 0xFFFF) text += Rep('q', 58) + "\r\n";
  // The loop stops at 1092 lines of 60 bytes, 65520 in all, which leaves 15 z without a line end.
  // Stored are 64443 characters and 1093 length bytes, 65536 together: one more than 16 bits can
  // hold.
  text += Rep('z', int(0xFFFF - text.size()));
  Result r = Convert(text);
  ASSERT_GT(r.dat.size(), 0u);
  // The last stored byte is the text's last byte: nothing was left behind.
  EXPECT_EQ(r.dat.back(), 'z');
  // Every byte but the line feeds is stored.
  EXPECT_EQ(r.textSize, 0xFFFF - int(std::count(text.begin(), text.end(), '\n')));
}

// Random texts over the bytes that mean something, checked for what every
// output must be: counted lines of 1 to 255 characters, their lengths
// summed in TextSize, 13 only at a line's end, no 10 and no 1 stored.
TEST(MessageText, RandomTextsGiveWellFormedLines) {
  std::mt19937 rng(12345);
  const std::uint8_t alphabet[] = {'a', 'S', 'E', 'N', '-', 'B', 'Y', ':', 1, 10, 13, 0x8D, 0, 3};
  for (int round = 0; round < 3000; ++round) {
    std::size_t n = rng() % 1200;
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
      // 14 of the 64 values pick from the alphabet, so about one character in five is a special
      // one and the rest are x.
      std::uint32_t pick = rng() % 64;
      text += pick < sizeof alphabet ? char(alphabet[pick]) : 'x';
    }
    Result r = Convert(text);
    std::size_t pos = 0;
    int sum = 0;
    while (pos < r.dat.size()) {
      std::size_t len = r.dat[pos];
      ASSERT_GE(len, 1u);
      // Checked before the characters are read, so a wrong length byte stops the test instead of
      // leading the loop past the end.
      ASSERT_LE(pos + 1 + len, r.dat.size());
      for (std::size_t k = 1; k <= len; ++k) {
        std::uint8_t b = r.dat[pos + k];
        ASSERT_NE(b, 10);
        ASSERT_NE(b, 1);
        ASSERT_NE(b, 0x8D);
        // A 13 may only be a line's last character; lines without one, ended by LF, a split or the
        // text's end, are allowed.
        if (b == 13) {
          ASSERT_EQ(k, len);
        }
      }
      sum += int(len);
      pos += 1 + len;
    }
    EXPECT_EQ(sum, r.textSize);
  }
}

// Random texts, with lines around 255 characters and every byte that
// means something, measured as the conversion counts them.
TEST(MessageText, MeasuringGivesTheCountsOfTheConversion) {
  std::mt19937 rng(54321);
  const std::uint8_t alphabet[] = {'S', 'E', 'N', '-', 'B', 'Y', ':', 1, 10, 13, 0x8D, 0};
  for (int round = 0; round < 4000; ++round) {
    // The spread below runs from 16 to 512, so the 12 alphabet bytes make up from 75 down to about
    // 2 percent of the picks.
    const std::size_t n = rng() % 2000;
    // Rarer line ends in some rounds: runs of 255 and more.
    const std::uint32_t spread = 16u << (rng() % 6);
    std::string text;
    while (text.size() < n) {
      const std::uint32_t pick = rng() % spread;
      if (pick < sizeof alphabet) {
        text += char(alphabet[pick]);
      } else if (pick == sizeof alphabet && rng() % 4 == 0) {
        // Added whole because the eight characters would hardly ever come up in a row by single
        // picks. This can carry the text up to 7 characters past n.
        text += "SEEN-BY:";
      } else {
        text += 'x';
      }
    }
    const std::span<const std::uint8_t> in{reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size()};
    std::vector<std::uint8_t> out(wm::MaxConvertedSize(text.size()) + 16);
    const wm::ConvertedText c = wm::ConvertMessageText(in, out.data());
    const wm::ConvertedText m = wm::MeasureMessageText(in);
    // Stops at the first round that differs; the fixed seed makes the same round fail again on the
    // next run.
    ASSERT_EQ(m.bytes, c.bytes) << "round " << round;
    ASSERT_EQ(m.lines, c.lines) << "round " << round;
    ASSERT_EQ(m.textSize, c.textSize) << "round " << round;
  }
}

}  // namespace
