// The cause behind a failure at a DOS path, from a table of hosts: which
// drives are mapped, which entries are there, and what the finder makes of
// each path.
#include "driver/path_cause.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/outcome/failure.h"

namespace {

using wm::HostSight;
using wm::PathCause;
using wm::Sighting;
using K = PathCause::Kind;

// The defaults describe a readable, empty directory, which is why kDir needs no values. Rows fill
// the fields by position (directory, size, readable), so a new field belongs at the end.
struct Entry {
  bool directory = true;
  std::int64_t size = 0;
  bool readable = true;
};

// A DOS path as the table keys it: upper case, backslashes, no separator
// at its end.
std::string Key(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  return p;
}

// Where the table's host has a DOS path: "/host/" and the key.
std::string HostOf(const std::string& dos) {
  // D:\Data\x.dat becomes /host/D:/DATA/X.DAT. The directory a drive is mapped to plays no part in
  // it, so an expected host path checks what the look callback returned, not the mapping.
  std::string h = "/host/" + Key(dos);
  for (char& c : h)
    if (c == '\\') c = '/';
  return h;
}

struct Case {
  const char* name;
  std::string dosPath;
  // A wm::rte code, or 0 for none; with 0 the expected kind rests on the drives, entries and
  // targets alone.
  int error;
  std::map<char, std::string> drives;   // C: unmapped unless named
  std::map<std::string, Entry> there;   // by Key
  // A missing directory that is one of these, or lies above one, is expected as kMissingTarget,
  // ahead of kRelative and kMissingDirectory.
  std::vector<std::string> targets;
  K kind;
  std::string dosDir;  // the first directory not there, as the path spells it
  // 0 for relative paths and for host paths with forward slashes; a path that starts with a
  // backslash counts as C:.
  char drive;
  // True only where C: falls back to the host's root; a row that maps C: itself expects false.
  bool hostRoot;
  std::string host;    // checked when not empty
  // Compared in every row, so it stays 0 unless the kind is kShortFile, even where the file in the
  // table has 4096 bytes.
  std::int64_t size = 0;
};

const Entry kDir{};
const Entry kFile{false, 4096, true};

// The first row must stay the unmapped drive D:, since the tests below take it by position. Some
// rows pin down precedence: a full disk gives kNone although corvanta\data is not in the table,
// and so do too many open files, because those errors are not about the path. In the row with dot
// names, the table has no entry for the "." step, so GONE is reported as missing only if the
// finder passes over that step.
const std::vector<Case> kCases = {
    {"a drive no --drive maps", "D:\\DATA\\string.dat", 0, {}, {}, {}, K::kUnmappedDrive, "", 'D', false, ""},
    {"the same, met as path not found", "d:\\data\\BOARDS.DAT", wm::rte::kPathNotFound, {}, {}, {},
     K::kUnmappedDrive, "", 'D', false, ""},
    {"C: without a mapping is the host root", "C:\\WM\\DATA\\STRING.DAT", 0, {}, {}, {},
     K::kMissingDirectory, "C:\\WM\\", 'C', true, ""},
    {"a path from the root of C:", "\\WM\\DATA\\STRING.DAT", wm::rte::kFileNotFound, {}, {}, {},
     K::kMissingDirectory, "\\WM\\", 'C', true, ""},
    {"C: mapped elsewhere is no host root", "C:\\WM\\X.DAT", 0, {{'C', "/srv/c"}}, {}, {},
     K::kMissingDirectory, "C:\\WM\\", 'C', false, ""},
    {"the first directory missing on a mapped drive", "D:\\Data\\Old\\x.dat", 0, {{'D', "/srv/d"}},
     {{"D:\\DATA", kDir}}, {}, K::kMissingDirectory, "D:\\Data\\Old\\", 'D', false, ""},
    {"a host path whose directory is not there", "/srv/gone/FILE.DAT", 0, {}, {{"\\SRV", kDir}}, {},
     K::kMissingDirectory, "/srv/gone/", 0, false, ""},
    {"a relative directory missing from the start directory", "DATA\\string.dat", 0, {}, {}, {},
     K::kRelative, "DATA\\", 0, false, ""},
    {"a relative path deeper down", "wendmoor\\data\\string.dat", wm::rte::kPathNotFound, {},
     {{"WENDMOOR", kDir}}, {}, K::kRelative, "wendmoor\\data\\", 0, false, ""},
    {"Corvanta's message directory missing", "corvanta\\msgs\\GENERAL.HDR", wm::rte::kPathNotFound, {},
     {{"CORVANTA", kDir}}, {"corvanta\\data\\", "corvanta\\msgs\\"}, K::kMissingTarget, "corvanta\\msgs\\", 0,
     false, ""},
    {"Corvanta's directory spelt in another case", "CORVANTA/MSGS/GENERAL.DAT", wm::rte::kPathNotFound, {},
     {{"CORVANTA", kDir}}, {"corvanta\\msgs\\"}, K::kMissingTarget, "CORVANTA/MSGS/", 0, false, ""},
    {"the directory above Corvanta's missing too", "E:\\CV\\DATA\\STRING.DAT", wm::rte::kPathNotFound,
     {{'E', "/srv/e"}}, {}, {"E:\\CV\\DATA\\"}, K::kMissingTarget, "E:\\CV\\", 'E', false, ""},
    {"a source directory missing beside the targets", "wendmoor\\msgs\\A.BRD", wm::rte::kPathNotFound, {},
     {{"WENDMOOR", kDir}}, {"corvanta\\msgs\\"}, K::kRelative, "wendmoor\\msgs\\", 0, false, ""},
    {"every directory there, the file not", "D:\\DATA\\string.dat", 0, {{'D', "/srv/d"}},
     {{"D:\\DATA", kDir}}, {}, K::kFileMissing, "", 'D', false, HostOf("D:\\DATA\\string.dat")},
    {"relative, its directory there, the file not", "data\\USER.LST", wm::rte::kFileNotFound, {},
     {{"DATA", kDir}}, {}, K::kFileMissing, "", 0, false, HostOf("data\\USER.LST")},
    {"access denied to a file", "data\\USER.LST", wm::rte::kAccessDenied, {},
     {{"DATA", kDir}, {"DATA\\USER.LST", kFile}}, {}, K::kNoAccess, "", 0, false, HostOf("DATA\\USER.LST")},
    {"a file the program may not read, on a stop", "data\\MODEM.DAT", 0, {},
     {{"DATA", kDir}, {"DATA\\MODEM.DAT", {false, 10, false}}}, {}, K::kNoAccess, "", 0, false,
     HostOf("data\\MODEM.DAT")},
    {"a directory on the way that may not be searched", "D:\\LOCKED\\X.DAT", wm::rte::kAccessDenied,
     {{'D', "/srv/d"}}, {{"D:\\LOCKED", {true, 0, false}}, {"D:\\LOCKED\\X.DAT", kFile}}, {}, K::kNoAccess,
     "", 'D', false, HostOf("D:\\LOCKED")},
    {"a file that ends inside a record", "msgs\\GENERAL.BRD", wm::rte::kShortRead, {},
     {{"MSGS", kDir}, {"MSGS\\GENERAL.BRD", {false, 100, true}}}, {}, K::kShortFile, "", 0, false,
     HostOf("msgs\\GENERAL.BRD"), 100},
    {"a file there and whole: the stop has another cause", "msgs\\GENERAL.BRD", 0, {},
     {{"MSGS", kDir}, {"MSGS\\GENERAL.BRD", kFile}}, {}, K::kNone, "", 0, false, ""},
    {"a full disk is no matter of the path", "corvanta\\data\\STRING.DAT", wm::rte::kDiskFull, {},
     {{"CORVANTA", kDir}}, {"corvanta\\data\\"}, K::kNone, "", 0, false, ""},
    {"too many open files neither", "D:\\X\\Y.DAT", wm::rte::kTooManyFiles, {{'D', "/srv/d"}}, {}, {},
     K::kNone, "", 'D', false, ""},
    {"doubled and dot names on the way", "D:\\DATA\\\\.\\GONE\\Y.DAT", 0, {{'D', "/srv/d"}},
     {{"D:\\DATA", kDir}}, {}, K::kMissingDirectory, "D:\\DATA\\\\.\\GONE\\", 'D', false, ""},
    {"a directory where the file belongs: no cause claimed", "D:\\DATA\\Y.DAT", wm::rte::kAccessDenied,
     {{'D', "/srv/d"}}, {{"D:\\DATA", kDir}, {"D:\\DATA\\Y.DAT", kDir}}, {}, K::kNone, "", 'D', false,
     HostOf("D:\\DATA\\Y.DAT")},
    {"a file where a directory belongs", "D:\\DATA\\Y.DAT", 0, {{'D', "/srv/d"}}, {{"D:\\DATA", kFile}}, {},
     K::kMissingDirectory, "D:\\DATA\\", 'D', false, ""},
};

// The callbacks keep a reference to the case and the pointer to `looked`, so both must outlive the
// returned HostSight.
HostSight SightOf(const Case& c, std::vector<std::string>* looked) {
  HostSight s;
  s.drive = [&c](char letter) -> std::optional<std::string> {
    auto it = c.drives.find(letter);
    if (it != c.drives.end()) return it->second;
    // Unlike the other letters, C: has a host directory even when the row does not map it; this is
    // what the rows expecting hostRoot rely on.
    if (letter == 'C') return std::string("/");
    return std::nullopt;
  };
  s.look = [&c, looked](const std::string& dos) {
    // Recorded before the lookup, so paths that are not found are listed too, spelt as the finder
    // asked for them.
    looked->push_back(dos);
    Sighting out;
    out.host = HostOf(dos);
    auto it = c.there.find(Key(dos));
    // A miss still carries the host path set above, which is how the finder can name the host side
    // of a missing directory.
    if (it == c.there.end()) return out;
    out.found = true;
    out.directory = it->second.directory;
    out.size = it->second.size;
    out.readable = it->second.readable;
    return out;
  };
  s.startDir = "/home/op";
  s.targetDirs = c.targets;
  return s;
}

TEST(PathCause, EachCauseFromTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> looked;
    const PathCause got = wm::FindPathCause(c.dosPath, c.error, SightOf(c, &looked));
    // Compared as int so that a mismatch prints as plain numbers.
    EXPECT_EQ(int(got.kind), int(c.kind));
    EXPECT_EQ(got.dosDir, c.dosDir);
    EXPECT_EQ(got.drive, c.drive);
    EXPECT_EQ(got.hostRoot, c.hostRoot);
    // An empty host means the row makes no claim, not that the finder must leave the field empty.
    if (!c.host.empty()) {
      EXPECT_EQ(got.host, c.host);
    }
    if (!c.dosDir.empty()) {
      // The separator at the end of dosDir makes no difference here, because Key drops it on both
      // sides.
      EXPECT_EQ(got.hostDir, HostOf(c.dosDir));
    }
    EXPECT_EQ(got.size, c.size);
    // The start directory is reported only when the path depends on it; for every other kind it
    // must stay empty.
    EXPECT_EQ(got.startDir, c.kind == K::kRelative ? "/home/op" : "");
  }
}

TEST(PathCause, AnUnmappedDriveIsFoundWithoutLookingAtTheHost) {
  const Case& c = kCases.front();
  std::vector<std::string> looked;
  wm::FindPathCause(c.dosPath, 0, SightOf(c, &looked));
  // An unmapped drive has no host directory to search, so the finder must stop at the drive
  // callback.
  EXPECT_TRUE(looked.empty());
}

TEST(PathCause, DirectoriesAreLookedAtInTurnUpToTheFirstMissing) {
  Case c = kCases.front();
  // Mapping D: turns the borrowed row into one whose directories are looked at. The row's own path
  // and expectations are not used here.
  c.drives = {{'D', "/srv/d"}};
  c.there = {{"D:\\A", kDir}};
  std::vector<std::string> looked;
  const PathCause got = wm::FindPathCause("D:\\A\\B\\C\\F.DAT", 0, SightOf(c, &looked));
  EXPECT_EQ(int(got.kind), int(K::kMissingDirectory));
  // A is there and B is not, so the walk ends at B: neither C nor F.DAT is asked for, and each
  // directory is passed with its separator at the end.
  EXPECT_EQ(looked, (std::vector<std::string>{"D:\\A\\", "D:\\A\\B\\"}));
}

}  // namespace
