#include "convert/misc/record_copies.h"

#include <gtest/gtest.h>

#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

struct Copy {
  void (*convert)(const wm::Directories&);
  const char* source;
  const char* target;
  std::size_t recordSize;
};

const Copy kCopies[] = {
    {wm::ConvertTextAreas, "GFILES.DAT", "TBASES.DAT", 118},
    {wm::ConvertExtendedDescriptions, "VERBOSE.DAT", "EXTENDED.DAT", 204},
    {wm::ConvertConferences, "CONFRENC.DAT", "CONFRENC.DAT", 1674},
};

Bytes Pattern(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed * 31 + i * 3 + 1);
  return b;
}

class RecordCopiesTest : public ::testing::Test {
 protected:
  void RunAll() {
    wm::dos::ForgetCache();
    for (const Copy& c : kCopies) c.convert(root_.dirs);
  }
  wmtest::StepEnv root_{wmtest::StepEnv::Tree::kFlat};
};

// Each copy reads its own file with its own record size: two whole records
// and a partial one, whose tail becomes zero.
TEST_F(RecordCopiesTest, EachFileIsCopiedRecordByRecord) {
  for (int i = 0; i < 3; ++i)
    wmtest::WriteFile(root_ / (std::string("src/") + kCopies[i].source),
                      Pattern(2 * kCopies[i].recordSize + 5, i));
  RunAll();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(kCopies[i].target);
    Bytes expected = Pattern(2 * kCopies[i].recordSize + 5, i);
    expected.resize(3 * kCopies[i].recordSize, 0);
    EXPECT_EQ(wmtest::ReadFile(root_ / (std::string("tgt/") + kCopies[i].target)), expected);
  }
}

// A missing source leaves its target as it was and keeps no other copy from
// running.
TEST_F(RecordCopiesTest, CopiesAreIndependent) {
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(kCopies[missing].source);
    for (int i = 0; i < 3; ++i) {
      std::string src = root_ / (std::string("src/") + kCopies[i].source);
      std::remove(src.c_str());
      if (i != missing) wmtest::WriteFile(src, Pattern(kCopies[i].recordSize, i));
      wmtest::WriteFile(root_ / (std::string("tgt/") + kCopies[i].target), Pattern(9, 9));
    }
    RunAll();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(wmtest::ReadFile(root_ / (std::string("tgt/") + kCopies[i].target)),
                i == missing ? Pattern(9, 9) : Pattern(kCopies[i].recordSize, i));
  }
}

TEST_F(RecordCopiesTest, OneDataDirectoryLeavesConferencesUntouched) {
  root_.dirs.targetData = root_.dirs.sourceData;
  for (int i = 0; i < 3; ++i)
    wmtest::WriteFile(root_ / (std::string("src/") + kCopies[i].source),
                      Pattern(kCopies[i].recordSize + 1, i));
  RunAll();
  EXPECT_EQ(wmtest::ReadFile(root_ / "src/CONFRENC.DAT"), Pattern(1674 + 1, 2));
  Bytes texts = Pattern(118 + 1, 0);
  texts.resize(2 * 118, 0);
  EXPECT_EQ(wmtest::ReadFile(root_ / "src/TBASES.DAT"), texts);
}

// A GFILES.DAT record: the name Str[40] at 0, the area's directory at 41,
// every other byte from a pattern.
Bytes TextArea(const std::string& name, const std::string& dir, int seed) {
  Bytes r = Pattern(118, seed);
  wmtest::SetStr(r, 0, name);
  wmtest::SetStr(r, 41, dir);
  return r;
}

// A text-file area whose own directory is not there is said on a row of
// its own below the step's announcement, in colour 12, and raised as a
// notice; the records are copied as ever, and "Done." follows in the
// announcement's colour.
TEST_F(RecordCopiesTest, ATextAreaWhoseOwnDirectoryIsNotThereIsSaid) {
  wmtest::MakeDirs(root_ / "text/rules");
  const struct {
    const char* name;
    const char* dir;
    const char* host;  // below the tree, as the notice gives it; "" when it is there
  } areas[] = {
      {"Rules", "text\\rules\\", ""},
      {"Modem Help", "text\\modems\\", "text/modems/"},
      {"\x03" "1Fido", "TEXT\\FIDO", "text/FIDO"},
  };
  Bytes gfiles;
  for (int k = 0; k < 3; ++k) {
    Bytes r = TextArea(areas[k].name, areas[k].dir, k);
    gfiles.insert(gfiles.end(), r.begin(), r.end());
  }
  wmtest::WriteFile(root_ / "src/GFILES.DAT", gfiles);
  wm::fs::ForgetReads();
  wm::con::Write("Performing miscellaneous conversions...");
  wm::con::SetColor(11);
  wm::dos::ForgetCache();
  wm::ConvertTextAreas(root_.dirs);
  wm::con::WriteLine("Done.");

  EXPECT_EQ(wmtest::ReadFile(root_ / "tgt/TBASES.DAT"), gfiles);
  const wm::Screen& screen = wm::con::ScreenModel();
  EXPECT_EQ(screen.RowText(1), "Performing miscellaneous conversions...");
  int row = 2;
  std::vector<std::string> said;
  for (int k = 1; k < 3; ++k) {
    const std::string host = root_ / areas[k].host;
    const std::string name = k == 2 ? "Fido" : areas[k].name;  // the colour code left out
    const std::string line = "Text-file area " + std::to_string(k + 1) + " (" + name +
                             "): its directory " + areas[k].dir + " is not there (" + host + ").";
    std::string shown;
    for (int r = row; shown.size() < line.size(); ++r) {
      std::string t = screen.RowText(r);
      t.resize(80, ' ');
      shown += t;
    }
    EXPECT_EQ(shown.substr(0, line.size()), line);
    EXPECT_EQ(screen.At(1, row).attr & 0x0F, 12);
    row += int(line.size() + 79) / 80;
    said.push_back(line);
  }
  EXPECT_EQ(screen.RowText(row), "Done.");
  EXPECT_EQ(screen.At(1, row).attr & 0x0F, 11);

  ASSERT_EQ(wm::note::All().size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const wm::note::Notice& n = wm::note::All()[std::size_t(k)];
    EXPECT_EQ(n.kind, wm::note::Kind::kWarning);
    EXPECT_EQ(n.text, said[std::size_t(k)]);
    EXPECT_EQ(n.dosPath, areas[k + 1].dir);
    EXPECT_EQ(n.hostPath, root_ / areas[k + 1].host);
  }
}

// Every directory there: the step stays silent.
TEST_F(RecordCopiesTest, TextAreasWhoseDirectoriesAreThereAreCopiedSilently) {
  wmtest::MakeDirs(root_ / "text/rules");
  wmtest::WriteFile(root_ / "src/GFILES.DAT", TextArea("Rules", "Text\\Rules\\", 1));
  wm::fs::ForgetReads();
  wm::con::Write("Performing miscellaneous conversions...");
  wm::dos::ForgetCache();
  wm::ConvertTextAreas(root_.dirs);
  wm::con::WriteLine("Done.");
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "Performing miscellaneous conversions...Done.");
  EXPECT_TRUE(wm::note::All().empty());
  EXPECT_EQ(wmtest::ReadFile(root_ / "tgt/TBASES.DAT"), TextArea("Rules", "Text\\Rules\\", 1));
}

}  // namespace
