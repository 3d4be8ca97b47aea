#include "common/seen_keys.h"

#include <functional>

namespace wm {

namespace {

// 2^23 bits (1 MiB): with the keys of a usual board (some thousands) a
// false yes almost never comes; with a million, about one question in 40.
constexpr std::uint64_t kBits = std::uint64_t(1) << 23;
constexpr int kProbes = 3;

// A second, independent hash from the first (splitmix64's finaliser), so
// that each key sets kProbes bits apart.
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

template <typename Each>
void Probes(std::string_view key, Each each) {
  const std::uint64_t h1 = std::hash<std::string_view>{}(key);
  const std::uint64_t h2 = Mix(h1) | 1;
  for (int i = 0; i < kProbes; ++i) each((h1 + std::uint64_t(i) * h2) % kBits);
}

}  // namespace

void SeenKeys::Add(std::string_view key) {
  if (bits_.empty()) bits_.assign(kBits / 64, 0);
  Probes(key, [&](std::uint64_t b) { bits_[b / 64] |= std::uint64_t(1) << (b % 64); });
}

bool SeenKeys::MayHave(std::string_view key) const {
  if (bits_.empty()) return false;
  bool all = true;
  Probes(key, [&](std::uint64_t b) { all = all && (bits_[b / 64] >> (b % 64) & 1) != 0; });
  return all;
}

}  // namespace wm
