// A set of files by device and inode, in 8 bytes a slot: the files a run
// has read, which a board of very many areas makes many. A device is kept
// as its place in a short list of the devices met, beside the inode in one
// word; the rare file that does not fit (an inode past 56 bits, or a
// device past the 254th) is kept whole in a second set.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace wm::fs {

class FileKeySet {
 public:
  void Add(std::uint64_t device, std::uint64_t inode);
  void Remove(std::uint64_t device, std::uint64_t inode);
  bool Holds(std::uint64_t device, std::uint64_t inode) const;
  void Clear();

  std::size_t Size() const { return count_ + whole_.size(); }
  // The bytes the slots take.
  std::size_t Bytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  // The word of a file, 0 when it does not fit (`add`: its device may be
  // listed for it).
  std::uint64_t WordOf(std::uint64_t device, std::uint64_t inode, bool add);
  std::uint64_t WordOf(std::uint64_t device, std::uint64_t inode) const;
  // The slot holding `word`, or the free slot where it would go.
  std::size_t Find(std::uint64_t word) const;
  void Rehash(std::size_t slots);

  std::vector<std::uint64_t> devices_;
  // A power of two, at most 7/8 taken (a probe is a compare of a word, and
  // the bytes matter more); 0 free, kGone removed.
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;             // words held
  std::size_t gone_ = 0;              // slots marked removed
  std::set<std::pair<std::uint64_t, std::uint64_t>> whole_;
};

}  // namespace wm::fs
