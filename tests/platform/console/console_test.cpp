// Data strings on the console: every byte a character, in the model and in
// both faces; the program's own texts keep their control bytes.
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/face.h"
#include "platform/console/log_face.h"
#include "platform/console/terminal_face.h"
#include "platform/console/transcript_face.h"
#include "support/fixture.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { wm::ResetConsole(); }
  void TearDown() override { wm::ResetConsole(); }
  const wm::Screen& S() { return wm::con::ScreenModel(); }
};

TEST_F(ConsoleTest, DataPutsEveryByteInACell) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  wm::con::WriteData(all);
  for (int b = 0; b < 256; ++b)
    ASSERT_EQ(S().At(1 + b % 80, 1 + b / 80).ch, b) << b;
  EXPECT_EQ(S().CursorRow(), 4);  // 256 cells: three full rows and 16 more
  EXPECT_EQ(S().CursorCol(), 17);
}

TEST_F(ConsoleTest, ProgramTextsKeepTheirControlBytes) {
  wm::con::Write("abc\x08Z\r\nq\x07");
  EXPECT_EQ(S().RowText(1), "abZ");
  EXPECT_EQ(S().RowText(2), "q");
  EXPECT_EQ(S().CursorCol(), 2);
}

// Bytes 7, 8, 10 and 13 of a data string, and some other control bytes.
const std::string kData = "A\x07" "B\x08" "C\x0A" "D\x0D" "E\x01\x1B\x1F";
const std::string kGlyphs =
    "A\xe2\x80\xa2" "B\xe2\x97\x98" "C\xe2\x97\x99" "D\xe2\x99\xaa" "E\xe2\x98\xba\xe2\x86\x90\xe2\x96\xbc";

TEST_F(ConsoleTest, TranscriptShowsDataControlBytesAsGlyphs) {
  std::string out;
  wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { out += s; });
  wm::InstallConsole(&face, nullptr);
  wm::con::WriteData(kData);
  wm::con::WriteLine();
  wm::con::WriteLine("next");
  face.Finish();
  wm::InstallConsole(nullptr, nullptr);
  EXPECT_EQ(out, kGlyphs + "\nnext\n");
}

TEST_F(ConsoleTest, TerminalShowsDataControlBytesAsGlyphs) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    wm::TerminalFace face(wm::con::ScreenModel(), fds[1]);
    wm::con::WriteData(kData);
    face.Finish();
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  EXPECT_NE(out.find(kGlyphs), std::string::npos);
  // No byte below 0x20 but the escape sequences' own and the final line end.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x20) {
      EXPECT_TRUE(c == 0x1B || c == 13 || c == 10) << i << ": " << int(c);
    }
  }
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_EQ(out.find('\x08'), std::string::npos);
}

}  // namespace

namespace {

// A host path in a UTF-8 locale: on the screen each character as its
// code-page character or '?', in the transcript and the log as its bytes;
// a byte that is no UTF-8 stays a code-page character, as data does.
TEST_F(ConsoleTest, HostTextOnTheScreenInTheTranscriptAndInTheLog) {
  const char* was = std::getenv("LC_ALL");
  const std::string saved = was ? was : "";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  const std::string path = "/srv/b\xc3\xb8" "ard/caf\xc3\xa9/\x82";
  std::string out;
  wmtest::TempDir dir;
  {
    wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { out += s; });
    wm::InstallConsole(&face, nullptr);
    wm::LogFace log(wm::con::ScreenModel(), [](const std::string&) {});
    wm::AddFace(&log);
    log.Open(dir / "run.log", "H");
    wm::con::WriteHost(path);
    wm::con::WriteLine();
    wm::con::WriteData(std::string("b\xc3\xb8"));  // data stays code-page bytes
    wm::con::WriteLine();
    EXPECT_EQ(S().RowText(1), "/srv/b?ard/caf\x82/\x82");
    EXPECT_EQ(S().At(7, 1).ch, '?');
    face.Finish();
    log.Finish();
    wm::InstallConsole(nullptr, nullptr);
  }
  const std::string utf8 = "/srv/b\xc3\xb8" "ard/caf\xc3\xa9/\xc3\xa9\n";
  const std::string data = "b\xe2\x94\x9c\xe2\x95\x95\n";
  EXPECT_EQ(out, utf8 + data);
  wmtest::Bytes b = wmtest::ReadFile(dir / "run.log");
  EXPECT_EQ(std::string(b.begin(), b.end()), "H\n" + utf8 + data);
  if (was)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace

namespace {

// Lines together: the faces hold the lines from the outermost scope's
// start to its end, and the transcript and the log each write the lines
// that became whole in it at once, as they would have written them apart.
TEST_F(ConsoleTest, LinesTogetherAreHeldByEveryFaceUntilTheOutermostScopeEnds) {
  std::vector<std::string> sent;
  wmtest::TempDir dir;
  wm::TranscriptFace face(wm::con::ScreenModel(), [&](const std::string& s) { sent.push_back(s); });
  wm::InstallConsole(&face, nullptr);
  wm::LogFace log(wm::con::ScreenModel(), [](const std::string&) {});
  wm::AddFace(&log);
  log.Open(dir / "run.log", "H");
  auto logged = [&] {
    wmtest::Bytes b = wmtest::ReadFile(dir / "run.log");
    return std::string(b.begin(), b.end());
  };
  std::string want = "H\n";
  for (int i = 0; i < 25; ++i) wm::con::WriteLine("row " + std::to_string(i));
  want += "row 0\n";
  EXPECT_EQ(logged(), want);
  {
    wm::con::LinesTogether outer;
    wm::con::WriteLine("row 25");
    {
      wm::con::LinesTogether inner;
      wm::con::WriteLine("row 26");
    }
    wm::con::WriteLine("row 27");
    EXPECT_EQ(logged(), want);
    EXPECT_EQ(sent.size(), 1u);
  }
  want += "row 1\nrow 2\nrow 3\n";
  EXPECT_EQ(logged(), want);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "row 1\nrow 2\nrow 3\n");
  wm::con::WriteLine("row 28");
  EXPECT_EQ(sent.size(), 3u);  // line by line again
  face.Finish();
  log.Finish();
  wm::InstallConsole(nullptr, nullptr);
}

}  // namespace
