#include "convert/misc/record_copies.h"

#include <gtest/gtest.h>

#include "common/directories.h"
#include "platform/dos_path.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

struct Copy {
  void (*convert)();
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
    for (const Copy& c : kCopies) c.convert();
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
  wm::TargetDataDir = wm::SourceDataDir;
  for (int i = 0; i < 3; ++i)
    wmtest::WriteFile(root_ / (std::string("src/") + kCopies[i].source),
                      Pattern(kCopies[i].recordSize + 1, i));
  RunAll();
  EXPECT_EQ(wmtest::ReadFile(root_ / "src/CONFRENC.DAT"), Pattern(1674 + 1, 2));
  Bytes texts = Pattern(118 + 1, 0);
  texts.resize(2 * 118, 0);
  EXPECT_EQ(wmtest::ReadFile(root_ / "src/TBASES.DAT"), texts);
}

}  // namespace
