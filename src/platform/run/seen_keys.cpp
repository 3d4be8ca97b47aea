#include "platform/run/seen_keys.h"

#include <functional>

namespace wm {

namespace {

// The table: at most 2^17 slots (1 MiB), filled at most half. The filter:
// 2^23 bits (1 MiB) and three bits a key; at a million keys about one
// question in 40 about a key never added is answered yes.
constexpr std::size_t kFirstSlots = 1024;
constexpr std::size_t kMostSlots = std::size_t(1) << 17;
constexpr std::uint64_t kBits = std::uint64_t(1) << 23;
constexpr int kProbes = 3;

// A second, independent hash from the first (splitmix64's finaliser), for
// the table's slots and the filter's bits.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

// Never 0, the table's empty slot.
std::uint64_t HashOf(std::string_view key) {
  const std::uint64_t h = std::hash<std::string_view>{}(key);
  return h == 0 ? 1 : h;
}

template <typename Each>
void Probes(std::uint64_t h1, Each each) {
  const std::uint64_t h2 = Mix(h1) | 1;
  for (int i = 0; i < kProbes; ++i) each((h1 + std::uint64_t(i) * h2) % kBits);
}

// The slot of `hash` in `slots`: where it is, or the empty one it would go in.
std::size_t SlotOf(const std::vector<std::uint64_t>& slots, std::uint64_t hash) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = std::size_t(Mix(hash)) & mask;
  while (slots[at] != 0 && slots[at] != hash) at = (at + 1) & mask;
  return at;
}

}  // namespace

void SeenKeys::Add(std::string_view key) {
  const std::uint64_t h = HashOf(key);
  if (!bits_.empty()) return SetBits(h);
  if (slots_.empty()) slots_.assign(kFirstSlots, 0);
  Put(h);
  if (2 * count_ <= slots_.size()) return;
  std::vector<std::uint64_t> old;
  old.swap(slots_);
  if (old.size() < kMostSlots) {
    // Twice the slots, every hash in its new place.
    slots_.assign(2 * old.size(), 0);
    count_ = 0;
    for (std::uint64_t x : old)
      if (x != 0) Put(x);
  } else {
    // Past the budget: the filter from here on, with every hash so far.
    bits_.assign(kBits / 64, 0);
    for (std::uint64_t x : old)
      if (x != 0) SetBits(x);
    count_ = 0;
  }
}

bool SeenKeys::MayHave(std::string_view key) const {
  const std::uint64_t h = HashOf(key);
  if (!bits_.empty()) return HasBits(h);
  return !slots_.empty() && slots_[SlotOf(slots_, h)] == h;
}

void SeenKeys::Put(std::uint64_t hash) {
  std::uint64_t& slot = slots_[SlotOf(slots_, hash)];
  if (slot == 0) ++count_;
  slot = hash;
}

void SeenKeys::SetBits(std::uint64_t hash) {
  Probes(hash, [&](std::uint64_t b) { bits_[b / 64] |= std::uint64_t(1) << (b % 64); });
}

bool SeenKeys::HasBits(std::uint64_t hash) const {
  bool all = true;
  Probes(hash, [&](std::uint64_t b) { all = all && (bits_[b / 64] >> (b % 64) & 1) != 0; });
  return all;
}

}  // namespace wm
