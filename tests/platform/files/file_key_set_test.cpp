// The set of files by device and inode: what is added is held until it is
// removed, apart on each device, for the files that do not fit its word
// too, within its bound of bytes.
#include "platform/files/file_key_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using wm::fs::FileKeySet;

struct Step {
  char what;  // '+' add, '-' remove, '?' held, '!' not held
  std::uint64_t device, inode;
};

struct SetCase {
  const char* name;
  std::vector<Step> steps;
};

constexpr std::uint64_t kBig = std::uint64_t(1) << 56;  // the first inode past the word

const SetCase kCases[] = {
    {"one file", {{'!', 8, 12}, {'+', 8, 12}, {'?', 8, 12}, {'!', 8, 13}, {'!', 9, 12}}},
    {"one inode on two devices", {{'+', 8, 12}, {'+', 9, 12}, {'-', 8, 12}, {'!', 8, 12}, {'?', 9, 12}}},
    {"added twice, removed once", {{'+', 8, 12}, {'+', 8, 12}, {'-', 8, 12}, {'!', 8, 12}}},
    {"removed and added again", {{'+', 8, 12}, {'-', 8, 12}, {'+', 8, 12}, {'?', 8, 12}}},
    {"removed never added", {{'-', 8, 12}, {'!', 8, 12}, {'+', 8, 13}, {'-', 8, 12}, {'?', 8, 13}}},
    {"inode 0 and device 0", {{'+', 0, 0}, {'?', 0, 0}, {'!', 0, 1}, {'!', 1, 0}}},
    {"inodes past the word",
     {{'+', 8, kBig}, {'+', 8, ~std::uint64_t(0)}, {'?', 8, kBig}, {'!', 8, 0}, {'?', 8, ~std::uint64_t(0)},
      {'!', 9, kBig}, {'-', 8, kBig}, {'!', 8, kBig}, {'?', 8, ~std::uint64_t(0)}}},
    {"the largest inode that fits", {{'+', 8, kBig - 1}, {'?', 8, kBig - 1}, {'!', 8, kBig - 2}}},
};

TEST(FileKeySet, HoldsWhatIsAddedUntilItIsRemoved) {
  for (const SetCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FileKeySet set;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      const Step& s = c.steps[k];
      SCOPED_TRACE("step " + std::to_string(k));
      switch (s.what) {
        case '+': set.Add(s.device, s.inode); break;
        case '-': set.Remove(s.device, s.inode); break;
        case '?': EXPECT_TRUE(set.Holds(s.device, s.inode)); break;
        default: EXPECT_FALSE(set.Holds(s.device, s.inode)); break;
      }
    }
  }
}

// Many files over a few devices, half removed: each answer right, and the
// slots under 19 bytes a file.
TEST(FileKeySet, ManyFilesWithinTheirBound) {
  constexpr std::uint64_t kFiles = 200000;
  FileKeySet set;
  for (std::uint64_t k = 0; k < kFiles; ++k) set.Add(2049 + k % 3, 1000 + k);
  EXPECT_EQ(set.Size(), kFiles);
  EXPECT_LE(set.Bytes(), kFiles * 19);
  for (std::uint64_t k = 0; k < kFiles; k += 2) set.Remove(2049 + k % 3, 1000 + k);
  for (std::uint64_t k = 0; k < kFiles; ++k) {
    ASSERT_EQ(set.Holds(2049 + k % 3, 1000 + k), k % 2 == 1) << k;
    ASSERT_FALSE(set.Holds(2049 + (k + 1) % 3, 1000 + k)) << k;
  }
  EXPECT_EQ(set.Size(), kFiles / 2);
  set.Clear();
  EXPECT_FALSE(set.Holds(2050, 1001));
  EXPECT_EQ(set.Size(), 0u);
}

// Past the devices its word can tell apart the files are kept whole, and
// found and removed the same.
TEST(FileKeySet, MoreDevicesThanTheWordHoldsAreKeptWhole) {
  FileKeySet set;
  for (std::uint64_t d = 0; d < 300; ++d) set.Add(d, 7);
  for (std::uint64_t d = 0; d < 300; ++d) {
    ASSERT_TRUE(set.Holds(d, 7)) << d;
    ASSERT_FALSE(set.Holds(d, 8)) << d;
  }
  set.Remove(299, 7);
  set.Remove(3, 7);
  EXPECT_FALSE(set.Holds(299, 7));
  EXPECT_FALSE(set.Holds(3, 7));
  EXPECT_TRUE(set.Holds(298, 7));
  EXPECT_EQ(set.Size(), 298u);
}

// A run that reads and removes without end keeps as many slots as files
// held at once, not as it ever added.
TEST(FileKeySet, AddingAndRemovingWithoutEndStaysSmall) {
  FileKeySet set;
  for (std::uint64_t k = 0; k < 100000; ++k) {
    set.Add(5, k);
    if (k >= 10) set.Remove(5, k - 10);
  }
  EXPECT_EQ(set.Size(), 10u);
  EXPECT_LE(set.Bytes(), 64u * 8);
  for (std::uint64_t k = 99990; k < 100000; ++k) EXPECT_TRUE(set.Holds(5, k));
  EXPECT_FALSE(set.Holds(5, 99989));
}

}  // namespace
