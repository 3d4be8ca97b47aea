#include "convert/files/listing_entries.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "convert/files/file_entry_rec.h"
#include "convert/tallies.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

constexpr std::int64_t kEntry = std::int64_t(file_entry::kSize);

// Entries converted per block: big enough that the file layer hands the
// block straight to the system, small enough to keep memory bounded.
constexpr std::int64_t kBlockEntries = 512;
constexpr std::int64_t kBlockBytes = kBlockEntries * kEntry;

// Entries per range: eight blocks (598 kB), written in one write. Workers
// that write one file in writes that big do not queue on its lock, and
// eight of them hold under 5 MB of buffers. The last range takes the
// entries past the last whole range too, so every range is written
// straight to the system, never through a buffer of the file's.
constexpr std::int64_t kRangeEntries = 8 * kBlockEntries;

// A listing is shared out from this many entries on (eight ranges, 4.8 MB):
// a listing half that size converts no faster shared out, one of twice
// that size takes a seventh less time, four times that size a quarter.
constexpr std::int64_t kRangesFrom = 8 * kRangeEntries;

// Converts `n` entries where they lie: each target entry takes the place
// of its source.
void ConvertInPlace(Byte* entries, std::int64_t n) {
  Byte source[file_entry::kSize];
  for (std::int64_t i = 0; i < n; ++i) {
    Byte* e = entries + i * kEntry;
    std::memcpy(source, e, file_entry::kSize);
    file_entry::ConvertEntry(e, source);
  }
}

// A worker's own handles on the listing's two files.
struct Lane {
  fs::File source;
  fs::File target;
};

// How a range ended that failed: its failure, where the target's bytes
// that stay end, and the entries counted before it, as the block-by-block
// conversion leaves and counts them when it meets that failure.
struct Outcome {
  std::exception_ptr failure;
  std::int64_t keep = 0;
  std::int64_t counted = 0;
};

// The ranges of one listing, taken in order by whoever works on them: the
// unit's own thread (lane 0) and the workers that come to help (a lane
// each). A range after one that failed is moot, so none is taken past it.
class Ranges {
 public:
  Ranges(std::int64_t entries, std::vector<Lane> lanes)
      : entries_(entries),
        count_(std::max<std::int64_t>(1, entries / kRangeEntries)),
        lanes_(std::move(lanes)),
        outcomes_(std::size_t(count_)) {}

  // On the unit's thread: lane 0, stopping at a range's start once the
  // work is moot; then waits for the workers still at work, and closes the
  // lanes no worker came for.
  void Own(const std::function<bool()>& cancelled) {
    RunLane(0, cancelled);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_ = true;
    idle_.wait(lock, [this] { return busy_ == 0; });
    for (std::size_t k = claimed_; k < lanes_.size(); ++k) {
      lanes_[k].source.Discard();
      lanes_[k].target.Discard();
    }
  }

