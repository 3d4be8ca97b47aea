// An area's source file (its .BRD, its .MIX) read in chunks of a fixed
// size, one behind the other: the next chunk is read by a helper of the
// pool while the walk goes through the one before it, or in place when
// there is no helper. The chunks, and
// so the reads a failure can meet, are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files/file.h"
#include "platform/run/workers.h"

namespace wm {

class ChunkReader {
 public:
  // Reads `file` (its size as it was opened) in chunks of `chunk` bytes
  // (or the whole file when smaller), those ahead through a twin of it.
  ChunkReader(fs::File& file, WorkerPool* helpers, std::size_t chunk);
  // Waits for a chunk still being read (taking it back unread when no
  // helper has begun it).
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // As the file's own: a whole record (fewer bytes is the file's short
  // read), up to n bytes, a move of the position, the short read.
  void ReadRecord(void* record, std::size_t size);
  std::size_t ReadSome(void* buffer, std::size_t n);
  void SeekByte(std::int64_t position);
  [[noreturn]] void ShortRead() const { file_.ShortRead(); }
  bool AtEnd() const { return pos_ >= size_; }

 private:
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t start = -1;
    std::size_t size = 0;
    bool Holds(std::int64_t at) const { return start >= 0 && at >= start && at < start + std::int64_t(size); }
  };
  class Ahead;

  // The chunk that begins at `start` made current: the one read ahead when
  // it is that one, else read here; the one after it then asked for.
  void Load(std::int64_t start);
  void AskAhead(std::int64_t start);

  fs::File& file_;
  WorkerPool* helpers_;
  std::int64_t size_;
  std::int64_t end_;  // the file's size, or where a short read ended it
  std::size_t chunk_;
  std::int64_t pos_ = 0;
  Chunk current_;
  std::shared_ptr<Ahead> ahead_;  // the next chunk, being read or read
  bool asked_ = false;
};

}  // namespace wm
