// Blocks of converted messages, written one behind the other.
#include "convert/messages/message_blocks.h"

#include <algorithm>
#include <utility>

#include "convert/messages/message_records.h"
#include "convert/messages/message_text.h"
#include "platform/run/claimed_job.h"

namespace wm {

// The block in the writer's hands, written by a helper or by the area's
// thread when it needs it written and no helper has begun.
class MessageBlocks::Slot : public ClaimedJob {
 public:
  Slot(fs::File& hdr, fs::File& dat) : hdr_(&hdr), dat_(&dat) {}
  Block block;

 private:
  void Do() override { MessageBlocks::Write(*hdr_, *dat_, block); }

  fs::File* hdr_;
  fs::File* dat_;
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
    // The block is in the files: it leaves the filling before its counts
    // are told, so that a failure there (memory running out) cannot have
    // it written a second time by the write of what is left.
    BlockCounts counts;
    std::swap(counts, filling_.counts);
    Reset(filling_);
    written(counts);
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
