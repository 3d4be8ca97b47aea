// The log face: rows joined where the text ran past column 80, lines kept
// until the file is known, appended after a header, and a file that cannot
// be written said once.
#include "platform/console/log_face.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/screen.h"
#include "platform/console/transcript_face.h"
#include "support/fixture.h"

namespace {

std::string Read(const std::string& path) {
  wmtest::Bytes b = wmtest::ReadFile(path);
  return std::string(b.begin(), b.end());
}

class LogFaceTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetWindow(1, 1, 80, 4); }
  // What the face gives the run to warn of: kept here.
  std::function<void(const std::string&)> Warned() {
    return [this](const std::string& line) { warned.push_back(line); };
  }
  void Line(const std::string& text) {
    screen.Write(text);
    screen.LineEnd();
  }
  wmtest::TempDir dir;
  wm::Screen screen;
  std::vector<std::string> warned;
};

TEST_F(LogFaceTest, LongLinesWholeShortOnesAsTheyAreInTheOrderShown) {
  const std::string path = dir / "run.log";
  const std::string longLine = "Runtime error 101 at write " + std::string(70, 'p') + ": full";
  {
    wm::LogFace log(screen, Warned());
    log.Open(path, "HEADER");
    Line("first");
    Line(longLine);           // two rows
    Line(std::string(80, 'q'));  // one row and an empty one the wrap leaves
    Line("");
    Line("last");
    log.Finish();
  }
  EXPECT_EQ(Read(path), "HEADER\nfirst\n" + longLine + "\n" + std::string(80, 'q') + "\n\nlast\n");
}

TEST_F(LogFaceTest, LinesAreWrittenAsTheyScrollOutAndAJoinWaitsForItsLastRow) {
  const std::string path = dir / "run.log";
  wm::LogFace log(screen, Warned());
  log.Open(path, "H");
  Line("a");
  Line(std::string(100, 'b'));  // rows 2 and 3
  Line("c");                    // row 4; the cursor scrolls: "a" goes out
  EXPECT_EQ(Read(path), "H\na\n");
  Line("d");  // the first row of the b's goes out, its rest still shown
  EXPECT_EQ(Read(path), "H\na\n");
  Line("e");
  EXPECT_EQ(Read(path), "H\na\n" + std::string(100, 'b') + "\n");
  log.Finish();
  EXPECT_EQ(Read(path), "H\na\n" + std::string(100, 'b') + "\nc\nd\ne\n");
}

TEST_F(LogFaceTest, LinesBeforeThePathIsKnownAreKeptAndALaterRunAppends) {
  const std::string path = dir / "WM2CV.LOG";
  wmtest::WriteFile(path, wmtest::Bytes{'o', 'l', 'd', '\n'});
  wm::LogFace log(screen, Warned());
  for (int i = 0; i < 6; ++i) Line("row " + std::to_string(i));
  EXPECT_EQ(Read(path), "old\n");
  log.Open(path, "second run");
  EXPECT_EQ(Read(path), "old\nsecond run\nrow 0\nrow 1\nrow 2\n");
  log.Finish();
  EXPECT_EQ(Read(path), "old\nsecond run\nrow 0\nrow 1\nrow 2\nrow 3\nrow 4\nrow 5\n");
}

TEST_F(LogFaceTest, ALogNeverOpenedWritesNothing) {
  wm::LogFace log(screen, Warned());
  for (int i = 0; i < 6; ++i) Line("row");
  log.Finish();
  EXPECT_EQ(log.TakeMessage(), "");
  EXPECT_TRUE(warned.empty());
  EXPECT_TRUE(wmtest::ListDir(dir.path()).empty());
}

struct Unwritable {
  const char* what;
  std::string path;
  const char* reason;
};

TEST_F(LogFaceTest, ALogThatCannotBeWrittenIsSaidOnceAndDropped) {
  const Unwritable cases[] = {
      {"missing directory", dir / "none/run.log", "No such file or directory"},
      {"a directory", dir.path(), "Is a directory"},
      {"a full disk", "/dev/full", "No space left on device"},
  };
  for (const Unwritable& c : cases) {
    SCOPED_TRACE(c.what);
    warned.clear();
    wm::LogFace log(screen, Warned());
    Line("before");
    log.Open(c.path, "H");
    Line("after");
    const std::string said = log.TakeMessage();
    EXPECT_EQ(said, "The log " + c.path + " cannot be written (" + c.reason +
                        "): the conversion goes on without it.");
    for (int i = 0; i < 6; ++i) Line("more");
    log.Finish();
    EXPECT_EQ(log.TakeMessage(), "");
    EXPECT_EQ(warned, std::vector<std::string>{said});
  }
  EXPECT_EQ(wmtest::ListDir(dir.path()), std::vector<std::string>{});
}

