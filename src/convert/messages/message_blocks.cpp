// Blocks of converted messages, written one behind the other.
#include "convert/messages/message_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "convert/messages/message_records.h"
#include "convert/messages/message_text.h"

namespace wm {

// The block in the writer's hands. A job posted for it writes it unless the
// area's thread has taken it first (it needed it and no helper had begun):
// so an area never waits for a helper busy with other work.
class MessageBlocks::Slot {
 public:
  Slot(fs::File& hdr, fs::File& dat) : hdr_(&hdr), dat_(&dat) {}
  Block block;

  void Posted() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::kPosted;
  }
  // The helper's job.
  void Run() {
    if (Claim()) WriteIt();
  }
  // Waits until the block is written, writing it here if no helper began.
  // Its failure, if any, is handed back.
  std::exception_ptr Wait() {
    if (Claim()) WriteIt();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_ == State::kIdle; });
    return std::exchange(failure_, nullptr);
  }
  // Takes the block back unwritten if no helper began it, else waits.
  void TakeBack() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::kPosted) state_ = State::kIdle;
    done_.wait(lock, [&] { return state_ == State::kIdle; });
  }

 private:
  enum class State { kIdle, kPosted, kWriting };
  bool Claim() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::kPosted) return false;
    state_ = State::kWriting;
    return true;
  }
  void WriteIt() {
    std::exception_ptr failure;
    try {
      MessageBlocks::Write(*hdr_, *dat_, block);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = failure;
    state_ = State::kIdle;
    done_.notify_all();
  }

  fs::File* hdr_;
  fs::File* dat_;
  std::mutex mutex_;
  std::condition_variable done_;
  State state_ = State::kIdle;
  std::exception_ptr failure_;
};

MessageBlocks::MessageBlocks(fs::File& hdr, fs::File& dat, WorkerPool* helpers, std::int64_t brdSize,
                             bool large)
    : hdr_(hdr), dat_(dat), helpers_(helpers) {
  // No block holds more messages than the .BRD has headers, nor more text
  // than it has bytes.
  const std::size_t brd = std::size_t(std::max<std::int64_t>(brdSize, 0));
  headerRoom_ = std::clamp<std::size_t>(brd / src_msg::kSize + 1, 1, large ? kHeaders : kSmallHeaders);
  datRoom_ = std::min(large ? kTextRoom : kSmallTextRoom, MaxConvertedSize(brd)) +
             MaxConvertedSize(std::min<std::size_t>(brd, 0xFFFF));
  Make(filling_);
}

MessageBlocks::~MessageBlocks() {
  if (inWriter_) writing_->TakeBack();
}

void MessageBlocks::Make(Block& b) const {
  b.hdr.reset(new Byte[headerRoom_ * tgt_msg::kSize]);
  b.dat.reset(new Byte[datRoom_]);
  b.headerRoom = headerRoom_;
  b.datRoom = datRoom_;
}

bool MessageBlocks::Full(std::size_t textLen) const {
  return filling_.headers == filling_.headerRoom ||
         filling_.datUsed + MaxConvertedSize(textLen) > filling_.datRoom;
}

Byte* MessageBlocks::Header() { return filling_.hdr.get() + filling_.headers * tgt_msg::kSize; }

Byte* MessageBlocks::Text() { return filling_.dat.get() + filling_.datUsed; }

void MessageBlocks::Added(std::size_t textBytes, std::size_t lines, std::int64_t number, int cuts) {
  ++filling_.headers;
  filling_.datUsed += textBytes;
  datSize_ += std::int64_t(textBytes);
  BlockCounts& c = filling_.counts;
  ++c.messages;
  c.lines += std::int64_t(lines);
  c.bytes += std::int64_t(textBytes);
  c.lastNumber = number;
  if (cuts != 0) c.cuts.emplace_back(number, cuts);
}

void MessageBlocks::Write(fs::File& hdr, fs::File& dat, const Block& b) {
  if (b.datUsed > 0) dat.Write(b.dat.get(), b.datUsed);
  hdr.Write(b.hdr.get(), b.headers * tgt_msg::kSize);
}

void MessageBlocks::Settle(const std::function<void(BlockCounts&)>& written) {
  if (!inWriter_) return;
  std::exception_ptr failure = writing_->Wait();
  inWriter_ = false;
  if (failure) {
    failed_ = true;
    std::rethrow_exception(failure);
  }
  written(writing_->block.counts);
}

void MessageBlocks::Reset(Block& b) {
  b.headers = 0;
  b.datUsed = 0;
  b.counts.messages = b.counts.lines = b.counts.bytes = 0;
  b.counts.cuts.clear();
}

void MessageBlocks::HandOn(const std::function<void(BlockCounts&)>& written) {
  if (failed_ || filling_.headers == 0) return;
  if (helpers_ == nullptr) {
    try {
      Write(hdr_, dat_, filling_);
    } catch (...) {
      failed_ = true;
      throw;
    }
    written(filling_.counts);
    Reset(filling_);
    return;
  }
  Settle(written);
  if (!writing_) {
    writing_ = std::make_shared<Slot>(hdr_, dat_);
    Make(writing_->block);
  }
  std::swap(writing_->block, filling_);
  Reset(filling_);
  writing_->Posted();
  inWriter_ = true;
  std::shared_ptr<Slot> slot = writing_;
  helpers_->Post([slot] { slot->Run(); });
}

}  // namespace wm
