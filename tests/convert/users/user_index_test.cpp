// NAMES.LST copied into USERS.IDX.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/testing/faulty_file_system.h"
#include "support/step_env.h"
#include "convert/users/user_index.h"

namespace {

using wmtest::Bytes;

// Bytes run from 1 to 251 and are never zero, so a zero tail can't be mistaken for copied data.
Bytes Names(std::size_t bytes) {
  Bytes b(bytes);
  for (std::size_t i = 0; i < bytes; ++i) b[i] = std::uint8_t(i % 251 + 1);
  return b;
}

class UserIndexTest : public ::testing::Test {
 protected:
  wmtest::StepEnv env_;
};

TEST_F(UserIndexTest, RecordsAreCopiedAndAPartRecordGetsAZeroTail) {
  struct Case { std::size_t bytes, outBytes; } cases[] = {
      {0, 0}, {39, 39}, {3 * 39, 3 * 39}, {3 * 39 + 10, 4 * 39}, {5000 * 39 + 38, 5001 * 39}};
  for (const Case& c : cases) {
    Bytes names = Names(c.bytes);
    env_.Put("src/data/NAMES.LST", names);
    // The old target is longer than the output of the first four cases, so leftover bytes would
    // show if it weren't truncated.
    env_.Put("tgt/data/USERS.IDX", Bytes(500, 0x99));
    ASSERT_EQ(wmtest::RunStep(wm::ConvertUserIndex), -1);
    Bytes want = names;
    want.resize(c.outBytes, 0);
    EXPECT_EQ(env_.Get("tgt/data/USERS.IDX"), want) << c.bytes;
  }
  EXPECT_EQ(wmtest::ScreenRow(1), "");
}

TEST_F(UserIndexTest, MissingIndexIsSilentAndLeavesTheTargetAlone) {
  Bytes installers(78, 0x21);
  env_.Put("tgt/data/USERS.IDX", installers);
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUserIndex), -1);
  EXPECT_EQ(env_.Get("tgt/data/USERS.IDX"), installers);
  EXPECT_EQ(wmtest::ScreenRow(1), "");
  // The cursor still in column 1 also rules out blanks, which an empty row text might not reveal.
  EXPECT_EQ(wm::con::WhereX(), 1);
}

TEST_F(UserIndexTest, AFailureAfterTheOpenIsARuntimeError) {
  // Operation 1 is the probed open; every later one is checked.
  env_.Put("src/data/NAMES.LST", Names(10 * 39));
  wm::fs::ResetOperationCount();
  // A run without faults gives the number of operations, which bounds the loop below.
  ASSERT_EQ(wmtest::RunStep(wm::ConvertUserIndex), -1);
  const std::uint64_t operations = wm::fs::OperationCount();
  for (std::uint64_t nth = 2; nth <= operations; ++nth) {
    for (auto kind : {wm::fs::FaultKind::DiskFull, wm::fs::FaultKind::ShortRead}) {
      // Clears the previous run's message, so row 1 can only hold this one's.
      wm::ResetConsole();
      wm::fs::ResetOperationCount();
      wm::fs::InjectFault(nth, kind);
      int code = wmtest::RunStep(wm::ConvertUserIndex);
      // Operation 0 is never reached, so this disarms the fault before the next round.
      wm::fs::InjectFault(0, kind);
      EXPECT_GT(code, 0) << "operation " << nth;
      // Searching backwards from position 0 can match only there, which makes this a prefix test.
      EXPECT_EQ(wmtest::ScreenRow(1).rfind("Runtime error ", 0), 0u) << nth;
    }
  }
}

}  // namespace
