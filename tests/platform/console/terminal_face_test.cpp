// The terminal face's output read back from a pipe and played on a small
// model of a terminal: colours or none (NO_COLOR), the same layout either
// way, and the whole screen sent again after a signal said the terminal no
// longer shows it.
#include "platform/console/terminal_face.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/console/screen.h"

namespace {

// Plays cursor moves, clears and text on an 80 x 25 grid (one UTF-8
// character a cell) and counts the colour sequences met.
struct Played {
  std::array<std::array<std::string, 80>, 25> cells;
  int colourSequences = 0;
  int clears = 0;
  std::string Row(int row) const {
    std::string s;
    for (const std::string& c : cells[std::size_t(row - 1)]) s += c.empty() ? " " : c;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

Played Play(const std::string& out) {
  Played p;
  int row = 1, col = 1;
  for (std::size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      const std::string params = out.substr(i + 2, end - i - 2);
      const char final = end < out.size() ? out[end] : '?';
      if (final == 'H') {
        row = params.empty() ? 1 : std::atoi(params.c_str());
        std::size_t semi = params.find(';');
        col = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
      } else if (final == 'J' && params == "2") {
        for (auto& r : p.cells) r.fill("");
        ++p.clears;
      } else if (final == 'm' && params != "0") {
        ++p.colourSequences;
      }
      i = end + 1;
      continue;
    }
    if (out[i] == '\r') { col = 1; ++i; continue; }
    if (out[i] == '\n') { ++row; ++i; continue; }
    std::size_t len = 1;
    while (i + len < out.size() && (static_cast<unsigned char>(out[i + len]) & 0xC0) == 0x80) ++len;
    if (row >= 1 && row <= 25 && col >= 1 && col <= 80) p.cells[std::size_t(row - 1)][std::size_t(col - 1)] = out.substr(i, len);
    ++col;
    i += len;
  }
  return p;
}

// A face drawing into a pipe; what it wrote is read back non-blocking.
class TerminalFaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    screen_.SetForeground(11);
    screen_.Write("Wendmoor 2.7");
    screen_.SetForeground(9);
    screen_.Write(" --> ");
    screen_.SetBackground(1);
    screen_.SetForeground(15);
    screen_.Write("Corvanta \xb3 1.00");
    screen_.GotoXY(5, 12);
    screen_.SetForeground(12);
    screen_.Write("WARNING:");
  }
  void TearDown() override {
    unsetenv("NO_COLOR");
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Drain() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) s.append(buf, std::size_t(n));
    return s;
  }
  std::string DrawnWith(const char* noColor) {
    if (noColor)
      setenv("NO_COLOR", noColor, 1);
    else
      unsetenv("NO_COLOR");
    {
      wm::TerminalFace face(screen_, fds_[1]);
      face.Refresh(true);
    }
    return Drain();
  }
  int fds_[2] = {-1, -1};
  wm::Screen screen_;
};

TEST_F(TerminalFaceTest, NoColorLeavesOutEveryColourAndKeepsTheLayout) {
  const Played coloured = Play(DrawnWith(nullptr));
  const Played plain = Play(DrawnWith("1"));
  const Played emptyValue = Play(DrawnWith(""));  // an empty NO_COLOR does not count
  EXPECT_GT(coloured.colourSequences, 0);
  EXPECT_GT(emptyValue.colourSequences, 0);
  EXPECT_EQ(plain.colourSequences, 0);
  EXPECT_EQ(plain.Row(1), "Wendmoor 2.7 --> Corvanta \xe2\x94\x82 1.00");
  EXPECT_EQ(plain.Row(12), "    WARNING:");
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(plain.Row(r), coloured.Row(r)) << "row " << r;
    EXPECT_EQ(plain.Row(r), emptyValue.Row(r)) << "row " << r;
  }
}

TEST_F(TerminalFaceTest, AfterASignalTheWholeScreenIsSentAgain) {
  wm::TerminalFace face(screen_, fds_[1]);
  face.Refresh(true);
  Drain();
  // Nothing changed: nothing but the cursor goes out.
  face.Refresh(true);
  EXPECT_EQ(Play(Drain()).Row(1), "");
  wm::TerminalFace::RedrawFromSignal();
  // The first refresh after it, even one that is not urgent, clears the
  // terminal and draws everything.
  face.Refresh(false);
  const Played again = Play(Drain());
  EXPECT_EQ(again.clears, 1);
  EXPECT_EQ(again.Row(1), "Wendmoor 2.7 --> Corvanta \xe2\x94\x82 1.00");
  EXPECT_EQ(again.Row(12), "    WARNING:");
  // Once is enough.
  face.Refresh(true);
  EXPECT_EQ(Play(Drain()).clears, 0);
}

// Held (the operator left the pager): nothing the model gets later is
// drawn, not at a refresh, not at the end, which only leaves the cursor
// below what the terminal shows.
TEST_F(TerminalFaceTest, AHeldTerminalDrawsNothingMoreAndLeavesItsPageAsItIs) {
  wm::TerminalFace face(screen_, fds_[1]);
  face.Refresh(true);
  Drain();
  face.Hold();
  screen_.GotoXY(1, 20);
  screen_.Write("LATER");
  face.Refresh(true);
  face.Refresh(false);
  wm::TerminalFace::RedrawFromSignal();
  face.Refresh(true);
  EXPECT_EQ(Drain(), "");
  face.Finish();
  const std::string end = Drain();
  EXPECT_EQ(end.find("LATER"), std::string::npos) << end;
  EXPECT_EQ(Play(end).clears, 0);
  // The cursor goes below the last row drawn, row 12.
  EXPECT_NE(end.find("\x1b[12;1H\r\n"), std::string::npos) << end;
}

}  // namespace
