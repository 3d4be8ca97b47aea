// The rehearsal store's tables of keys and of links: what they keep is what
// was put or listed, never another path's, and they forget at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/rehearsal_keys.h"
#include "support/fixture.h"

namespace {

namespace store = wm::fs::rehearsal;

// A name and its number, built apart from the literal (gcc 12 warns
// falsely of an overlap in `"F" + std::to_string(i)`).
std::string Numbered(const char* name, int i, const char* end) {
  std::string s(name);
  s += std::to_string(i);
  s += end;
  return s;
}
store::Key KeyFor(int i) { return store::Key(7, std::uint64_t(1000 + i), Numbered("F", i, ".DAT")); }
std::string PathFor(int i) { return Numbered("/board/msgs/f", i, ".dat"); }

// More paths than places: each path found gives back its own key, the last
// one put gives back its key, and a path never put is not found.
TEST(KeyTable, APathFoundGivesItsOwnKeyAndNoOther) {
  store::KeyTable table;
  store::Key key;
  EXPECT_FALSE(table.Find(PathFor(0), &key)) << "an empty table found a key";
  constexpr int kPaths = int(store::KeyTable::kPlaces) * 3;
  for (int i = 0; i < kPaths; ++i) table.Put(PathFor(i), KeyFor(i));
  int found = 0;
  for (int i = 0; i < kPaths; ++i) {
    if (!table.Find(PathFor(i), &key)) continue;
    ++found;
    EXPECT_EQ(key, KeyFor(i)) << PathFor(i) << " gave another path's key";
  }
  EXPECT_GT(found, 0);
  EXPECT_LE(found, int(store::KeyTable::kPlaces)) << "the table kept more than its places";
  ASSERT_TRUE(table.Find(PathFor(kPaths - 1), &key)) << "the key put last is not kept";
  EXPECT_EQ(key, KeyFor(kPaths - 1));
  EXPECT_FALSE(table.Find("/board/msgs/never.dat", &key));

  // The same path put again with another key gives the new one.
  table.Put(PathFor(kPaths - 1), KeyFor(-1));
  ASSERT_TRUE(table.Find(PathFor(kPaths - 1), &key));
  EXPECT_EQ(key, KeyFor(-1));

  table.Clear();
  EXPECT_FALSE(table.Find(PathFor(kPaths - 1), &key)) << "a key outlived the rehearsal";
}

// A link (one that leads nowhere too) may be one; a plain file, a
// directory and a name not there are none; a directory that cannot be
// listed may hold links under any name. What the table listed stays until
// it is cleared, and is listed again after.
TEST(LinkTable, OnlyTheLinksOfADirectoryMayBeLinks) {
  wmtest::TempDir dir;
  wmtest::WriteFile(dir / "PLAIN.DAT", {1, 2, 3});
  wmtest::MakeDirs(dir / "SUB");
  ASSERT_EQ(::symlink("PLAIN.DAT", (dir / "TO_PLAIN.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("GONE.DAT", (dir / "NOWHERE.DAT").c_str()), 0);

  store::LinkTable links;
  struct Case {
    const char* name;
    bool mayBeLink;
  };
  for (const Case& c : {Case{"TO_PLAIN.DAT", true}, Case{"NOWHERE.DAT", true}, Case{"PLAIN.DAT", false},
                        Case{"SUB", false}, Case{"GONE.DAT", false}, Case{"plain.dat", false},
                        Case{"nowhere.dat", false}}) {
    EXPECT_EQ(links.MayBeLink(dir.path(), c.name), c.mayBeLink) << c.name;
  }
  EXPECT_TRUE(links.MayBeLink(dir / "MISSING", "PLAIN.DAT")) << "a directory not listed said no link";

  // Listed once: a link made later is not seen until the table is cleared.
  ASSERT_EQ(::symlink("PLAIN.DAT", (dir / "LATER.DAT").c_str()), 0);
  EXPECT_FALSE(links.MayBeLink(dir.path(), "LATER.DAT"));
  links.Clear();
  EXPECT_TRUE(links.MayBeLink(dir.path(), "LATER.DAT"));
}

// A directory of more links than the table keeps names for is taken as
// not listed: any name in it may be a link.
TEST(LinkTable, ADirectoryOfTooManyLinksMayHoldThemAnywhere) {
  wmtest::TempDir dir;
  wmtest::WriteFile(dir / "PLAIN.DAT", {1});
  for (std::size_t i = 0; i <= store::LinkTable::kMostNames; ++i) {
    const std::string link = dir / Numbered("L", int(i), ".DAT");
    ASSERT_EQ(::symlink("PLAIN.DAT", link.c_str()), 0);
  }
  store::LinkTable links;
  EXPECT_TRUE(links.MayBeLink(dir.path(), "PLAIN.DAT"));
  EXPECT_TRUE(links.MayBeLink(dir.path(), "L0.DAT"));
}

// Two directories whose paths hash to one place are both kept: asked of in
// turn (the sources' directory and the targets'), neither is listed again
// (a directory of 100 000 names listed at every look made a rehearsal of
// 50 000 areas take minutes). A link made after the listing goes unseen
// until the table is cleared, in each of them.
TEST(LinkTable, DirectoriesThatHashToOnePlaceAreEachListedOnce) {
  wmtest::TempDir root;
  const std::size_t home = std::hash<std::string>{}(root / "D0") % store::LinkTable::kPlaces;
  std::string other;
  for (int i = 1; other.empty(); ++i) {
    const std::string d = root / Numbered("D", i, "");
    if (std::hash<std::string>{}(d) % store::LinkTable::kPlaces == home) other = d;
  }
  const std::vector<std::string> dirs = {root / "D0", other};
  for (const std::string& d : dirs) {
    wmtest::MakeDirs(d);
    wmtest::WriteFile(d + "/PLAIN.DAT", {1});
  }
  store::LinkTable links;
  for (const std::string& d : dirs) EXPECT_FALSE(links.MayBeLink(d, "LATER.DAT")) << d;
  for (const std::string& d : dirs) ASSERT_EQ(::symlink("PLAIN.DAT", (d + "/LATER.DAT").c_str()), 0);
  for (int turn = 0; turn < 3; ++turn)
    for (const std::string& d : dirs) EXPECT_FALSE(links.MayBeLink(d, "LATER.DAT")) << d << " listed again";
  links.Clear();
  for (const std::string& d : dirs) EXPECT_TRUE(links.MayBeLink(d, "LATER.DAT")) << d;
}

}  // namespace
