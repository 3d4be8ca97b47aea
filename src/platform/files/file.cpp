/*
 * Gives callers one File handle whose work is done by whichever file system InUse() returns, so
 * the same calls serve a real conversion and a rehearsal. File owns an OpenFile and passes reads,
 * writes and seeks on to it; opening goes by path directly, or in two steps through a Planned. The
 * lookups further down turn DOS paths into device and inode pairs or into keys, asking about files
 * a rehearsal wrote before asking the disk. Replacement pairs a file with the object that commits
 * it, and ScratchFile spills appended bytes in fixed pieces for one later read back.
 */
#include "platform/files/file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/files/buffered_file.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_system.h"
#include "platform/files/files_read.h"
#include "platform/files/host_paths.h"
#include "platform/files/real_file_system.h"
#include "platform/files/rehearsal_spill.h"
#include "platform/files/rehearsal_store.h"
#include "platform/outcome/failure.h"

namespace wm::fs {

namespace {

// The identity of each directory keys were asked in, looked up once a run:
// the run makes and removes no directory, and every unit's files lie in
// the same few.
std::map<std::string, FileId> g_dirIds;

}  // namespace

bool Rehearsing() { return InUse().Rehearses(); }

// Has to run between runs: g_dirIds is filled once per directory and not checked again, so a
// directory made anew would keep its old inode in the keys.
void ForgetReads() {
  ForgetFilesRead();
  g_dirIds.clear();
  RealFiles().ForgetOwnerNotice();
}

void SetRehearsalMemoryBudget(std::size_t bytes) { rehearsal::SetMemoryBudget(bytes); }

// ---- the open file ---------------------------------------------------------

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;
File::File(std::unique_ptr<OpenFile> impl) : impl_(std::move(impl)) {}

std::optional<File> File::TryOpen(std::string_view dosPath, std::size_t recordSize) {
  OpenFailure ignored;
  return TryOpen(dosPath, recordSize, &ignored);
}

std::optional<File> File::TryOpen(std::string_view dosPath, std::size_t recordSize,
                                  OpenFailure* why) {
  std::unique_ptr<OpenFile> f = InUse().TryOpen(std::string(dosPath), recordSize, why);
  if (!f) return std::nullopt;
  return File(std::move(f));
}

// An entry that is not a regular file gets fixed text, and sysError is not consulted for it.
void File::ReportOpenFailure(std::string_view dosPath, const OpenFailure& why) {
  RuntimeError(why.dosError, "open", dosPath, why.notRegular ? kNotRegular : std::strerror(why.sysError));
}

File File::Open(std::string_view dosPath, std::size_t recordSize) {
  return File(InUse().Open(std::string(dosPath), recordSize));
}

File File::Create(std::string_view dosPath, std::size_t recordSize) {
  return File(InUse().Create(std::string(dosPath), recordSize));
}

// Keeps its own copy of the path, so the caller's view may go away before the file is made. A null
// `resolved` is allowed: Create and TryOpen then go by the path instead.
File::Planned File::PlanCreate(std::string_view dosPath) {
  Planned p{std::string(dosPath), nullptr};
  p.resolved = InUse().Plan(p.dosPath, true);
  return p;
}

File::Planned File::PlanOpen(std::string_view dosPath) {
  Planned p{std::string(dosPath), nullptr};
  p.resolved = InUse().Plan(p.dosPath, false);
  return p;
}

File File::Create(const Planned& p, std::size_t recordSize) {
  if (!p.resolved) return Create(p.dosPath, recordSize);
  return File(InUse().CreatePlanned(*p.resolved, p.dosPath, recordSize));
}

std::optional<File> File::TryOpen(const Planned& p, std::size_t recordSize, OpenFailure* why) {
  if (!p.resolved) return TryOpen(p.dosPath, recordSize, why);
  std::unique_ptr<OpenFile> f = InUse().TryOpenPlanned(*p.resolved, p.dosPath, recordSize, why);
  if (!f) return std::nullopt;
  return File(std::move(f));
}

void File::ShortRead() const { FailShortRead(impl_->DosPath()); }

void File::ReadRecord(void* record) { impl_->ReadRecord(record); }

std::size_t File::ReadSome(void* buffer, std::size_t n) { return impl_->ReadSome(buffer, n); }

void File::WriteRecord(const void* record) { Write(record, impl_->RecordSize()); }

void File::Write(const void* bytes, std::size_t n) { impl_->Write(bytes, n); }

// Records count from 0: with 128-byte records, record 3 starts at byte 384.
void File::SeekRecord(std::int64_t record) { SeekByte(record * std::int64_t(impl_->RecordSize())); }

void File::SeekByte(std::int64_t position) { impl_->Seek(position); }

std::int64_t File::SizeBytes() { return impl_->Size(); }

// The division drops a partial last record: 1000 bytes at 128 a record give 7. The record size
// must not be 0.
std::int64_t File::SizeRecords() { return SizeBytes() / std::int64_t(impl_->RecordSize()); }

std::int64_t File::PositionBytes() { return impl_->Position(); }

bool File::AtEnd() { return impl_->AtEnd(); }

void File::Close() {
  if (!impl_) return;
  // A flush that fails leaves the file open, for its owner to tell how far
  // it got; it is closed quietly when dropped.
  impl_->Close();
  // Reached only once the flush has succeeded. Emptying the handle here makes a second Close do
  // nothing.
  std::unique_ptr<OpenFile> f = std::move(impl_);
  f->Release();
}

const std::string& File::DosPath() const { return impl_->DosPath(); }

File File::Twin() const { return File(impl_->Twin()); }

// Unlike Close, empties the handle before anything is done to the file, so it is not held here
// afterwards whatever the outcome.
void File::Discard() {
  if (!impl_) return;
  std::unique_ptr<OpenFile> f = std::move(impl_);
  f->Discard();
}

File::Created File::TakeCreated() noexcept {
  if (!impl_) return {};
  return impl_->TakeCreated();
}

void UndoCreate(const File::Created& c) { InUse().UndoCreate(c); }

// -1 stands for no open file, which keeps it apart from 0 bytes written.
std::int64_t File::WrittenEnd() {
  if (!impl_) return -1;
  return impl_->WrittenEnd();
}

bool File::KeepsBytes() const { return !impl_ || impl_->KeepsBytes(); }

void File::CutTo(std::int64_t bytes) {
  if (!impl_) return;
  impl_->CutTo(bytes);
}

// ---- what a path names -----------------------------------------------------

bool IsHostDirectory(const std::string& hostPath, int* err) {
  struct stat st;
  // stat follows links, so a link to a directory passes. `err` is set on each way out, to 0 on
  // success, and must not be null.
  if (::stat(hostPath.c_str(), &st) != 0) {
    *err = errno;
    return false;
  }
  *err = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return *err == 0;
}

// Compares identities, not names, so two links to one file count as the same. A path without an
// identity equals nothing, not even itself.
bool SameFile(std::string_view a, std::string_view b) {
  std::optional<FileId> ia = IdentityOf(a);
  if (!ia) return false;
  std::optional<FileId> ib = IdentityOf(b);
  return ib && *ia == *ib;
}

std::optional<FileId> IdentityOf(std::string_view dosPath) {
  dos::Resolved r = dos::Resolve(dosPath);
  if (r.error) return std::nullopt;
  // In a rehearsal a file it wrote is the file the conversion would find
  // there, under any spelling that leads to it.
  if (std::optional<FileId> written = InUse().WrittenIdentity(r, false)) return written;
  struct stat st;
  if (!r.exists || ::stat(r.host.c_str(), &st) != 0) return std::nullopt;
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

namespace {

// A key: its kind, the identity as 16 bytes and a name, made in one
// allocation whatever the numbers (the runs that count their allocations
// make the same ones).
std::string Key(char kind, std::uint64_t device, std::uint64_t inode, std::string_view name = {}) {
  std::string k;
  // The kind and the two numbers take a fixed 17 bytes, so the name needs no separator: an
  // 8-character name makes a 25-byte key.
  k.reserve(1 + 2 * sizeof(std::uint64_t) + name.size());
  k += kind;
  k.append(reinterpret_cast<const char*>(&device), sizeof device);
  k.append(reinterpret_cast<const char*>(&inode), sizeof inode);
  k += name;
  return k;
}

}  // namespace

// Gives one key for the place (directory and name, or the bare path) and, when a file is there, a
// second for the file itself. Two spellings of one file can thus meet on either key.
std::vector<std::string> KeysOf(std::string_view dosPath) {
  // A missing name comes back in upper case, so out.dat and OUT.DAT share a key before the file
  // exists.
  const dos::Resolved r = dos::ResolveForCreate(dosPath);
  std::vector<std::string> keys;
  keys.reserve(2);
  struct stat st;
  auto dir = g_dirIds.find(r.parentHost);
  // Only a successful stat is remembered; a directory that failed is asked about again next time.
  if (r.error == 0 && dir == g_dirIds.end() && ::stat(r.parentHost.c_str(), &st) == 0)
    dir = g_dirIds.emplace(r.parentHost, FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).first;
  if (r.error == 0 && dir != g_dirIds.end())
    keys.push_back(Key('E', dir->second.device, dir->second.inode, LastName(r.host)));
  else
    keys.push_back(Key('P', 0, 0, dos::UpperAscii(r.host)));  // nothing can be there
  // In a rehearsal a file it wrote (through a link too) is known by the
  // identity the store gave it, as the conversion would find it on disk.
  if (std::optional<FileId> written = InUse().WrittenIdentity(r, true)) {
    keys.push_back(Key('F', written->device, written->inode));
    return keys;
  }
  if (r.exists && ::stat(r.host.c_str(), &st) == 0)
    keys.push_back(Key('F', std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)));
  return keys;
}

// Works from the identity recorded at creation, without a path lookup, and yields the same 'F' key
// the path overload builds from that identity.
std::vector<std::string> KeysOf(const File::Created& made) {
  if (made.host.empty()) return {};
  return {Key('F', made.id.device, made.id.inode)};
}

std::string LinkEnd(const std::string& hostPath) { return FollowLinks(hostPath); }

Reached Reach(std::string_view dosPath) { return ReachResolved(dos::Resolve(dosPath)); }

// Fills the result in stages and stops where knowledge ends: an error leaves it all at its
// defaults, a missing entry gives only the host paths, and a link leading nowhere sets `entry` and
// `link` but not `file`.
Reached ReachResolved(const dos::Resolved& r) {
  Reached out;
  if (r.error) return out;
  out.host = r.host;
  out.parentHost = r.parentHost;
  struct stat st;
  if (!r.exists || ::lstat(r.host.c_str(), &st) != 0) return out;
  out.entry = true;
  out.link = S_ISLNK(st.st_mode);
  // Overwrites the link's own data with its target's, so `file` identifies what the link leads to.
  if (out.link && ::stat(r.host.c_str(), &st) != 0) return out;
  out.file = FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return out;
}

// Asks the disk alone; unlike IdentityOf, it does not see files that a rehearsal holds.
std::optional<FileId> HostIdentity(const std::string& hostPath) {
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return FileId{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

std::string RealDirectory(const std::string& hostDir) {
  // With a null buffer realpath allocates the result by malloc, hence std::free as the deleter.
  // Failure gives an empty string.
  std::unique_ptr<char, void (*)(void*)> real(::realpath(hostDir.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) : std::string();
}

// ---- replacing a file in one step -----------------------------------------

Replacement::Replacement(std::string_view targetDosPath, std::size_t recordSize)
    : impl_(InUse().Replace(std::string(targetDosPath), recordSize)), file_(impl_->TakeFile()) {}

Replacement::~Replacement() {
  // The file was taken out of impl_, so it is let go first, while impl_ still exists.
  file_ = File();
  impl_.reset();
}

void Replacement::Flush() { impl_->Flush(); }

void Replacement::Commit() { impl_->Commit(file_); }

// ---- scratch file ------------------------------------------------------------

ScratchFile::ScratchFile() : spill_(std::make_unique<rehearsal::SpillFile>(kBufferSize)) {}
ScratchFile::~ScratchFile() = default;
// Spills whole pieces and keeps the rest in memory. If a piece were 4 bytes, 3 held plus 6 new
// would write two pieces and keep 1 byte.
bool ScratchFile::Append(std::string_view bytes) {
  // A failure sticks: further appends are refused until Drain resets the state.
  if (failed_) return false;
  buffer_.append(bytes);
  std::size_t done = 0;
  int err = 0;
  for (; buffer_.size() - done >= kBufferSize; done += kBufferSize) {
    bool fresh = false;
    const std::int64_t slot = spill_->Take(&fresh, &err);
    if (slot < 0 || !spill_->Write(slot, 0, reinterpret_cast<const std::uint8_t*>(buffer_.data() + done),
                                   kBufferSize, &err)) {
      failed_ = true;
      buffer_.clear();
      return false;
    }
    // Recorded only after a full write, in append order, which is the order Drain reads back
    // whatever the slot numbers are.
    pieces_.push_back(slot);
  }
  // One erase after the loop, so the remaining bytes are moved once rather than after each piece.
  buffer_.erase(0, done);
  return true;
}

// On false, `each` may already have received earlier pieces, so the caller must not take them for
// the whole. Either way the scratch file ends up empty and can be appended to again.
bool ScratchFile::Drain(const std::function<void(std::string_view)>& each) {
  bool whole = !failed_;
  if (whole) {
    std::vector<std::uint8_t> piece(kBufferSize);
    int err = 0;
    for (std::int64_t slot : pieces_) {
      if (!spill_->Read(slot, 0, piece.data(), piece.size(), &err)) {
        whole = false;
        break;
      }
      // The view is good only during the call, since the next read reuses the same buffer.
      each(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
    }
    // The unspilled tail holds the newest bytes, so it goes last.
    if (whole && !buffer_.empty()) each(buffer_);
  }
  spill_->Close();  // its bytes go with it; the next whole piece makes a new one
  pieces_.clear();
  buffer_.clear();
  failed_ = false;
  return whole;
}

}  // namespace wm::fs