// Lines for the log alone come after every row shown before them; those
// rows are not written again when they scroll out or at the end, and the
// rows after carry on in order, before the path is known too.
TEST_F(LogFaceTest, LinesAsideComeAfterTheRowsShownAndNoRowTwice) {
  for (const bool knownFirst : {true, false}) {
    SCOPED_TRACE(knownFirst ? "path known" : "path known later");
    const std::string path = dir / (knownFirst ? "known.log" : "later.log");
    screen = wm::Screen();
    screen.SetWindow(1, 1, 80, 4);
    wm::LogFace log(screen, Warned());
    if (knownFirst) log.Open(path, "H");
    Line("a");
    Line("b");
    log.Aside("aside 1\naside 2\n");
    Line("c");
    Line("d");  // "a" scrolls out: written already
    Line("e");  // and "b"
    log.Aside("aside 3\n");
    Line("f");
    if (!knownFirst) log.Open(path, "H");
    EXPECT_TRUE(log.Whole());
    log.Finish();
    EXPECT_EQ(Read(path), "H\na\nb\naside 1\naside 2\nc\nd\ne\naside 3\nf\n");
  }
}

TEST_F(LogFaceTest, ALogThatFailedIsNoLongerWholeAndTakesNothingAside) {
  wm::LogFace log(screen, Warned());
  Line("before");
  EXPECT_TRUE(log.Whole());
  log.Open(dir / "none/run.log", "H");
  EXPECT_FALSE(log.Whole());
  log.Aside("aside\n");
  log.Finish();
  EXPECT_TRUE(wmtest::ListDir(dir.path()).empty());
}

// A text written twice, first for the log alone while the screen's other
// readers are paused, then on the screen with the log deaf: the log has it
// once, all of it before the second writing, and the lines around it in
// their place; the transcript has what the screen showed, once.
TEST_F(LogFaceTest, ATextWrittenAheadIsInTheLogOnceBeforeItIsShown) {
  const std::string path = dir / "run.log";
  std::string transcript;
  wm::LogFace log(screen, Warned());
  wm::TranscriptFace face(screen, [&](const std::string& s) { transcript += s; });
  log.Open(path, "H");
  Line("before");
  const std::string longLine = std::string(100, 'w');
  auto text = [&] {
    for (int i = 1; i <= 6; ++i) Line("text " + std::to_string(i));
    Line(longLine);  // two rows
  };
  std::string expected = "H\nbefore\n";
  for (int i = 1; i <= 6; ++i) expected += "text " + std::to_string(i) + "\n";
  expected += longLine + "\n";

  const wm::Screen shown = screen;
  screen.PauseReaders(true);
  log.HearMuted(true);
  text();
  log.Aside({});
  log.HearMuted(false);
  screen = shown;  // the readers stay
  screen.PauseReaders(false);
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(transcript, "");

  log.Deafen(true);
  text();
  log.Deafen(false);
  EXPECT_EQ(Read(path), expected);
  Line("after");
  Line("end");
  log.Finish();
  face.Finish();
  EXPECT_EQ(Read(path), expected + "after\nend\n");
  EXPECT_EQ(transcript, "before\ntext 1\ntext 2\ntext 3\ntext 4\ntext 5\ntext 6\n" +
                            std::string(100, 'w') + "\nafter\nend\n");
  EXPECT_TRUE(warned.empty());
}

}  // namespace

namespace {

// Lines held are in the log once the holding ends, or before a wait for a
// key, in their order after the lines before them; a signal that ends the
// run writes them before its last line.
TEST(LogFaceHeld, LinesHeldAreWrittenTogetherAndBeforeASignalsLastLine) {
  wmtest::TempDir dir;
  wm::Screen screen;
  screen.SetWindow(1, 1, 80, 4);
  auto line = [&screen](const std::string& text) {
    screen.Write(text);
    screen.LineEnd();
  };
  const std::string path = dir / "run.log";
  wm::LogFace log(screen, [](const std::string&) {});
  log.Open(path, "H");
  for (const char* l : {"a", "b", "c", "d"}) line(l);
  log.HoldLines(true);
  line("e");
  line("f");
  EXPECT_EQ(Read(path), "H\na\n");
  log.HoldLines(false);
  EXPECT_EQ(Read(path), "H\na\nb\nc\n");
  log.HoldLines(true);
  line("g");
  log.Refresh(false);
  EXPECT_EQ(Read(path), "H\na\nb\nc\n");
  log.Refresh(true);  // a wait for a key
  EXPECT_EQ(Read(path), "H\na\nb\nc\nd\n");
  line("h");
  line("i");
  const std::string ended = "=== ended: stopped by SIGTERM, exit 143\n";
  wm::LogFace::EndFromSignal(ended.data(), ended.size());
  EXPECT_EQ(Read(path), "H\na\nb\nc\nd\ne\nf\n" + ended);
}

}  // namespace
