/*
 * Keeps an open-addressed hash table of 128-byte records in one set of pieces and their paths, end
 * to end, in another. Put writes the paths first, then the record that points at them, then marks
 * the filter; Find asks the filter before it walks the slots from the key's hash. A single record
 * is overwritten but not removed, and Clear drops them all, so an empty slot ends a search.
 * Growing moves records, so a slot number from ForEach serves At and Gather only until a Put
 * enlarges the table.
 */
#include "platform/files/rehearsal_books.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace wm::fs::rehearsal {

namespace {

constexpr std::uint64_t kSlot = sizeof(Folded);
constexpr std::uint64_t kFirstCapacity = 1024;

// FNV-1a over the directory's identity and the name.
std::uint64_t HashOf(std::uint64_t dirDevice, std::uint64_t dirInode, std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  add(&dirDevice, sizeof dirDevice);
  add(&dirInode, sizeof dirInode);
  add(name.data(), name.size());
  return h;
}

// Bytes are compared as they stand, so a name sought must be upper-cased like the stored one.
// Testing the length first keeps memcmp within the record's 38 bytes.
bool SameKey(const Folded& a, std::uint64_t dirDevice, std::uint64_t dirInode, std::string_view name) {
  return a.dirDevice == dirDevice && a.dirInode == dirInode && a.nameLength == name.size() &&
         std::memcmp(a.name, name.data(), name.size()) == 0;
}

// A name of 38 bytes has no null after it, so the length alone bounds it. The view points into `f`
// and must not outlive it.
std::string_view NameOf(const Folded& f) { return {f.name, f.nameLength}; }

// Reads ranges of `from` (offset, length) in the order of their offsets, a
// run of ranges no more than kGap apart in one read of at most kRun bytes
// (a longer range alone): got(k, bytes) for range k, with null bytes where
// it could not be read. A run whose read fails is read again range by
// range, so that one bad place costs only what lies there.
constexpr std::uint64_t kGap = 8 << 10;
constexpr std::uint64_t kRun = Pieces::kPiece;

// `got` is called in offset order, not in the order of `ranges`, and its bytes last only for that
// call, since the next run reuses the buffer.
void ReadInRuns(const Pieces& from, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                const std::function<void(std::size_t, const std::uint8_t*)>& got) {
  std::vector<std::size_t> order(ranges.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranges[a] < ranges[b]; });
  std::vector<std::uint8_t> run;
  for (std::size_t i = 0; i < order.size();) {
    const std::uint64_t start = ranges[order[i]].first;
    std::uint64_t end = start + ranges[order[i]].second;
    std::size_t j = i + 1;
    for (; j < order.size(); ++j) {
      const auto& [at, n] = ranges[order[j]];
      // The maximum matters for ranges that overlap or repeat: a shorter one must not pull the end
      // back.
      const std::uint64_t reach = std::max(end, at + n);
      // With 128-byte slots, a run holding slot 0 ends at 128 and reaches out to 8320: slot 65, at
      // 8320, still joins, while slot 66, at 8448, starts a new run.
      if (at > end + kGap || reach - start > kRun) break;
      end = reach;
    }
    run.resize(std::size_t(end - start));
    if (from.Get(run.data(), run.size(), std::int64_t(start))) {
      for (std::size_t k = i; k < j; ++k) got(order[k], run.data() + (ranges[order[k]].first - start));
    } else {
      for (std::size_t k = i; k < j; ++k) {
        const auto& [at, n] = ranges[order[k]];
        run.resize(std::size_t(n));
        got(order[k], from.Get(run.data(), run.size(), std::int64_t(at)) ? run.data() : nullptr);
      }
    }
    i = j;
  }
}

}  // namespace

bool Books::MayHold(std::uint64_t hash) const {
  // The two bits come from different halves of the hash. A low part of 130 gives word 2, bit 2.
  const std::uint64_t a = hash % kFilterBits;
  const std::uint64_t b = (hash >> 32) % kFilterBits;
  return (filter_[a / 64] >> (a % 64) & 1) && (filter_[b / 64] >> (b % 64) & 1);
}

void Books::Mark(std::uint64_t hash) {
  const std::uint64_t a = hash % kFilterBits;
  const std::uint64_t b = (hash >> 32) % kFilterBits;
  filter_[a / 64] |= std::uint64_t(1) << (a % 64);
  filter_[b / 64] |= std::uint64_t(1) << (b % 64);
}

bool Books::Insert(Pieces& slots, std::uint64_t capacity, const Folded& f, bool* added) {
  const std::string_view name = NameOf(f);
  // The mask needs a capacity that is a power of two; past slot 1023 of 1024 the walk wraps to 0.
  // It ends because Put keeps a quarter of the slots empty.
  for (std::uint64_t i = HashOf(f.dirDevice, f.dirInode, name) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
    Folded there;
    if (!slots.Get(reinterpret_cast<std::uint8_t*>(&there), kSlot, std::int64_t(i * kSlot))) return false;
    const bool empty = there.nameLength == 0;
    if (!empty && !SameKey(there, f.dirDevice, f.dirInode, name)) continue;
    if (!slots.Put(reinterpret_cast<const std::uint8_t*>(&f), kSlot, std::int64_t(i * kSlot))) return false;
    *added = empty;
    return true;
  }
}

// Twice the slots, every record moved over; the old slots given back.
bool Books::Grow() {
  const std::uint64_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
  Pieces slots(pool_);  // a slot never written reads as empty
  bool ok = true;
  // ForEach cannot be stopped early, so after a failed insert the remaining records are merely
  // skipped.
  const bool read = ForEach([&](std::uint64_t, const Folded& f) {
    bool added = false;
    ok = ok && Insert(slots, capacity, f, &added);
  });
  if (!read || !ok) return false;
  // The old table stays in use until every record has been moved, so a failure above loses
  // nothing. The filter needs no rebuilding, as the hash does not depend on the capacity.
  slots_ = std::move(slots);
  capacity_ = capacity;
  return true;
}

