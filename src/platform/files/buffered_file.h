// The door's buffering, over the few calls a file system's open file makes
// of its own: reads and writes at an offset, a cut and a close. The real
// file system's files (a descriptor) and the rehearsal's (an entry of the
// store) are BufferedFiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/file_system.h"

namespace wm::fs {

// The size of a file's read and write buffers.
inline constexpr std::size_t kBufferSize = std::size_t(1) << 16;

class BufferedFile : public OpenFile {
 public:
  BufferedFile(std::string dos, std::string parentHost, std::size_t recordSize, std::int64_t size);
  ~BufferedFile() override;

  void ReadRecord(void* record) override;
  std::size_t ReadSome(void* buffer, std::size_t n) override;
  void Write(const void* bytes, std::size_t n) override;
  void Seek(std::int64_t position) override;
  std::int64_t Size() override { return size_; }
  void Close() override { FlushWrites(); }

  const std::string& DosPath() const override { return dos_; }
  std::size_t RecordSize() const override { return rec_; }
  std::int64_t Position() const override { return pos_; }
  bool AtEnd() const override { return pos_ >= size_; }
  void Discard() override { wlen_ = 0; }
  File::Created TakeCreated() noexcept override { return std::move(created_); }
  std::int64_t WrittenEnd() override;
  void CutTo(std::int64_t bytes) override;
  void FlushWrites() override;
  [[noreturn]] void Fail(Op op, int err) const override;

  // What a failure says after the DOS path, if anything.
  void SetPathNote(std::string note) { pathNote_ = std::move(note); }
  // What this file's create made or truncated (see File::TakeCreated).
  void SetCreated(File::Created c) { created_ = std::move(c); }
  const std::string& ParentHost() const { return parentHost_; }
  // False for a file that keeps only its size (a rehearsal's): its writes
  // wait in the buffer by their place alone, their bytes not copied, and
  // WriteAt is given no bytes (null) for them.
  bool KeepsBytes() const override { return true; }

 protected:
  // A second file on the same one, from position 0: the same names, size
  // and note.
  BufferedFile(const BufferedFile& of, int twinTag);
  void SetSize(std::int64_t size) { size_ = size; }

  // The file system's own calls. A read gives up to n bytes (fewer only at
  // the end); a write takes them all; both end the run on failure.
  virtual std::size_t ReadAt(std::uint8_t* p, std::size_t n, std::int64_t at) = 0;
  virtual void WriteAt(const std::uint8_t* p, std::size_t n, std::int64_t at) = 0;
  // Cuts the file at `bytes`, quietly.
  virtual void Truncate(std::int64_t bytes) = 0;

  // The bytes this handle has written out: from the lowest offset to the
  // end of the highest (none while the end is -1).
  void NoteWritten(std::int64_t at, std::int64_t n);
  std::int64_t writtenLow_ = 0;
  std::int64_t writtenEnd_ = -1;

  // Bytes waiting in the write buffer, for [wstart_, wstart_ + wlen_).
  const std::uint8_t* Waiting() const { return wcopied_ ? wbuf_.get() : nullptr; }
  std::size_t wlen_ = 0;
  std::int64_t wstart_ = 0;
  bool wcopied_ = true;  // the waiting bytes are in the buffer (KeepsBytes)

 private:
  std::size_t Read(std::uint8_t* out, std::size_t n);

  struct GiveBack {
    void operator()(std::uint8_t* b) const;
  };
  using Buffer = std::unique_ptr<std::uint8_t[], GiveBack>;

  std::string dos_;
  std::string parentHost_;
  std::string pathNote_;
  File::Created created_;
  std::size_t rec_;
  std::int64_t size_;  // the file's size as this program knows it
  std::int64_t pos_ = 0;
  // Read buffer: bytes [rstart_, rstart_ + rlen_) of the file.
  Buffer rbuf_;
  std::int64_t rstart_ = 0;
  std::size_t rlen_ = 0;
  // How much the next refill asks for: a file read for one record (the
  // colour table in USER.LST) costs one small read, a file read through
  // doubles its reads up to the whole buffer.
  std::size_t fill_;
  Buffer wbuf_;
};

}  // namespace wm::fs
