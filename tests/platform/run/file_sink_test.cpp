// The run's side of the file door's notices: each goes into the stream,
// and one the door says at once shows as a row of its own, byte for byte.
#include "platform/run/file_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/face.h"
#include "platform/run/notices.h"

#include "support/fresh_notices.h"

namespace {

struct Heard : wm::note::Listener {
  Heard() { wm::note::Listen(this); }
  ~Heard() override { wm::note::Unlisten(this); }
  void OnNotice(const wm::note::Notice& n) override { notices.push_back(n); }
  std::vector<wm::note::Notice> notices;
};

class FileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { wm::ResetConsole(); }
  wmtest::FreshNotices notices;

  static wm::note::Notice Warning(std::string text) {
    wm::note::Notice n;
    n.kind = wm::note::Kind::kWarning;
    n.text = std::move(text);
    n.dosPath = "C:\\CV\\USERS.DAT";
    n.advice = "Give it back.";
    return n;
  }
};

// Said in the middle of a row, the text starts a row of its own, and the
// cursor is at the start of the next one; said at the start of a row, no
// blank row comes before it. Either way the notice is raised as given.
TEST_F(FileSinkTest, SayShowsTheTextAsARowOfItsOwnAndRaisesIt) {
  for (bool midRow : {true, false}) {
    SCOPED_TRACE(midRow);
    wm::ResetConsole();
    Heard heard;
    if (midRow) wm::con::Write("Users ...");
    const int row = wm::con::WhereY();
    wm::RunFileSink().Say(Warning("USERS.DAT could not keep its owner sysop:users (x)."));
    const int textRow = midRow ? row + 1 : row;
    EXPECT_EQ(wm::con::ScreenModel().RowText(textRow), "USERS.DAT could not keep its owner sysop:users (x).");
    if (midRow) {
      EXPECT_EQ(wm::con::ScreenModel().RowText(row), "Users ...");
    }
    EXPECT_EQ(wm::con::WhereX(), 1);
    EXPECT_EQ(wm::con::WhereY(), textRow + 1);
    ASSERT_EQ(heard.notices.size(), 1u);
    EXPECT_EQ(heard.notices[0].kind, wm::note::Kind::kWarning);
    EXPECT_EQ(heard.notices[0].dosPath, "C:\\CV\\USERS.DAT");
    EXPECT_EQ(heard.notices[0].advice, "Give it back.");
  }
}

// Raised only, a notice goes into the stream and leaves the screen alone.
TEST_F(FileSinkTest, RaiseLeavesTheScreenAlone) {
  Heard heard;
  wm::con::Write("Users ...");
  const wm::Screen before = wm::con::ScreenModel();
  wm::RunFileSink().Raise(Warning("a warning"));
  ASSERT_EQ(heard.notices.size(), 1u);
  EXPECT_EQ(heard.notices[0].text, "a warning");
  for (int r = 1; r <= wm::Screen::kRows; ++r) EXPECT_EQ(wm::con::ScreenModel().RowText(r), before.RowText(r));
  EXPECT_EQ(wm::con::WhereX(), 10);
}

}  // namespace