// `f` must carry a nameLength of 1 to 38, since 0 would make its slot read as empty. With 1024
// slots, 768 may be used: the next Put, even one replacing a record, finds 769 * 4 > 3072 and
// grows to 2048 first.
bool Books::Put(Folded f, const std::string& dosPath, const std::string& host) {
  // Three slots in four used at most: the filter spares a key not there
  // the probes, and the slots stay in memory the longer.
  if ((used_ + 1) * 4 > capacity_ * 3 && !Grow()) return false;
  const std::string both = dosPath + host;
  if (!text_.Put(reinterpret_cast<const std::uint8_t*>(both.data()), both.size(), std::int64_t(textEnd_)))
    return false;
  f.text = textEnd_;
  f.dosLength = std::uint32_t(dosPath.size());
  f.hostLength = std::uint32_t(host.size());
  bool added = false;
  if (!Insert(slots_, capacity_, f, &added)) return false;
  Mark(HashOf(f.dirDevice, f.dirInode, NameOf(f)));
  // Advanced only after the record is in, so text left by a failed insert is overwritten by the
  // next Put. The paths of a replaced record stay behind, unreferenced, until Clear.
  textEnd_ += both.size();
  used_ += added ? 1 : 0;
  return true;
}

// `*f` is the probe buffer too: after false it may hold some other key's record.
bool Books::Find(std::uint64_t dirDevice, std::uint64_t dirInode, const std::string& name, Folded* f) const {
  // Without slots the mask below would be 0 - 1, so an empty table has to leave here.
  if (used_ == 0 || !Fits(name)) return false;
  const std::uint64_t hash = HashOf(dirDevice, dirInode, name);
  if (!MayHold(hash)) return false;
  for (std::uint64_t i = hash & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
    if (!slots_.Get(reinterpret_cast<std::uint8_t*>(f), kSlot, std::int64_t(i * kSlot))) return false;
    if (f->nameLength == 0) return false;
    if (SameKey(*f, dirDevice, dirInode, name)) return true;
  }
}

bool Books::Paths(const Folded& f, std::string* dosPath, std::string* host) const {
  std::string both(std::size_t(f.dosLength) + f.hostLength, '\0');
  if (!text_.Get(reinterpret_cast<std::uint8_t*>(both.data()), both.size(), std::int64_t(f.text))) return false;
  *dosPath = both.substr(0, f.dosLength);
  *host = both.substr(f.dosLength);
  return true;
}

bool Books::At(std::uint64_t slot, Folded* f) const {
  return slot < capacity_ && slots_.Get(reinterpret_cast<std::uint8_t*>(f), kSlot, std::int64_t(slot * kSlot));
}

// `found` tells that the slot was read, not that it holds a file: an empty one comes back with
// nameLength 0. A slot past the capacity stays not found.
void Books::Gather(const std::vector<std::uint64_t>& slots, std::vector<Record>* out) const {
  out->assign(slots.size(), Record{});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::vector<std::size_t> of;  // the record each range is for
  ranges.reserve(slots.size());
  of.reserve(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (slots[k] >= capacity_) continue;
    ranges.emplace_back(slots[k] * kSlot, kSlot);
    of.push_back(k);
  }
  ReadInRuns(slots_, ranges, [&](std::size_t r, const std::uint8_t* bytes) {
    if (bytes == nullptr) return;
    Record& rec = (*out)[of[r]];
    std::memcpy(&rec.f, bytes, kSlot);
    rec.found = true;
  });
  ranges.clear();
  of.clear();
  for (std::size_t k = 0; k < out->size(); ++k) {
    const Record& rec = (*out)[k];
    if (!rec.found) continue;
    ranges.emplace_back(rec.f.text, std::uint64_t(rec.f.dosLength) + rec.f.hostLength);
    of.push_back(k);
  }
  // Slots follow the hash but paths follow the order of the puts, so the text is sorted into runs
  // of its own.
  ReadInRuns(text_, ranges, [&](std::size_t r, const std::uint8_t* bytes) {
    if (bytes == nullptr) return;
    Record& rec = (*out)[of[r]];
    const char* c = reinterpret_cast<const char*>(bytes);
    rec.dosPath.assign(c, rec.f.dosLength);
    rec.host.assign(c + rec.f.dosLength, rec.f.hostLength);
    rec.paths = true;
  });
}

// On false, `each` may already have seen the records of earlier batches.
bool Books::ForEach(const std::function<void(std::uint64_t slot, const Folded&)>& each) const {
  // A piece's worth of slots at a time.
  constexpr std::uint64_t kBatch = Pieces::kPiece / kSlot;
  std::vector<Folded> batch(kBatch);
  for (std::uint64_t first = 0; first < capacity_; first += kBatch) {
    const std::uint64_t n = std::min(kBatch, capacity_ - first);
    if (!slots_.Get(reinterpret_cast<std::uint8_t*>(batch.data()), n * kSlot, std::int64_t(first * kSlot)))
      return false;
    for (std::uint64_t k = 0; k < n; ++k)
      if (batch[k].nameLength != 0) each(first + k, batch[k]);
  }
  return true;
}

// Capacity 0 makes the next Put build a fresh table of 1024 slots.
void Books::Clear() {
  slots_.Clear();
  text_.Clear();
  capacity_ = 0;
  used_ = 0;
  textEnd_ = 0;
  filter_.fill(0);
}

}  // namespace wm::fs::rehearsal
