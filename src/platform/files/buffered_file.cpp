#include "platform/files/buffered_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace wm::fs {

namespace {

constexpr std::size_t kFirstFill = 1 << 13;

// Buffers outlive the files that used them: a conversion opens thousands of
// small files, and fresh memory for each one (faulted in, then handed back
// to the system) costs more than the reading itself. A few are kept.
// Each thread keeps its own: a worker's files take and give back without
// a lock. Four: the files of one message area.
constexpr int kKeptBuffers = 4;
struct KeptBuffers {
  std::uint8_t* kept[kKeptBuffers];
  int count = 0;
  ~KeptBuffers() {
    while (count > 0) delete[] kept[--count];
  }
};
thread_local KeptBuffers t_buffers;

std::uint8_t* TakeBuffer() {
  if (t_buffers.count > 0) return t_buffers.kept[--t_buffers.count];
  return new std::uint8_t[kBufferSize];
}

}  // namespace

void BufferedFile::GiveBack::operator()(std::uint8_t* b) const {
  if (t_buffers.count < kKeptBuffers)
    t_buffers.kept[t_buffers.count++] = b;
  else
    delete[] b;
}

BufferedFile::BufferedFile(std::string dos, std::string parentHost, std::size_t recordSize,
                           std::int64_t size)
    : dos_(std::move(dos)), parentHost_(std::move(parentHost)), rec_(recordSize ? recordSize : 1),
      size_(size), fill_(kFirstFill) {}

BufferedFile::BufferedFile(const BufferedFile& of, int)
    : dos_(of.dos_), parentHost_(of.parentHost_), pathNote_(of.pathNote_), rec_(of.rec_),
      size_(of.size_), fill_(kFirstFill) {}

BufferedFile::~BufferedFile() = default;

void BufferedFile::Fail(Op op, int err) const { fs::Fail(op, dos_, err, parentHost_, pathNote_); }

void BufferedFile::NoteWritten(std::int64_t at, std::int64_t n) {
  if (writtenEnd_ < 0 || at < writtenLow_) writtenLow_ = at;
  writtenEnd_ = std::max(writtenEnd_, at + n);
}

void BufferedFile::FlushWrites() {
  if (wlen_ == 0) return;
  std::size_t n = wlen_;
  wlen_ = 0;
  WriteAt(wcopied_ ? wbuf_.get() : nullptr, n, wstart_);
}

std::size_t BufferedFile::Read(std::uint8_t* out, std::size_t n) {
  FlushWrites();
  std::size_t done = 0;
  while (done < n) {
    if (pos_ >= rstart_ && pos_ < rstart_ + std::int64_t(rlen_)) {
      std::size_t off = std::size_t(pos_ - rstart_);
      std::size_t take = std::min(n - done, rlen_ - off);
      std::memcpy(out + done, rbuf_.get() + off, take);
      done += take;
      pos_ += std::int64_t(take);
      continue;
    }
    std::size_t want = n - done;
    if (want >= kBufferSize) {
      std::size_t got = ReadAt(out + done, want, pos_);
      done += got;
      pos_ += std::int64_t(got);
      break;
    }
    if (!rbuf_) rbuf_.reset(TakeBuffer());
    rstart_ = pos_;
    const std::size_t ask = std::max(fill_, want);
    fill_ = std::min(fill_ * 2, kBufferSize);
    rlen_ = ReadAt(rbuf_.get(), ask, pos_);
    if (rlen_ == 0) break;
  }
  return done;
}

void BufferedFile::ReadRecord(void* record) {
  std::size_t got = Read(static_cast<std::uint8_t*>(record), rec_);
  if (got != rec_) FailShortRead(dos_);
}

std::size_t BufferedFile::ReadSome(void* buffer, std::size_t n) {
  return Read(static_cast<std::uint8_t*>(buffer), n);
}

void BufferedFile::Write(const void* bytes, std::size_t n) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
  // Anything buffered for reading may now be stale.
  if (rlen_ && pos_ < rstart_ + std::int64_t(rlen_) && pos_ + std::int64_t(n) > rstart_) rlen_ = 0;
  if (wlen_ && pos_ != wstart_ + std::int64_t(wlen_)) FlushWrites();
  if (wlen_ == 0) wstart_ = pos_;
  if (wlen_ + n > kBufferSize) {
    FlushWrites();
    wstart_ = pos_;
    if (n >= kBufferSize) {
      WriteAt(p, n, pos_);
      pos_ += std::int64_t(n);
      size_ = std::max(size_, pos_);
      return;
    }
  }
  // Whether the buffer holds bytes is settled when it starts filling.
  if (wlen_ == 0) wcopied_ = KeepsBytes();
  if (wcopied_) {
    if (!wbuf_) wbuf_.reset(TakeBuffer());
    std::memcpy(wbuf_.get() + wlen_, p, n);
  }
  wlen_ += n;
  pos_ += std::int64_t(n);
  size_ = std::max(size_, pos_);
}

void BufferedFile::Seek(std::int64_t position) {
  if (position < 0) Fail(Op::kSeek, EINVAL);
  pos_ = position;
}

std::int64_t BufferedFile::WrittenEnd() {
  try {
    FlushWrites();
  } catch (...) {
  }
  return writtenEnd_;
}

void BufferedFile::CutTo(std::int64_t bytes) {
  try {
    FlushWrites();
  } catch (...) {
  }
  size_ = bytes;
  Truncate(bytes);
}

}  // namespace wm::fs
