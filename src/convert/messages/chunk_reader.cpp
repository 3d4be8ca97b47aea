// A source file in chunks, the next one read ahead.
#include "convert/messages/chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/run/claimed_job.h"

namespace wm {

// The chunk read ahead, through its own twin of the file, by a helper or
// by the walk when it needs the chunk and no helper has begun.
class ChunkReader::Ahead : public ClaimedJob {
 public:
  Ahead(fs::File twin, std::size_t chunk) : twin_(std::move(twin)), room_(chunk) {
    chunk_.bytes.reset(new std::uint8_t[chunk]);
  }
  Chunk chunk_;

  void Posted(std::int64_t start) {
    chunk_.start = start;
    chunk_.size = 0;
    ClaimedJob::Posted();
  }

 private:
  // A failed read keeps nothing of the chunk.
  void Do() override {
    twin_.SeekByte(chunk_.start);
    chunk_.size = twin_.ReadSome(chunk_.bytes.get(), room_);
  }

  fs::File twin_;
  std::size_t room_;
};

ChunkReader::ChunkReader(fs::File& file, WorkerPool* helpers, std::size_t chunk)
    : file_(file), helpers_(helpers), size_(file.SizeBytes()), end_(size_) {
  // No chunk larger than the file.
  chunk_ = std::size_t(std::clamp<std::int64_t>(size_, 1, std::int64_t(chunk)));
  current_.bytes.reset(new std::uint8_t[chunk_]);
}

ChunkReader::~ChunkReader() {
  if (asked_) ahead_->TakeBack();
}

void ChunkReader::AskAhead(std::int64_t start) {
  if (helpers_ == nullptr || start >= size_) return;
  if (!ahead_) ahead_ = std::make_shared<Ahead>(file_.Twin(), chunk_);
  ahead_->Posted(start);
  asked_ = true;
  std::shared_ptr<Ahead> ahead = ahead_;
  helpers_->Post([ahead] { ahead->Run(); });
}

void ChunkReader::Load(std::int64_t start) {
  if (asked_ && ahead_->chunk_.start != start) {
    // A move past the chunk asked for: it is not needed, nor its failure.
    ahead_->TakeBack();
    asked_ = false;
  }
  if (asked_) {
    std::exception_ptr failure = ahead_->Wait();
    asked_ = false;
    if (failure) std::rethrow_exception(failure);
    std::swap(current_, ahead_->chunk_);
  } else {
    // Read here, as a helper would, through the file itself.
    current_.start = start;
    current_.size = 0;
    file_.SeekByte(start);
    current_.size = file_.ReadSome(current_.bytes.get(), chunk_);
  }
  // A read that gave less than the file holds there is where the file
  // ends for the walk, as a short read of the file itself is.
  if (std::int64_t(current_.size) < std::min(std::int64_t(chunk_), size_ - start))
    end_ = std::min(end_, start + std::int64_t(current_.size));
  else if (start + std::int64_t(chunk_) < end_)
    AskAhead(start + std::int64_t(chunk_));
}

std::size_t ChunkReader::ReadSome(void* buffer, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < n && pos_ < end_) {
    if (!current_.Holds(pos_)) {
      // Chunks lie at whole multiples of their size from the start.
      Load(pos_ - pos_ % std::int64_t(chunk_));
      if (!current_.Holds(pos_)) break;  // the file ends sooner than it said
    }
    const std::size_t off = std::size_t(pos_ - current_.start);
    const std::size_t take = std::min(n - done, current_.size - off);
    std::memcpy(out + done, current_.bytes.get() + off, take);
    done += take;
    pos_ += std::int64_t(take);
  }
  return done;
}

void ChunkReader::ReadRecord(void* record, std::size_t size) {
  if (ReadSome(record, size) != size) file_.ShortRead();
}

void ChunkReader::SeekByte(std::int64_t position) { pos_ = position; }

}  // namespace wm
