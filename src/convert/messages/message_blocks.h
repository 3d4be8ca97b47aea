// An area's converted messages on their way to its .HDR and .DAT: gathered
// in blocks of whole messages, each block written in one piece (its texts,
// then its headers) while the next one is filled. The writing is done by a
// helper of the pool when there is one, else in place; either way the
// files see the same writes in the same order, so a failure leaves them
// alike at every number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "platform/files/file.h"
#include "platform/run/workers.h"

namespace wm {

// What the messages of a block count once it is written: their tallies,
// the last message's number, and the messages whose texts were cut (their
// number and how many texts).
struct BlockCounts {
  std::int64_t messages = 0, lines = 0, bytes = 0;
  std::int64_t lastNumber = 0;
  std::vector<std::pair<std::int64_t, int>> cuts;
};

class MessageBlocks {
 public:
  // Headers of a block at most (half a megabyte; a sixteenth for an
  // area that is not large); a block's texts go past its text room only by
  // the one message that fills it.
  static constexpr std::size_t kHeaders = 1608;
  static constexpr std::size_t kTextRoom = std::size_t(1) << 18;
  static constexpr std::size_t kSmallHeaders = 201;
  static constexpr std::size_t kSmallTextRoom = std::size_t(1) << 16;

  // `helpers` null: every block is written in place as it fills, and only
  // one block is kept. `brdSize` bounds what a block needs, so that a small
  // area takes little memory.
  MessageBlocks(fs::File& hdr, fs::File& dat, WorkerPool* helpers, std::int64_t brdSize, bool large);
  // Waits for a block still being written (taking it back unwritten when
  // no helper has begun it): the files are the caller's again.
  ~MessageBlocks();
  MessageBlocks(const MessageBlocks&) = delete;
  MessageBlocks& operator=(const MessageBlocks&) = delete;

  // Room for the next message: its target header (tgt_msg::kSize bytes)
  // and its converted text of a source text of `textLen` bytes (at most
  // what the .BRD holds). When the
  // block being filled has no room, it is handed on first, and `written`
  // is called with the counts of the block before it once that one is in
  // the files (a failure of its write is thrown instead).
  template <typename Written>
  void MakeRoom(std::size_t textLen, Written&& written) {
    if (Full(textLen)) HandOn([&](BlockCounts& c) { written(c); });
  }
  Byte* Header();
  Byte* Text();
  // The message whose header and text were just filled in.
  void Added(std::size_t textBytes, std::size_t lines, std::int64_t number, int cuts);
  // The .DAT bytes written and filled so far: where the next text starts.
  std::int64_t DatSize() const { return datSize_; }
  // A block's write failed: nothing more is written.
  bool Failed() const { return failed_; }

  // Writes every block filled so far; `written` is called with each one's
  // counts, in order, once it is in the files.
  template <typename Written>
  void WriteAll(Written&& written) {
    HandOn([&](BlockCounts& c) { written(c); });
    Settle([&](BlockCounts& c) { written(c); });
  }

 private:
  struct Block {
    std::unique_ptr<Byte[]> hdr;
    std::unique_ptr<Byte[]> dat;
    std::size_t headerRoom = 0, datRoom = 0;
    std::size_t headers = 0;
    std::size_t datUsed = 0;
    BlockCounts counts;
  };
  class Slot;

  bool Full(std::size_t textLen) const;
  static void Reset(Block& b);
  // Hands the block being filled to the writer (after the one before it
  // is written) and starts a fresh one.
  void HandOn(const std::function<void(BlockCounts&)>& written);
  // Waits for the block in the writer, if any: its counts to `written`, or
  // its failure thrown.
  void Settle(const std::function<void(BlockCounts&)>& written);
  static void Write(fs::File& hdr, fs::File& dat, const Block& b);

  void Make(Block& b) const;

  fs::File& hdr_;
  fs::File& dat_;
  WorkerPool* helpers_;
  Block filling_;
  std::shared_ptr<Slot> writing_;  // the block in the writer's hands
  bool inWriter_ = false;
  bool failed_ = false;
  std::size_t headerRoom_, datRoom_;
  std::int64_t datSize_ = 0;
};

}  // namespace wm
