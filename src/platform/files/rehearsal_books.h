// The rehearsal store's books: a small record for every file closed with no
// bytes kept (its sizes, what it replaced, its identity, when it was
// begun), found by its directory and name, and the DOS and host paths it
// was written under. Both lie in pieces of the store's books pool, in
// memory up to its budget and beyond it in the spill file, so they cost
// the store no more memory however many files the board has. Its
// functions are the store's own, called under the store's lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/rehearsal_store.h"

namespace wm::fs::rehearsal {

// What the books hold of one file: 128 bytes in its slot.
struct Folded {
  std::uint64_t dirDevice = 0;
  std::uint64_t dirInode = 0;
  std::int64_t size = 0;
  std::int64_t oldSize = 0;
  std::int64_t oldBlocks = 0;
  std::uint64_t idDevice = 0;
  std::uint64_t idInode = 0;
  std::uint64_t order = 0;
  std::uint64_t begun = 0;
  std::uint64_t text = 0;  // where its paths lie in the books' text
  std::uint32_t dosLength = 0;
  std::uint32_t hostLength = 0;
  std::uint8_t flags = 0;       // kExisted...
  std::uint8_t nameLength = 0;  // 0: a slot that holds nothing
  char name[38] = {};           // upper-cased
};
static_assert(sizeof(Folded) == 128, "a slot is 128 bytes");

enum : std::uint8_t {
  kExisted = 1,
  kReadBefore = 2,
  kReplacement = 4,
  kKept = 8,
  kWarned = 16,
};

class Books {
 public:
  explicit Books(Pool& pool) : pool_(pool), slots_(pool), text_(pool) {}

  // A name the books can hold.
  static bool Fits(const std::string& name) { return !name.empty() && name.size() <= sizeof(Folded::name); }

  // Puts the record of a file (its key `f`'s directory and name), in place
  // of any earlier one of that key, with its paths. False when the spill
  // file failed: nothing changed.
  bool Put(Folded f, const std::string& dosPath, const std::string& host);
  // The record of a key; false when there is none or it cannot be read.
  bool Find(std::uint64_t dirDevice, std::uint64_t dirInode, const std::string& name, Folded* f) const;
  // The paths a record was put with; false when they cannot be read.
  bool Paths(const Folded& f, std::string* dosPath, std::string* host) const;
  // Every record with the number of its slot; false when the spill file
  // could not be read.
  bool ForEach(const std::function<void(std::uint64_t slot, const Folded&)>& each) const;
  // The record in a slot; false when it cannot be read.
  bool At(std::uint64_t slot, Folded* f) const;
  // The records in `slots` (in any order, a slot more than once if need
  // be), with their paths: (*out)[k] for slots[k]. Slots that lie close
  // together are read in one run, and so are their paths, so that books in
  // the spill file cost a read a run rather than two a record.
  struct Record {
    bool found = false;  // At's answer
    bool paths = false;  // Paths' answer
    Folded f;
    std::string dosPath;
    std::string host;
  };
  void Gather(const std::vector<std::uint64_t>& slots, std::vector<Record>* out) const;
  std::uint64_t Slots() const { return capacity_; }
  void Clear();

 private:
  bool Insert(Pieces& slots, std::uint64_t capacity, const Folded& f, bool* added);
  bool Grow();
  // Whether a key may have a record: two bits of its hash in a filter of
  // fixed size, set for every key put, so that a key never put (a source
  // the run opens) is told without a look at the slots, which may lie in
  // the spill file.
  bool MayHold(std::uint64_t hash) const;
  void Mark(std::uint64_t hash);

  Pool& pool_;
  Pieces slots_;
  std::uint64_t capacity_ = 0;  // slots, a power of two
  std::uint64_t used_ = 0;
  Pieces text_;
  std::uint64_t textEnd_ = 0;
  static constexpr std::size_t kFilterBits = std::size_t(1) << 19;  // 64 KiB
  std::array<std::uint64_t, kFilterBits / 64> filter_{};
};

}  // namespace wm::fs::rehearsal
