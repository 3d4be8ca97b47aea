// The space a conversion's files take on one file system, as the rehearsal
// counts it from the store's entries: whole blocks, the blocks a file
// system keeps for directories and block maps, old files given back at a
// create over them or at a replacement's commit, inodes, and the run's log.
#include "driver/disk_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using wm::FileSystemRoom;
using wm::LogGrowth;
using wm::NeedOn;
using wm::SpaceNeed;
using wm::fs::rehearsal::Entry;

constexpr std::int64_t kBlock = 4096;

// A file system with `freeBlocks` of 4 KiB free and no limit of inodes
// unless given; `metadata` for one that keeps directories in blocks.
FileSystemRoom Room(std::int64_t freeBlocks, bool metadata = false, std::int64_t freeFiles = -1) {
  FileSystemRoom r;
  r.block = kBlock;
  r.freeBytes = freeBlocks * kBlock;
  r.freeFiles = freeFiles;
  r.metadataInBlocks = metadata;
  return r;
}

// A file begun and placed in the store at `when`.
Entry File(const std::string& host, std::int64_t size, std::uint64_t when) {
  Entry e;
  e.host = host;
  e.dosPath = host;
  e.size = size;
  e.order = when;
  e.begun = when;
  return e;
}

// The same, over a file that was there with `oldBlocks` blocks.
Entry Over(const std::string& host, std::int64_t size, std::uint64_t when, std::int64_t oldBlocks) {
  Entry e = File(host, size, when);
  e.existed = true;
  e.oldSize = oldBlocks * kBlock;
  e.oldBlocks = oldBlocks * kBlock;
  return e;
}

std::vector<const Entry*> All(const std::vector<Entry>& files) {
  std::vector<const Entry*> out;
  for (const Entry& e : files) out.push_back(&e);
  return out;
}

TEST(DiskSpace, EachFileTakesWholeBlocks) {
  struct Case {
    std::int64_t size;
    std::int64_t blocks;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {12 * kBlock + 1, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<Entry> files;
    files.push_back(File("/t/A.DAT", c.size, 1));
    const SpaceNeed need = NeedOn(All(files), Room(100), nullptr);
    EXPECT_EQ(need.bytes, c.size);
    EXPECT_EQ(need.most, c.blocks * kBlock);
    EXPECT_EQ(need.fills, nullptr);
  }
  // Three files of 1, 4096 and 4097 bytes: 8194 bytes, four blocks; the
  // third is the one that does not fit in three.
  std::vector<Entry> files;
  files.push_back(File("/t/A.DAT", 1, 1));
  files.push_back(File("/t/B.DAT", 4096, 2));
  files.push_back(File("/t/C.DAT", 4097, 3));
  SpaceNeed need = NeedOn(All(files), Room(4), nullptr);
  EXPECT_EQ(need.bytes, 8194);
  EXPECT_EQ(need.most, 4 * kBlock);
  EXPECT_EQ(need.fills, nullptr);
  need = NeedOn(All(files), Room(3), nullptr);
  ASSERT_EQ(need.fills, &files[2]);
  EXPECT_EQ(need.fillsNeed, 4 * kBlock);
  EXPECT_FALSE(need.outOfFiles);
}

// Where directories and block maps take blocks: a new name takes room in
// its directory (none assumed free there), and a file past twelve blocks a
// map block for every 1024 more.
TEST(DiskSpace, DirectoriesAndBlockMapsWhereTheyTakeBlocks) {
  std::vector<Entry> big;
  big.push_back(File("/t/BIG.DAT", 13 * kBlock, 1));
  EXPECT_EQ(NeedOn(All(big), Room(100, true), nullptr).most, (13 + 1 + 1) * kBlock);
  EXPECT_EQ(NeedOn(All(big), Room(100, false), nullptr).most, 13 * kBlock);
  big[0].existed = true;  // no new name
  big[0].oldBlocks = 0;
  EXPECT_EQ(NeedOn(All(big), Room(100, true), nullptr).most, 14 * kBlock);

  // 300 empty files of 8-character names, 16 bytes an entry: 4800 bytes,
  // two blocks of one directory, and one of another for the 301st.
  std::vector<Entry> many;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/t/F%03d.DAT", i);
    many.push_back(File(name, 0, std::uint64_t(i)));
  }
  many.push_back(File("/u/ONE.DAT", 0, 300));
  const SpaceNeed need = NeedOn(All(many), Room(100, true), nullptr);
  EXPECT_EQ(need.bytes, 0);
  EXPECT_EQ(need.most, 3 * kBlock);
  EXPECT_EQ(need.files, 301);
  EXPECT_EQ(NeedOn(All(many), Room(100, false), nullptr).most, 0);
}