  // On a worker: takes a lane and works on it, unless the unit's thread is
  // done already (every range taken).
  void Help() {
    std::size_t lane;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_ || claimed_ >= lanes_.size()) return;
      lane = claimed_++;
      ++busy_;
    }
    RunLane(lane, {});
    // Notified under the lock: once the unit's thread sees none busy, it
    // reads the outcomes and goes on.
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    idle_.notify_all();
  }

  // Once Own() is over: the work became moot part way (see Own()).
  bool Moot() const { return stopped_; }
  // Once Own() is over, on the unit's thread: how the first range in order
  // that failed ended, if any, and the failure of closing a lane's files
  // once every entry went out. Every failure is taken out, so that a
  // worker that lets go of this object last lets go of none.
  std::optional<Outcome> TakeFirstFailure() {
    std::optional<Outcome> first;
    for (Outcome& o : outcomes_) {
      if (o.failure && !first) first = o;
      o.failure = nullptr;
    }
    return first;
  }
  std::exception_ptr TakeCloseFailure() { return std::exchange(closeFailure_, nullptr); }

 private:
  void RunLane(std::size_t k, const std::function<bool()>& cancelled) {
    Lane& lane = lanes_[k];
    std::vector<Byte> buffer;
    bool ok = true;
    for (;;) {
      if (stop_.load(std::memory_order_acquire)) break;
      if (cancelled && cancelled()) {
        stopped_ = true;
        stop_.store(true, std::memory_order_release);
        break;
      }
      const std::int64_t r = next_.fetch_add(1, std::memory_order_relaxed);
      if (r >= count_) break;
      if (!ConvertRange(lane, r, buffer)) {
        ok = false;
        break;
      }
    }
    if (!ok) {
      // The range's failure stands; what is left of the lane goes quietly.
      lane.source.Discard();
      lane.target.Discard();
      return;
    }
    try {
      lane.target.Close();
      lane.source.Close();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!closeFailure_) closeFailure_ = std::current_exception();
      lane.source.Discard();
      lane.target.Discard();
    }
  }

  // Range r read in blocks into the buffer, converted there and written at
  // its offset. False when it failed (its outcome says how).
  bool ConvertRange(Lane& lane, std::int64_t r, std::vector<Byte>& buffer) {
    const std::int64_t first = r * kRangeEntries;
    const std::int64_t end = r + 1 == count_ ? entries_ : first + kRangeEntries;
    std::int64_t have = 0;     // entries read and converted
    std::int64_t counted = 0;  // those of whole blocks, as the blocks go
    std::exception_ptr failure;
    try {
      buffer.resize(std::size_t((end - first) * kEntry));
      lane.source.SeekRecord(first);
      for (std::int64_t b = first; b < end; b += kBlockEntries) {
        const std::int64_t want = std::min(kBlockEntries, end - b);
        Byte* block = buffer.data() + (b - first) * kEntry;
        const std::int64_t got =
            std::int64_t(lane.source.ReadSome(block, std::size_t(want * kEntry))) / kEntry;
        ConvertInPlace(block, got);
        have += got;
        // Fewer entries than the file's size promised: the read failed,
        // once the entries before it are written.
        if (got < want) lane.source.ShortRead();
        counted += got;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    Outcome& out = outcomes_[std::size_t(r)];
    try {
      lane.target.SeekRecord(first);
      lane.target.Write(buffer.data(), std::size_t(have * kEntry));
      // A short part goes through the file's buffer: out now, so that its
      // failure comes before the read's, as in block-by-block order.
      if (failure) lane.target.Close();
    } catch (...) {
      // The write stopped part way: the bytes it got out stay, and the
      // blocks before the one it failed in were counted.
      const std::int64_t written = std::max(lane.target.WrittenEnd(), first * kEntry);
      out.failure = std::current_exception();
      out.keep = written;
      out.counted = std::max(first, written / kBlockBytes * kBlockEntries);
      Stop();
      return false;
    }
    if (!failure) return true;
    out.failure = failure;
    out.keep = (first + have) * kEntry;
    out.counted = first + counted;
    Stop();
    return false;
  }

  void Stop() { stop_.store(true, std::memory_order_release); }

  const std::int64_t entries_;
  const std::int64_t count_;
  std::vector<Lane> lanes_;
  std::vector<Outcome> outcomes_;  // each written by the lane that took its range
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> stop_{false};
  bool stopped_ = false;  // by lane 0 alone: the work became moot

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t claimed_ = 1;  // lane 0 is the unit's own
  std::size_t busy_ = 0;
  bool ended_ = false;
  std::exception_ptr closeFailure_;
};

}  // namespace

bool ConvertsInRanges(std::int64_t entries, const WorkerPool* pool) {
  return pool && pool->Workers() > 1 && entries >= kRangesFrom;
}

void ConvertWholeEntries(fs::File& source, fs::File& target) {
  std::vector<Byte> in(static_cast<std::size_t>(kBlockBytes));
  std::vector<Byte> out(static_cast<std::size_t>(kBlockBytes));
  std::int64_t left = source.SizeRecords();
  while (left > 0) {
    const std::size_t want = std::size_t(std::min(left, kBlockEntries));
    const std::size_t got = source.ReadSome(in.data(), want * file_entry::kSize) / file_entry::kSize;
    for (std::size_t i = 0; i < got; ++i)
      file_entry::ConvertEntry(&out[i * file_entry::kSize], &in[i * file_entry::kSize]);
    target.Write(out.data(), got * file_entry::kSize);
    // Fewer entries than the file's size promised: the read failed, and
    // the entries after it must not go missing in silence.
    if (got < want) source.ShortRead();
    left -= std::int64_t(got);
    note::Add(tally::kListingEntries, std::int64_t(got));
  }
}

void ConvertWholeEntriesInRanges(fs::File& source, fs::File& target, WorkerPool& pool,
                                 const std::function<bool()>& cancelled) {
  const std::int64_t entries = source.SizeRecords();
  const std::int64_t ranges = std::max<std::int64_t>(1, entries / kRangeEntries);
  const std::size_t lanes = std::size_t(std::min<std::int64_t>(pool.Workers(), ranges));
  std::vector<Lane> handles;
  handles.reserve(lanes);
  for (std::size_t k = 0; k < lanes; ++k) handles.push_back(Lane{source.Twin(), target.Twin()});
  auto shared = std::make_shared<Ranges>(entries, std::move(handles));
  for (std::size_t k = 1; k < lanes; ++k) {
    try {
      pool.Post([shared] { shared->Help(); });
    } catch (...) {
      break;  // fewer helpers: this thread takes what they would have
    }
  }
  shared->Own(cancelled);
  const std::optional<Outcome> failed = shared->TakeFirstFailure();
  const std::exception_ptr closing = shared->TakeCloseFailure();
  if (shared->Moot()) return;  // the unit is discarded, unshown
  if (failed) {
    // Nothing past where the block-by-block conversion stops stays.
    target.CutTo(failed->keep);
    note::Add(tally::kListingEntries, failed->counted);
    std::rethrow_exception(failed->failure);
  }
  note::Add(tally::kListingEntries, entries);
  if (closing) std::rethrow_exception(closing);
  source.SeekRecord(entries);
}

}  // namespace wm
