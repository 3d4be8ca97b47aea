/*
 * Holds a set of device and inode pairs in an open-addressed table with linear probing. Add,
 * Remove and Holds first pack the pair with WordOf; a result of 0 sends them to the ordered set
 * instead. A listed device keeps its place until Clear, so a pair packs to the same word for as
 * long as it is held. No lock is taken here, so callers must serialize access.
 */
#include "platform/files/file_key_set.h"

#include <algorithm>

namespace wm::fs {

namespace {

constexpr int kInodeBits = 56;
constexpr std::uint64_t kInodeMask = (std::uint64_t(1) << kInodeBits) - 1;
// The device numbers 1 to 254 go in the top byte; 255 with every inode
// bit set marks a removed slot, so the 255th device is not used.
constexpr std::size_t kMostDevices = 254;
constexpr std::uint64_t kGone = ~std::uint64_t(0);
constexpr std::size_t kFirstSlots = 64;

// Folds the high bits into the low ones, since Find masks off all but the low bits. Unmixed, one
// inode number on two devices would start at the same slot.
std::size_t Mix(std::uint64_t w) {
  w ^= w >> 33;
  w *= 0xff51afd7ed558ccdull;
  w ^= w >> 33;
  return static_cast<std::size_t>(w);
}

}  // namespace

std::uint64_t FileKeySet::WordOf(std::uint64_t device, std::uint64_t inode) const {
  if (inode > kInodeMask) return 0;
  auto it = std::find(devices_.begin(), devices_.end(), device);
  if (it == devices_.end()) return 0;
  // Places count from 1, so no packed word is 0: inode 5 on the third listed device gives
  // 0x0300000000000005.
  return (std::uint64_t(it - devices_.begin() + 1) << kInodeBits) | inode;
}

std::uint64_t FileKeySet::WordOf(std::uint64_t device, std::uint64_t inode, bool add) {
  const std::uint64_t w = std::as_const(*this).WordOf(device, inode);
  if (w != 0 || !add || inode > kInodeMask || devices_.size() >= kMostDevices) return w;
  if (std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return w;
  devices_.push_back(device);
  return (std::uint64_t(devices_.size()) << kInodeBits) | inode;
}

// Needs a non-empty table with at least one zero slot, or the probe would not end. A removed slot
// is remembered but the search goes on, because the word may still lie beyond it.
std::size_t FileKeySet::Find(std::uint64_t word) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = Mix(word) & mask;
  std::size_t freeAt = slots_.size();
  for (; slots_[k] != 0; k = (k + 1) & mask) {
    if (slots_[k] == word) return k;
    if (slots_[k] == kGone && freeAt == slots_.size()) freeAt = k;
  }
  return freeAt != slots_.size() ? freeAt : k;
}

void FileKeySet::Rehash(std::size_t slots) {
  std::vector<std::uint64_t> old(slots, 0);
  old.swap(slots_);
  gone_ = 0;
  for (std::uint64_t w : old)
    if (w != 0 && w != kGone) slots_[Find(w)] = w;
}

void FileKeySet::Add(std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t w = WordOf(device, inode, true);
  if (w == 0) {
    whole_.emplace(device, inode);
    return;
  }
  if (slots_.empty()) slots_.assign(kFirstSlots, 0);
  const std::size_t k = Find(w);
  if (slots_[k] == w) return;
  if (slots_[k] == kGone) --gone_;
  slots_[k] = w;
  // With 64 slots the 57th taken one triggers this: 33 or more live words double the table, fewer
  // keep 64 and just shed the removed marks.
  ++count_;
  // Removed slots count as taken for the bound: a run that reads and
  // removes without end rehashes in place rather than growing.
  if ((count_ + gone_) * 8 > slots_.size() * 7)
    Rehash(count_ * 2 > slots_.size() ? slots_.size() * 2 : slots_.size());
}

void FileKeySet::Remove(std::uint64_t device, std::uint64_t inode) {
  const std::uint64_t w = WordOf(device, inode);
  if (w == 0) {
    whole_.erase({device, inode});
    return;
  }
  if (slots_.empty()) return;
  const std::size_t k = Find(w);
  if (slots_[k] != w) return;
  // Zero here would cut short the probe for words that were placed past this slot.
  slots_[k] = kGone;
  --count_;
  ++gone_;
}

bool FileKeySet::Holds(std::uint64_t device, std::uint64_t inode) const {
  const std::uint64_t w = WordOf(device, inode);
  if (w == 0) return whole_.count({device, inode}) != 0;
  return !slots_.empty() && slots_[Find(w)] == w;
}

void FileKeySet::Clear() {
  devices_.clear();
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::uint64_t>().swap(slots_);
  count_ = gone_ = 0;
  whole_.clear();
}

}  // namespace wm::fs
