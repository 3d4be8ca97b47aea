// The table of FileBases the message pass has taken: the first area of each
// FileBase in any case, over many areas, within its bound of bytes.
#include "convert/messages/file_base_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The FileBases as the records hold them; `same` compares as the pass does,
// in any case.
struct Areas {
  std::vector<std::string> fileBases;
  int asked = 0;
  static std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::int64_t Take(wm::FileBaseTable& table, const std::string& fileBase) {
    const std::uint32_t area = std::uint32_t(fileBases.size());
    fileBases.push_back(fileBase);
    return table.FirstOrAdd(fileBase, area, [&](std::uint32_t earlier) {
      ++asked;
      return Upper(fileBases.at(earlier)) == Upper(fileBase);
    });
  }
};

struct TableCase {
  const char* name;
  std::vector<std::string> fileBases;  // in the order the areas are taken
  std::vector<std::int64_t> first;     // what each one gives
};

const TableCase kCases[] = {
    {"each its own", {"GENERAL", "NETMAIL", "SYSOP"}, {-1, -1, -1}},
    {"the same in three cases", {"SAME", "same", "Same"}, {-1, 0, 0}},
    {"two pairs crossed", {"A", "B", "a", "b", "A"}, {-1, -1, 0, 1, 0}},
    {"eight letters, one apart", {"ABCDEFGH", "ABCDEFGI", "abcdefgh"}, {-1, -1, 0}},
    {"a prefix is another", {"AB", "ABC", "A", "abc"}, {-1, -1, -1, 1}},
    {"empty", {"", "X", ""}, {-1, -1, 0}},
    {"not letters stay as they are", {"A-1", "a_1", "A-1"}, {-1, -1, 0}},
};

TEST(FileBaseTable, GivesTheFirstAreaOfEachFileBaseInAnyCase) {
  for (const TableCase& c : kCases) {
    SCOPED_TRACE(c.name);
    wm::FileBaseTable table;
    Areas areas;
    for (std::size_t k = 0; k < c.fileBases.size(); ++k)
      EXPECT_EQ(areas.Take(table, c.fileBases[k]), c.first[k]) << c.fileBases[k];
  }
}

// Past many growths every FileBase is still found, as the first area that
// took it, and the table keeps under 19 bytes an area.
TEST(FileBaseTable, ManyAreasAreFoundAgainWithinTheirBound) {
  constexpr int kAreas = 100000;
  wm::FileBaseTable table;
  Areas areas;
  char name[16];
  for (int k = 0; k < kAreas; ++k) {
    std::snprintf(name, sizeof name, "Q%06d", k);
    ASSERT_EQ(areas.Take(table, name), -1) << name;
  }
  EXPECT_EQ(table.Size(), std::size_t(kAreas));
  EXPECT_LE(table.Bytes(), std::size_t(kAreas) * 19);
  // Distinct FileBases are told apart by the hash alone, nearly always.
  EXPECT_LT(areas.asked, 10);
  for (int k = 0; k < kAreas; k += 7) {
    std::snprintf(name, sizeof name, "q%06d", k);
    ASSERT_EQ(areas.Take(table, name), k) << name;
  }
  EXPECT_EQ(table.Size(), std::size_t(kAreas));
}

// Where the caller says an earlier area of the same hash is another
// FileBase, the table goes on past it and keeps the new one as well.
TEST(FileBaseTable, AnEarlierAreaOfTheSameHashButAnotherFileBaseIsPassed) {
  wm::FileBaseTable table;
  int asked = 0;
  auto never = [&](std::uint32_t) {
    ++asked;
    return false;
  };
  EXPECT_EQ(table.FirstOrAdd("SAME", 0, never), -1);
  EXPECT_EQ(table.FirstOrAdd("SAME", 1, never), -1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(table.Size(), 2u);
  std::vector<std::uint32_t> seen;
  EXPECT_EQ(table.FirstOrAdd("same", 2, [&](std::uint32_t e) {
    seen.push_back(e);
    return e == 1;
  }), 1);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1}));
}

}  // namespace
