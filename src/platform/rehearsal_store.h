// What a rehearsal "writes": for every file the conversion would create or
// replace, its size, and its bytes while they are few enough to keep, so
// that a file the conversion writes and reads back later (the area list,
// an empty macro file) reads back as the conversion would find it. Nothing
// here touches the disk but to look.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wm::fs::rehearsal {

// Bytes are kept for all files together up to this much; beyond it only
// sizes. The files a conversion reads back are small and written early.
constexpr std::size_t kKeptBudget = std::size_t(4) << 20;

// A file's bytes in fixed pieces, each allocated when first written to: the
// file grows without copying what it holds, a part never written reads as
// zeros, and what the store counts as kept is exactly the pieces allocated.
// A piece given up goes to the store's spares for the next write, so the
// pieces in use and spare together never exceed the budget. Its functions
// are the store's own, called under the store's lock.
class Pieces {
 public:
  static constexpr std::size_t kPiece = std::size_t(64) << 10;

  Pieces() = default;
  Pieces(Pieces&& o) noexcept;
  Pieces& operator=(Pieces&& o) noexcept;
  ~Pieces();  // gives its pieces back to the store

  // How many pieces a write of [at, at + n) would allocate.
  std::size_t Missing(std::int64_t at, std::size_t n) const;
  void Put(const std::uint8_t* p, std::size_t n, std::int64_t at);
  void Get(std::uint8_t* p, std::size_t n, std::int64_t at) const;
  void Clear();
  std::size_t Allocated() const { return count_ * kPiece; }

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> piece_;  // null: never written
  std::size_t count_ = 0;
};

struct Entry {
  std::string dosPath;        // as the conversion built it
  std::string host;           // the host file the conversion would write
  std::uint64_t device = 0;   // the file system it would be written on
  bool existed = false;       // a file was there before (and would be replaced)
  std::int64_t oldSize = 0;   // its size then
  bool readBefore = false;    // the run read that file before writing it (a file it updates)
  bool replacement = false;   // written beside the old file and renamed over it
  std::int64_t size = 0;      // the size the conversion would leave
  bool kept = true;           // `bytes` holds the whole content
  Pieces bytes;
  std::uint64_t order = 0;    // when first written, for the report
  int openCount = 0;          // files of the run open on it
  bool warned = false;        // a read of bytes not kept has been said
  // The identity the file would have (see fs::IdentityOf): that of the
  // file a create truncates, else one of kMadeDevice's.
  std::uint64_t idDevice = 0;
  std::uint64_t idInode = 0;
  bool retired = false;       // replaced while open: freed at its last Detach
};

// The device the identities of files the rehearsal makes lie on; no file
// system has it.
constexpr std::uint64_t kMadeDevice = ~std::uint64_t(0);

// The entry for a file in `parentHost` under `name` (compared without
// regard to case), or null when the rehearsal has not written it.
Entry* Find(const std::string& parentHost, const std::string& name);

// Starts a file anew. A create truncates: an entry already there is cut to
// nothing in place, as a real create truncates the file it opens, and the
// files of the run open on it read it so. The entry lives until Reset.
Entry& Start(const std::string& parentHost, const std::string& name, Entry fresh);

// A detached entry for a replacement being written; Install puts it in place
// as a rename would: a new file, while whoever has the one it replaces open
// goes on reading that one (kept until its last Detach).
std::unique_ptr<Entry> Detached(Entry fresh);
void Install(const std::string& parentHost, const std::string& name, std::unique_ptr<Entry> e);

// Keeps the bytes while all kept bytes stay within a budget, first written
// first kept: the files a conversion reads back (the area list) are small
// and written early. A file whose bytes no longer fit gives up its own, and
// from then on a file not yet kept keeps only its size; the files kept
// before keep theirs.
void Write(Entry& e, const std::uint8_t* p, std::size_t n, std::int64_t at);
// A file cut back to `size` bytes (a failed unit's records after its last).
void Cut(Entry& e, std::int64_t size);
// Reads what the conversion would find; where the bytes were not kept,
// zeros, and a warning that what follows from them is not checked.
std::size_t Read(Entry& e, std::uint8_t* p, std::size_t n, std::int64_t at);

// A file of the run opened on, or closed from, an entry. Every function
// here may be called from any thread: the store has one lock.
void Attach(Entry& e);
void Detach(Entry& e);

// Every file written, in the order first written.
std::vector<const Entry*> Written();

// The file system a directory lies on (0 when it is not there).
std::uint64_t DeviceOf(const std::string& parentHost);

void Reset();

// The bytes kept now, all files together (what the pieces allocated hold).
std::size_t KeptBytes();

}  // namespace wm::fs::rehearsal
