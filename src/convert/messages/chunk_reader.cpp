// A source file in chunks, the next one read ahead.
#include "convert/messages/chunk_reader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

namespace wm {

// The chunk read ahead, through its own twin of the file. A job posted for
// it reads it unless the walk has taken it first (it needed the chunk and
// no helper had begun), so the walk never waits for a helper busy with
// other work.
class ChunkReader::Ahead {
 public:
  Ahead(fs::File twin, std::size_t chunk) : twin_(std::move(twin)) { chunk_.bytes.reset(new std::uint8_t[chunk]); room_ = chunk; }
  Chunk chunk_;

  void Posted(std::int64_t start) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk_.start = start;
    chunk_.size = 0;
    state_ = State::kPosted;
  }
  void Run() {
    if (Claim()) ReadIt();
  }
  // Waits until the chunk is read, reading it here if no helper began;
  // its failure, if any, is handed back.
  std::exception_ptr Wait() {
    if (Claim()) ReadIt();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_ == State::kIdle; });
    return std::exchange(failure_, nullptr);
  }
  void TakeBack() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::kPosted) state_ = State::kIdle;
    done_.wait(lock, [&] { return state_ == State::kIdle; });
    failure_ = nullptr;
  }

 private:
  enum class State { kIdle, kPosted, kReading };
  bool Claim() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::kPosted) return false;
    state_ = State::kReading;
    return true;
  }
  void ReadIt() {
    std::exception_ptr failure;
    std::size_t got = 0;
    try {
      twin_.SeekByte(chunk_.start);
      got = twin_.ReadSome(chunk_.bytes.get(), room_);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    chunk_.size = got;
    failure_ = failure;
    state_ = State::kIdle;
    done_.notify_all();
  }

  fs::File twin_;
  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::kIdle;
  std::exception_ptr failure_;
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
