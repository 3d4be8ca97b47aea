/*
 * Checks that the file-area step copies UPLOADS.DAT to FBASES.DAT without printing, fills up a
 * partial last record, and leaves the target alone when the source is missing.
 */
#include "convert/files/file_areas.h"

#include <gtest/gtest.h>

#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/console/face.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

class FileAreasTest : public ::testing::Test {
 protected:
  wmtest::StepEnv root_{wmtest::StepEnv::Tree::kFlat};
};

TEST_F(FileAreasTest, UploadsIsCopiedIntoFbasesSilently) {
  // Two whole records and 100 bytes of a third.
  Bytes uploads(2 * 237 + 100);
  for (std::size_t i = 0; i < uploads.size(); ++i) uploads[i] = std::uint8_t(i * 5 + 3);
  wmtest::SetStr(uploads, 41, "UTILS");
  wmtest::WriteFile(root_ / "src/UPLOADS.DAT", uploads);

  wm::ConvertFileAreas(root_.dirs);

  Bytes expected = uploads;
  // The partial record is filled up with zeros: 574 bytes become 711.
  expected.resize(3 * 237, 0);
  EXPECT_EQ(wmtest::ReadFile(root_ / "tgt/FBASES.DAT"), expected);
  // An empty first row and a cursor still in column 1 show that nothing was printed.
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "");
  EXPECT_EQ(wm::con::ScreenModel().CursorCol(), 1);
}

TEST_F(FileAreasTest, MissingUploadsLeavesFbasesAsItWas) {
  wmtest::WriteFile(root_ / "tgt/FBASES.DAT", {1, 2, 3});
  wm::ConvertFileAreas(root_.dirs);
  EXPECT_EQ(wmtest::ReadFile(root_ / "tgt/FBASES.DAT"), (Bytes{1, 2, 3}));
}

}  // namespace