// A create over an existing file empties it first: its blocks serve the
// files after it. A replacement keeps the old file beside the new one
// until its commit, and takes a second inode meanwhile.
TEST(DiskSpace, OldFilesAreGivenBackAtACreateOverThemOrAtACommit) {
  std::vector<Entry> created;
  created.push_back(File("/t/A.DAT", 2 * kBlock, 1));
  created.push_back(Over("/t/B.DAT", kBlock, 2, 3));
  created.push_back(File("/t/C.DAT", 2 * kBlock, 3));
  SpaceNeed need = NeedOn(All(created), Room(2, false, 2), nullptr);
  EXPECT_EQ(need.most, 2 * kBlock);  // 2, then 2 + 1 - 3, then 2
  EXPECT_EQ(need.files, 2);
  EXPECT_EQ(need.fills, nullptr);

  // The same files with B.DAT replaced: its temporary made at 1, committed
  // at 3, the new file C.DAT (at 2) written between.
  std::vector<Entry> replaced;
  replaced.push_back(Over("/t/B.DAT", 3 * kBlock, 3, 3));
  replaced[0].begun = 1;
  replaced[0].replacement = true;
  replaced.push_back(File("/t/C.DAT", kBlock, 2));
  need = NeedOn(All(replaced), Room(4, false, 2), nullptr);
  EXPECT_EQ(need.most, 4 * kBlock);  // 3 beside the old 3, then 1 more, then the old 3 gone
  EXPECT_EQ(need.files, 2);
  EXPECT_EQ(need.fills, nullptr);
  need = NeedOn(All(replaced), Room(3, false, 2), nullptr);
  EXPECT_EQ(need.fills, &replaced[1]);
  EXPECT_EQ(need.fillsNeed, 4 * kBlock);
  need = NeedOn(All(replaced), Room(4, false, 1), nullptr);
  EXPECT_EQ(need.fills, &replaced[1]);
  EXPECT_EQ(need.fillsNeed, 2);
  EXPECT_TRUE(need.outOfFiles);
}

// The log counts from the start with the steps' rows, and with the rest
// after the last file; its end not fitting loses only the log's end.
TEST(DiskSpace, TheLogCountsFirstAndIsNeverTheFileNamed) {
  LogGrowth log;
  log.host = "/t/WM2CV.LOG";
  log.during = 100;            // one block while the files are written
  log.after = 2 * kBlock;      // two more after them
  std::vector<Entry> files;
  files.push_back(File("/t/A.DAT", 2 * kBlock, 1));
  SpaceNeed need = NeedOn(All(files), Room(5, false, 2), &log);
  EXPECT_EQ(need.most, 5 * kBlock);
  EXPECT_EQ(need.files, 2);
  EXPECT_EQ(need.fills, nullptr);
  EXPECT_FALSE(need.logCut);

  need = NeedOn(All(files), Room(3, false, 2), &log);
  EXPECT_EQ(need.fills, nullptr);
  EXPECT_TRUE(need.logCut);

  need = NeedOn(All(files), Room(2, false, 2), &log);
  EXPECT_EQ(need.fills, &files[0]);
  EXPECT_FALSE(need.logCut);
  need = NeedOn(All(files), Room(5, false, 1), &log);
  EXPECT_EQ(need.fills, &files[0]);
  EXPECT_TRUE(need.outOfFiles);

  // A log that is there grows from its size, in its last block first.
  log.existed = true;
  log.oldSize = 10;
  log.oldBlocks = kBlock;
  need = NeedOn(All(files), Room(4), &log);
  EXPECT_EQ(need.most, 4 * kBlock);  // the file's 2, and the log's 2 more
  EXPECT_EQ(need.fills, nullptr);
}

}  // namespace
