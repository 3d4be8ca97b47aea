/*
 * Checks the conversion of message area definitions from 223-byte BOARDS.DAT records to 272-byte
 * MBASES.DAT records, first one record in memory, then whole files through the step. Board makes a
 * source record whose values depend on its number, Build converts it, and the tests compare the
 * result at fixed offsets. The file tests write the input into the fixture's tree, run the step
 * and read the output back; a run gives -1 when the step finishes and 1 when it stops.
 */
#include "convert/messages/area_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "support/fixture.h"
#include "support/step_env.h"

namespace {

using wmtest::Bytes;

constexpr std::size_t kBoardSize = 223;
constexpr std::size_t kAreaSize = 272;

// A BOARDS.DAT record with every byte set, garbage after the strings too.
Bytes Board(int i) {
  Bytes b(kBoardSize);
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = std::uint8_t(0x90 + i * 11 + k * 3);
  // The literals are split because a hex escape takes in the hex digits after it: \x033 would be
  // read as one character.
  wmtest::SetStr(b, 0, "\x03" "3Area \x03" "5" + std::to_string(i));
  wmtest::SetStr(b, 41, "AREA" + std::to_string(i));
  wmtest::SetStr(b, 50, "Tag " + std::to_string(i));
  wmtest::SetStr(b, 91, "pw" + std::to_string(i));
  wmtest::SetStr(b, 112, "s10");
  wmtest::SetStr(b, 133, "s20");
  wmtest::SetU16(b, 154, std::uint16_t(500 + i));
  b[156] = std::uint8_t(i);
  b[157] = 0;
  b[158] = 2;
  // One character more than the target field holds, so the conversion has to cut it to 50.
  wmtest::SetStr(b, 160, std::string(51, 'o'));
  b[212] = 0x21;
  b[213] = 0x22;
  b[214] = 0x23;
  wmtest::SetU16(b, 215, 1);
  wmtest::SetU16(b, 217, 234);
  wmtest::SetU16(b, 219, 56);
  wmtest::SetU16(b, 221, 0xFFFF);
  return b;
}

// The expected form of a string field: length byte, text cut to the capacity, zeros to the end.
// Board leaves garbage after its strings, so comparing whole fields shows that none of it is
// carried over.
Bytes Field(const std::string& text, std::size_t capacity) {
  Bytes f(capacity + 1, 0);
  wmtest::SetStr(f, 0, text.substr(0, capacity));
  return f;
}

Bytes Build(const Bytes& board) {
  // A byte the conversion leaves unwritten stays 0xEE, so the six zeros expected at offset 266
  // must have been written.
  Bytes t(kAreaSize, 0xEE);
  wm::BuildMsgAreaRecord(t.data(), board.data());
  return t;
}

TEST(AreaDefinitions, EveryFieldComesFromItsSource) {
  Bytes t = Build(Board(4));
  EXPECT_EQ(wmtest::Slice(t, 0, 41), Field("\x03" "3Area \x03" "54", 40));
  EXPECT_EQ(wmtest::Slice(t, 41, 9), Field("AREA4", 8));
  EXPECT_EQ(wmtest::Slice(t, 50, 41), Field("Tag 4", 40));
  EXPECT_EQ(wmtest::Slice(t, 91, 21), Field("s10", 20));
  EXPECT_EQ(wmtest::Slice(t, 112, 21), Field("s20", 20));
  // No string in Board reads s200 or s255, so this field and the next are constants of the
  // conversion.
  EXPECT_EQ(wmtest::Slice(t, 133, 21), Field("s200", 20));
  EXPECT_EQ(wmtest::Slice(t, 154, 21), Field("s255", 20));
  EXPECT_EQ(wmtest::U16(t, 175), 504);
  EXPECT_EQ(t[177], 4);
  EXPECT_EQ(wmtest::Slice(t, 178, 21), Field("pw4", 20));
  EXPECT_EQ(wmtest::U16(t, 199), 0x0060);
  EXPECT_EQ(wmtest::U16(t, 201), 1);
  EXPECT_EQ(wmtest::Slice(t, 203, 51), Field(std::string(50, 'o'), 50));
  EXPECT_EQ(t[254], 1);
  EXPECT_EQ(t[255], 0x21);
  EXPECT_EQ(t[256], 0x22);
  EXPECT_EQ(t[257], 0x23);
  EXPECT_EQ(wmtest::U16(t, 258), 1);
  EXPECT_EQ(wmtest::U16(t, 260), 234);
  EXPECT_EQ(wmtest::U16(t, 262), 56);
  EXPECT_EQ(wmtest::U16(t, 264), 0xFFFF);
  EXPECT_EQ(wmtest::Slice(t, 266, 6), Bytes(6, 0));
}

// A length above the capacity is taken as the capacity, 0xFF as 40 and 21 as 20, and that many
// bytes are copied as they stand, garbage included.
TEST(AreaDefinitions, DamagedLengthBytesCountAsTheirCapacity) {
  Bytes b = Board(1);
  b[0] = 0xFF;
  b[91] = 21;
  b[160] = 52;
  Bytes t = Build(b);
  EXPECT_EQ(t[0], 40);
  EXPECT_EQ(wmtest::Slice(t, 1, 40), wmtest::Slice(b, 1, 40));
  EXPECT_EQ(t[178], 20);
  EXPECT_EQ(wmtest::Slice(t, 179, 20), wmtest::Slice(b, 92, 20));
  EXPECT_EQ(t[203], 50);
  EXPECT_EQ(wmtest::Slice(t, 204, 50), wmtest::Slice(b, 161, 50));
}

// Every row has 0x60 set. Source bits 0x01 and 0x02 change places, 0x04 becomes 0x10, and 0x10 and
// 0x20 go to the second byte as 0x08 and 0x10. The other three bits have no effect, so 0x37 gives
// the same as 0xFF.
TEST(AreaDefinitions, AreaFlagsTable) {
  const struct {
    std::uint8_t source;
    std::uint8_t byte199, byte200;
  } cases[] = {
      {0x00, 0x60, 0x00}, {0x02, 0x61, 0x00}, {0x01, 0x62, 0x00}, {0x04, 0x70, 0x00},
      {0x10, 0x60, 0x08}, {0x20, 0x60, 0x10}, {0x08, 0x60, 0x00}, {0x40, 0x60, 0x00},
      {0x80, 0x60, 0x00}, {0xFF, 0x73, 0x18}, {0x37, 0x73, 0x18},
  };
  for (const auto& c : cases) {
    Bytes b = Board(0);
    b[157] = c.source;
    Bytes t = Build(b);
    EXPECT_EQ(t[199], c.byte199) << int(c.source);
    EXPECT_EQ(t[200], c.byte200) << int(c.source);
  }
}

TEST(AreaDefinitions, AreaKindTable) {
  const struct {
    std::uint8_t source;
    std::uint16_t target;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {255, 0}};
  for (const auto& c : cases) {
    Bytes b = Board(0);
    b[158] = c.source;
    EXPECT_EQ(wmtest::U16(Build(b), 201), c.target) << int(c.source);
  }
}

class AreaDefinitionsFileTest : public ::testing::Test {
 protected:

