#include "driver/disk_space.h"

#include <sys/statvfs.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <map>

namespace wm {

namespace {

// What a name takes in a directory block: an ext2/3/4 entry, eight bytes
// and the name padded to four (other file systems take about as much).
std::int64_t DirectoryEntry(std::size_t nameLength) {
  return 8 + std::int64_t((nameLength + 3) / 4 * 4);
}

// A replacement's temporary is named after its file with a dot, a mark and
// a random tail: this much longer.
constexpr std::size_t kTemporaryLonger = 20;

// Direct block pointers in an ext2/3 inode; the blocks past them are found
// through map blocks of block / 4 pointers each (ext4's extents need fewer).
constexpr std::int64_t kDirectBlocks = 12;

std::string DirOf(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : host.substr(0, slash);
}

std::size_t NameLength(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  return host.size() - (slash == std::string::npos ? 0 : slash + 1);
}

std::int64_t Blocks(std::int64_t bytes, std::int64_t block) { return (bytes + block - 1) / block; }

// The bytes a file of `size` bytes takes: its blocks and, where the file
// system keeps them in blocks, those that map them.
std::int64_t Allocated(std::int64_t size, const FileSystemRoom& room) {
  if (size <= 0) return 0;
  const std::int64_t data = Blocks(size, room.block);
  std::int64_t maps = 0;
  if (room.metadataInBlocks && data > kDirectBlocks)
    maps = Blocks(data - kDirectBlocks, std::max<std::int64_t>(room.block / 4, 1));
  return (data + maps) * room.block;
}

}  // namespace

bool RoomOf(const std::string& dir, FileSystemRoom* room) {
  struct statvfs vfs {};
  if (::statvfs(dir.c_str(), &vfs) != 0) return false;
  room->block = std::int64_t(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
  if (room->block <= 0) room->block = 512;
  room->freeBytes = std::int64_t(vfs.f_bavail) * room->block;
  // A file system that counts no inodes (f_files 0) sets no limit on them.
  room->freeFiles = vfs.f_files != 0 ? std::int64_t(vfs.f_favail) : -1;
  room->metadataInBlocks = true;
#ifdef __linux__
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) == 0 &&
      (fs.f_type == TMPFS_MAGIC || fs.f_type == static_cast<decltype(fs.f_type)>(RAMFS_MAGIC)))
    room->metadataInBlocks = false;
#endif
  return true;
}

SpaceNeed NeedOn(const std::vector<const fs::rehearsal::Entry*>& written, const FileSystemRoom& room,
                 const LogGrowth* log) {
  // What happens to the file system, in the order the store saw it: a
  // file's blocks (at its whole size) and its inode come when it is begun,
  // at its first create or when a replacement's temporary is made; the old
  // file's go at a create over it, or at a replacement's commit.
  struct Event {
    std::uint64_t when;
    std::int64_t bytes;
    std::int64_t files;
    const fs::rehearsal::Entry* file;
  };
  std::vector<Event> events;
  for (const fs::rehearsal::Entry* e : written) {
    const std::uint64_t begun = std::min(e->order, e->begun);
    const std::int64_t old = e->existed ? e->oldBlocks : 0;
    if (!e->replacement) {
      events.push_back({begun, Allocated(e->size, room) - old, e->existed ? 0 : 1, e});
      continue;
    }
    events.push_back({begun, Allocated(e->size, room), 1, e});
    events.push_back({std::max(e->order, e->begun), -old, e->existed ? -1 : 0, e});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.when < b.when; });

  // New names in each directory: the blocks they take, where they do,
  // with no room assumed in the directory's blocks as they are.
  std::map<std::string, std::int64_t> names;
  std::int64_t directoryBytes = 0;
  auto name = [&](const std::string& host, std::size_t longer) {
    if (!room.metadataInBlocks) return;
    std::int64_t& bytes = names[DirOf(host)];
    const std::int64_t before = Blocks(bytes, room.block);
    bytes += DirectoryEntry(NameLength(host) + longer);
    directoryBytes += (Blocks(bytes, room.block) - before) * room.block;
  };

  SpaceNeed need;
  std::int64_t taken = 0;  // the files' blocks less the old ones given back
  std::int64_t files = 0;  // the inodes the run has taken
  if (log) {
    taken = Allocated(log->oldSize + log->during, room) - (log->existed ? log->oldBlocks : 0);
    if (!log->existed) {
      files = 1;
      name(log->host, 0);
    }
  }
  for (const fs::rehearsal::Entry* e : written) need.bytes += e->size;
  for (const Event& ev : events) {
    taken += ev.bytes;
    files += ev.files;
    // A name is made with the file: its own, or a temporary's first.
    if (ev.files > 0) name(ev.file->host, ev.file->replacement ? kTemporaryLonger : 0);
    if (ev.files > 0 && ev.file->replacement && !ev.file->existed) name(ev.file->host, 0);
    const std::int64_t bytes = taken + directoryBytes;
    need.most = std::max(need.most, bytes);
    need.files = std::max(need.files, files);
    if (need.fills) continue;
    if (room.freeBytes >= 0 && bytes > room.freeBytes) {
      need.fills = ev.file;
      need.fillsNeed = bytes;
    } else if (room.freeFiles >= 0 && files > room.freeFiles) {
      need.fills = ev.file;
      need.fillsNeed = files;
      need.outOfFiles = true;
    }
  }
  if (log) {
    const std::int64_t early = log->oldSize + log->during;
    const std::int64_t bytes =
        taken + directoryBytes + Allocated(early + log->after, room) - Allocated(early, room);
    need.most = std::max(need.most, bytes);
    need.logCut = !need.fills && room.freeBytes >= 0 && bytes > room.freeBytes;
  }
  return need;
}

}  // namespace wm
