#include "convert/messages/file_base_table.h"

#include <limits>

namespace wm {

namespace {

constexpr std::size_t kFirstSlots = 64;

// FNV-1a over the upper-case bytes, folded to 32 bits after a final mix:
// the tag, whose low bits are also the slot it is looked for from, so that
// a larger table places every entry again from its tag alone.
std::uint32_t TagOf(std::string_view fileBase) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : fileBase) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    h = (h ^ b) * 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h);
}

}  // namespace

std::int64_t FileBaseTable::FirstOrAdd(std::string_view fileBase, std::uint32_t area,
                                       const std::function<bool(std::uint32_t)>& same) {
  if (slots_.empty()) slots_.resize(kFirstSlots);
  const std::uint32_t tag = TagOf(fileBase);
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = tag & mask;
  for (; slots_[k].area != 0; k = (k + 1) & mask)
    if (slots_[k].tag == tag && same(slots_[k].area - 1)) return slots_[k].area - 1;
  // The last number cannot be kept (0 marks a free slot): such an area is
  // never remembered, which only a file of 4 billion areas would meet.
  if (area == std::numeric_limits<std::uint32_t>::max()) return -1;
  slots_[k] = {tag, area + 1};
  if (++count_ * 8 > slots_.size() * 7) Grow();
  return -1;
}

void FileBaseTable::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.area == 0) continue;
    std::size_t k = s.tag & mask;
    while (slots_[k].area != 0) k = (k + 1) & mask;
    slots_[k] = s;
  }
}

}  // namespace wm