  int Run() { return wmtest::RunStep(wm::ConvertAreaDefinitions); }
  wmtest::StepEnv root_{wmtest::StepEnv::Tree::kFlat};
};

TEST_F(AreaDefinitionsFileTest, RecordKBecomesRecordK) {
  Bytes boards;
  for (int i = 0; i < 3; ++i) {
    Bytes b = Board(i);
    boards.insert(boards.end(), b.begin(), b.end());
  }
  boards.insert(boards.end(), 100, 0x55);  // a part-record tail is not a record
  wmtest::WriteFile(root_ / "src/BOARDS.DAT", boards);
  // Longer than the 816 bytes of three records, so the size check shows that nothing of the old
  // file is left at the end.
  wmtest::WriteFile(root_ / "tgt/MBASES.DAT", Bytes(5000, 0x77));

  EXPECT_EQ(Run(), -1);

  Bytes out = wmtest::ReadFile(root_ / "tgt/MBASES.DAT");
  ASSERT_EQ(out.size(), 3 * kAreaSize);
  for (int i = 0; i < 3; ++i) {
    Bytes rec = wmtest::Slice(out, i * kAreaSize, kAreaSize);
    EXPECT_EQ(wmtest::GetStr(rec, 41), "AREA" + std::to_string(i));
    EXPECT_EQ(wmtest::U16(rec, 175), 500 + i);
    EXPECT_EQ(wmtest::GetStr(rec, 133), "s200");
  }
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "");
}

TEST_F(AreaDefinitionsFileTest, EmptyBoardsGivesEmptyMbases) {
  wmtest::WriteFile(root_ / "src/BOARDS.DAT", {});
  EXPECT_EQ(Run(), -1);
  ASSERT_TRUE(wmtest::Exists(root_ / "tgt/MBASES.DAT"));
  EXPECT_TRUE(wmtest::ReadFile(root_ / "tgt/MBASES.DAT").empty());
}

TEST_F(AreaDefinitionsFileTest, MissingBoardsStopsWithoutTouchingMbases) {
  wmtest::WriteFile(root_ / "tgt/MBASES.DAT", {1, 2, 3});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(wm::con::ScreenModel().RowText(1), "Error accessing BOARDS.DAT");
  EXPECT_EQ(wmtest::ReadFile(root_ / "tgt/MBASES.DAT"), (Bytes{1, 2, 3}));
}

}  // namespace
