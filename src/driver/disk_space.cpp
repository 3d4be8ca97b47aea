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

std::string DirOf(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : host.substr(0, slash);
}

SpaceCount::SpaceCount(const FileSystemRoom& room, const LogGrowth* log) : room_(room), log_(log) {
  if (!log) return;
  taken_ = Allocated(log->oldSize + log->during, room_) - (log->existed ? log->oldBlocks : 0);
  if (!log->existed) {
    files_ = 1;
    Name(DirOf(log->host), NameLength(log->host));
  }
}

// A new name in a directory: the blocks it takes, where names take any,
// with no room assumed in the directory's blocks as they are.
void SpaceCount::Name(const std::string& dir, std::size_t nameLength) {
  if (!room_.metadataInBlocks) return;
  std::int64_t& bytes = names_[dir];
  const std::int64_t before = Blocks(bytes, room_.block);
  bytes += DirectoryEntry(nameLength);
  directoryBytes_ += (Blocks(bytes, room_.block) - before) * room_.block;
}

bool SpaceCount::Check() {
  const std::int64_t bytes = taken_ + directoryBytes_;
  need_.most = std::max(need_.most, bytes);
  need_.files = std::max(need_.files, files_);
  if (filled_) return false;
  if (room_.freeBytes >= 0 && bytes > room_.freeBytes) {
    need_.fillsNeed = bytes;
  } else if (room_.freeFiles >= 0 && files_ > room_.freeFiles) {
    need_.fillsNeed = files_;
    need_.outOfFiles = true;
  } else {
    return false;
  }
  filled_ = true;
  return true;
}

bool SpaceCount::Begin(const std::string& dir, std::size_t nameLength, std::int64_t size, bool existed,
                       std::int64_t oldBlocks, bool replacement) {
  need_.bytes += size;
  const std::int64_t old = existed ? oldBlocks : 0;
  if (!replacement) {
    taken_ += Allocated(size, room_) - old;
    if (!existed) {
      ++files_;
      Name(dir, nameLength);
    }
    return Check();
  }
  // Its temporary's name first, and its own when there was no file.
  taken_ += Allocated(size, room_);
  ++files_;
  Name(dir, nameLength + kTemporaryLonger);
  if (!existed) Name(dir, nameLength);
  return Check();
}

bool SpaceCount::Commit(bool existed, std::int64_t oldBlocks) {
  taken_ -= existed ? oldBlocks : 0;
  files_ -= existed ? 1 : 0;
  return Check();
}

SpaceNeed SpaceCount::End() {
  if (log_) {
    const std::int64_t early = log_->oldSize + log_->during;
    const std::int64_t bytes =
        taken_ + directoryBytes_ + Allocated(early + log_->after, room_) - Allocated(early, room_);
    need_.most = std::max(need_.most, bytes);
    need_.logCut = !filled_ && room_.freeBytes >= 0 && bytes > room_.freeBytes;
  }
  return need_;
}

SpaceNeed NeedOn(const std::vector<const fs::rehearsal::Entry*>& written, const FileSystemRoom& room,
                 const LogGrowth* log) {
  // Each file's begin and a replacement's commit, in the order the store
  // saw them.
  struct Event {
    std::uint64_t when;
    bool commit;
    const fs::rehearsal::Entry* file;
  };
  std::vector<Event> events;
  for (const fs::rehearsal::Entry* e : written) {
    events.push_back({std::min(e->order, e->begun), false, e});
    if (e->replacement) events.push_back({std::max(e->order, e->begun), true, e});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.when < b.when; });
  SpaceCount count(room, log);
  const fs::rehearsal::Entry* fills = nullptr;
  for (const Event& ev : events) {
    const fs::rehearsal::Entry& e = *ev.file;
    const bool filled = ev.commit ? count.Commit(e.existed, e.oldBlocks)
                                  : count.Begin(DirOf(e.host), NameLength(e.host), e.size, e.existed,
                                                e.oldBlocks, e.replacement);
    if (filled) fills = &e;
  }
  SpaceNeed need = count.End();
  need.fills = fills;
  return need;
}

}  // namespace wm
