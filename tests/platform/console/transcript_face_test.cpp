// The transcript face: each line whole (the rows a long text ran over
// joined), sent as soon as it ends, and on a plain terminal the text up to
// the cursor shown before a wait for a key.
#include "platform/console/transcript_face.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console/screen.h"

namespace {

class TranscriptFaceTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetWindow(1, 1, 80, 4); }
  void Line(const std::string& text) {
    screen.Write(text);
    screen.LineEnd();
  }
  std::string All() const {
    std::string s;
    for (const std::string& p : sent) s += p;
    return s;
  }
  wm::Screen screen;
  std::vector<std::string> sent;
};

TEST_F(TranscriptFaceTest, EachLineWholeAndAnEightyColumnRowAlone) {
  const std::string longLine = "Looked for " + std::string(150, 'p') + "/CORVANTA.DAT";
  // A blank where the text ran past column 80 stays in the line.
  const std::string broken = std::string(79, 'w') + " word";
  {
    wm::TranscriptFace face(screen, [this](const std::string& s) { sent.push_back(s); });
    Line("first");
    Line(longLine);              // two rows and a bit
    Line(std::string(80, 'q'));  // one row and the empty one the wrap leaves
    Line("");
    Line(broken);
    Line("last");
    face.Finish();
  }
  EXPECT_EQ(All(), "first\n" + longLine + "\n" + std::string(80, 'q') + "\n\n" + broken + "\nlast\n");
  // Sent a line at a time, each as it ended.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0], "first\n");
  EXPECT_EQ(sent[1], longLine + "\n");
}

TEST_F(TranscriptFaceTest, ALineIsSentWhenItsLastRowScrollsOut) {
  wm::TranscriptFace face(screen, [this](const std::string& s) { sent.push_back(s); });
  Line("a");
  Line(std::string(100, 'b'));  // rows 2 and 3
  Line("c");                    // "a" scrolls out
  EXPECT_EQ(All(), "a\n");
  Line("d");  // the first row of the b's goes out, its rest still shown
  EXPECT_EQ(All(), "a\n");
  Line("e");
  EXPECT_EQ(All(), "a\n" + std::string(100, 'b') + "\n");
  face.Refresh(true);  // no wait sends what is not final
  EXPECT_EQ(All(), "a\n" + std::string(100, 'b') + "\n");
  face.Finish();
  EXPECT_EQ(All(), "a\n" + std::string(100, 'b') + "\nc\nd\ne\n");
}

TEST_F(TranscriptFaceTest, AVeryLongLineGoesOutInPartsOfOneLine) {
  const std::string huge(20000, 'h');
  wm::TranscriptFace face(screen, [this](const std::string& s) { sent.push_back(s); });
  Line(huge);
  Line("after");
  face.Finish();
  EXPECT_EQ(All(), huge + "\nafter\n");
  EXPECT_GT(sent.size(), 2u);
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
  return s;
}

TEST_F(TranscriptFaceTest, APlainTerminalSeesTheQuestionAndTheAnswerAsTyped) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    auto face = wm::TranscriptFace::OnPlainTerminal(screen, fds[1]);
    Line("banner");
    screen.Write("Where? : ");
    face->Refresh(true);  // waiting for a key
    screen.Write("ab");
    face->Refresh(true);
    screen.Write("\b \b");  // Backspace
    face->Refresh(true);
    screen.Write("c");
    screen.LineEnd();
    Line(std::string(85, 'x'));
    screen.Write("Next? ");
    face->Refresh(true);
    face->Finish();
  }
  ::close(fds[1]);
  const std::string out = ReadAll(fds[0]);
  ::close(fds[0]);
  EXPECT_EQ(out, "banner\nWhere? : ab\b \bc\n" + std::string(85, 'x') + "\nNext? \n");
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

}  // namespace

namespace {

// Lines held go out together when the holding ends, before a wait for a
// key and before anything sent after them; every piece sent is whole lines,
// however many are held, and the text is the one sent line by line.
TEST_F(TranscriptFaceTest, LinesHeldGoOutTogetherWholeAndInOrder) {
  auto show = [this](wm::TranscriptFace& face, bool hold) {
    for (const char* l : {"a", "b", "c", "d"}) Line(l);
    if (hold) face.HoldLines(true);
    Line("e");
    Line(std::string(100, 'f'));  // two rows
    Line("g");
    const std::size_t whileHeld = sent.size();
    if (hold) face.HoldLines(false);
    const std::size_t released = sent.size();
    if (hold) face.HoldLines(true);
    for (const char* l : {"h", "i", "j"}) Line(l);
    face.Refresh(true);  // a wait for a key
    const std::size_t waited = sent.size();
    for (int i = 0; i < 120; ++i) Line(std::to_string(i) + std::string(70, 'x'));  // more than a send holds
    face.Finish();
    return std::vector<std::size_t>{whileHeld, released, waited};
  };
  std::string lineByLine;
  {
    wm::TranscriptFace face(screen, [this](const std::string& s) { sent.push_back(s); });
    show(face, false);
    lineByLine = All();
  }
  sent.clear();
  screen = wm::Screen();
  screen.SetWindow(1, 1, 80, 4);
  wm::TranscriptFace face(screen, [this](const std::string& s) { sent.push_back(s); });
  const std::vector<std::size_t> at = show(face, true);
  EXPECT_EQ(All(), lineByLine);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(at[0], 1u);  // "a" only: the rest held
  EXPECT_EQ(at[1], 2u);
  EXPECT_EQ(sent[1], "b\nc\nd\ne\n");
  EXPECT_EQ(at[2], 3u);
  EXPECT_EQ(sent[2], std::string(100, 'f') + "\ng\n");
  EXPECT_LT(sent.size(), 8u);  // the 120 lines still held go out in a few sends
  for (const std::string& s : sent) {
    EXPECT_EQ(s.back(), '\n');
    EXPECT_LE(s.size(), 4096u + 8u);
  }
}

// A signal that ends the run sends the lines held for the standard output
// (those of the transcript that writes there).
TEST_F(TranscriptFaceTest, ASignalSendsTheLinesHeldForTheStandardOutput) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(p[1], STDOUT_FILENO), STDOUT_FILENO);
  {
    // A face of its own sink holds nothing for the standard output.
    wm::TranscriptFace own(screen, [this](const std::string& s) { sent.push_back(s); });
    for (const char* l : {"p", "q", "r", "s", "t"}) Line(l);
    own.HoldLines(true);
    Line("u");
    wm::TranscriptFace::FlushFromSignal();
    own.HoldLines(false);
    EXPECT_EQ(All(), "p\nq\nr\n");  // sent by the face alone
  }
  screen = wm::Screen();
  screen.SetWindow(1, 1, 80, 4);
  {
    wm::TranscriptFace face(screen);
    for (const char* l : {"a", "b", "c", "d"}) Line(l);
    face.HoldLines(true);
    Line("e");
    Line("f");
    wm::TranscriptFace::FlushFromSignal();
    wm::TranscriptFace::FlushFromSignal();  // once only
  }
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(p[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  close(p[0]);
  EXPECT_EQ(out, "a\nb\nc\n");
}

}  // namespace
