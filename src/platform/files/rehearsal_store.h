// What a rehearsal "writes": for every file the conversion would create or
// replace, its size, and its bytes, so that a file the conversion writes
// and reads back later (the area list, a listing an earlier area made)
// reads back as the conversion would find it. The bytes go to memory up to
// a budget and beyond it to a spill file outside both installations
// (rehearsal_spill.h), so memory stays flat however large the board; the
// run may say which files are worth their bytes at all (SetKeepTest). A
// file closed with no bytes kept leaves its whole record for a small one
// in the store's books (rehearsal_books.h), which spill alike: memory
// stays flat however many files the board has.
// Nothing here touches the installations but to look.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wm::fs::rehearsal {

// The memory the bytes of all files together take at most; what does not
// fit goes to the spill file.
constexpr std::size_t kKeptBudget = std::size_t(2) << 20;
// The memory of the store's books (the records of closed files) at most.
constexpr std::size_t kBooksBudget = std::size_t(2) << 20;

// Pieces in memory, all files of one kind together, up to a budget; the
// pieces given up, kept for reuse, so that growing a file costs no
// allocation once the pool has reached its budget.
struct Pool {
  std::size_t budget = 0;
  std::size_t kept = 0;     // the bytes of the pieces in memory
  std::size_t spilled = 0;  // and of those in the spill file
  std::vector<std::unique_ptr<std::uint8_t[]>> spare;
};

// A file's bytes in fixed pieces, each placed when first written to: in
// memory while the store's budget has room, else in a slot of its spill
// file. The file grows without copying what it holds, a part never written
// reads as zeros, and what the store counts as kept is exactly the pieces
// allocated in memory. A piece given up goes to the store's spares for the
// next write, so the pieces in use and spare together never exceed the
// budget. Its functions are the store's own, called under the store's lock.
class Pieces {
 public:
  static constexpr std::size_t kPiece = std::size_t(64) << 10;

  Pieces() = default;  // in the pool of the files' bytes
  explicit Pieces(Pool& pool) : pool_(&pool) {}
  Pieces(Pieces&& o) noexcept;
  Pieces& operator=(Pieces&& o) noexcept;
  ~Pieces();  // gives its pieces back to the store

  // False when a piece could go neither to memory nor to the spill file;
  // what was written stays, for the store to give up.
  bool Put(const std::uint8_t* p, std::size_t n, std::int64_t at);
  // False when the spill file could not be read.
  bool Get(std::uint8_t* p, std::size_t n, std::int64_t at) const;
  void Clear();
  std::size_t Allocated() const { return count_ * kPiece; }  // in memory
  std::size_t Spilled() const { return spilled_ * kPiece; }

 private:
  struct Piece {
    std::unique_ptr<std::uint8_t[]> memory;
    std::int64_t slot = -1;  // in the spill file; neither: never written
  };
  // A piece never written before, in memory or else in the spill file.
  bool PutNew(Piece& piece, const std::uint8_t* p, std::size_t from, std::size_t take);
  Pool& Of() const;
  Pool* pool_ = nullptr;
  std::vector<Piece> piece_;
  std::size_t count_ = 0;
  std::size_t spilled_ = 0;
};

// A field of an entry that a worker's writes read and change without the
// store's lock; copied as its value.
template <class T>
class Shared {
 public:
  Shared(T v = T()) : v_(v) {}  // NOLINT: stands for the value
  Shared(const Shared& o) : v_(T(o)) {}
  Shared& operator=(const Shared& o) { return *this = T(o); }
  Shared& operator=(T v) {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return v_.load(std::memory_order_relaxed); }  // NOLINT
  // Raises the value to at least `v`.
  void Raise(T v) {
    T was = v_.load(std::memory_order_relaxed);
    while (was < v && !v_.compare_exchange_weak(was, v, std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<T> v_;
};

struct Entry {
  std::string dosPath;        // as the conversion built it
  std::string host;           // the host file the conversion would write
  std::uint64_t device = 0;   // the file system it would be written on
  bool existed = false;       // a file was there before (and would be replaced)
  std::int64_t oldSize = 0;   // its size then
  std::int64_t oldBlocks = 0; // the bytes its blocks took on the disk then
  bool readBefore = false;    // the run read that file before writing it (a file it updates)
  bool replacement = false;   // written beside the old file and renamed over it
  Shared<std::int64_t> size;  // the size the conversion would leave
  Shared<bool> kept = true;   // `bytes` holds the whole content
  Pieces bytes;
  std::uint64_t order = 0;    // when first written, for the report
  std::uint64_t begun = 0;    // when this version was begun (a replacement's temporary made);
                              // on the clock of `order`, which a replacement takes at its commit
  int openCount = 0;          // files of the run open on it
  bool warned = false;        // a read of bytes not kept has been said
  bool readByRun = false;     // a file of the run has been opened on this version
  // The identity the file would have (see fs::IdentityOf): that of the
  // file a create truncates, else one of kMadeDevice's.
  std::uint64_t idDevice = 0;
  std::uint64_t idInode = 0;
  bool retired = false;       // replaced while open: freed at its last Detach
  // In the store under this key (its directory's identity and its name
  // upper-cased): closed with no bytes kept, it goes to the books.
  bool inStore = false;
  std::uint64_t dirDevice = 0;
  std::uint64_t dirInode = 0;
  std::string name;
};

// The device the identities of files the rehearsal makes lie on; no file
// system has it.
constexpr std::uint64_t kMadeDevice = ~std::uint64_t(0);

// What the store knows of a file in `parentHost` under `name` (compared
// without regard to case), whole or in its books; none when the rehearsal
// has not written it.
struct Facts {
  std::int64_t size = 0;
  bool existed = false;
  std::int64_t oldSize = 0;
  std::int64_t oldBlocks = 0;
  std::uint64_t idDevice = 0;
  std::uint64_t idInode = 0;
  std::string host;
  bool readByRun = false;  // see Entry (false for a record in the books)
};
// Without `withHost`, Facts::host is left empty (for a record in the books
// that spares reading its paths back).
std::optional<Facts> Look(const std::string& parentHost, const std::string& name, bool withHost = true);

// The entry of such a file, attached (see Attach) for a file of the run
// opened on it; null when the rehearsal has not written it.
Entry* Open(const std::string& parentHost, const std::string& name);

// Starts a file anew. A create truncates: an entry already there is cut to
// nothing in place, as a real create truncates the file it opens, and the
// files of the run open on it read it so. The entry lives until Reset.
Entry& Start(const std::string& parentHost, const std::string& name, Entry fresh);

// A detached entry for a replacement being written; Install puts it in place
// as a rename would: a new file, while whoever has the one it replaces open
// goes on reading that one (kept until its last Detach).
std::unique_ptr<Entry> Detached(Entry fresh);
void Install(const std::string& parentHost, const std::string& name, std::unique_ptr<Entry> e);

// Keeps the bytes of a file the keep test (below) allows: in memory, first
// written first kept, and what the budget has no room for in the spill
// file. Should the spill file fail (the temporary directory full or not
// there), that is said once and from then on a file that needs more than
// the memory left gives up its bytes and keeps only its size; the files
// kept before keep theirs.
// Null bytes are a writer's that did not keep them (the file kept none when
// it began to write them): the file keeps only its size from then on.
void Write(Entry& e, const std::uint8_t* p, std::size_t n, std::int64_t at);
// A file cut back to `size` bytes (a failed unit's records after its last).
void Cut(Entry& e, std::int64_t size);
// Reads what the conversion would find; where the bytes were not kept,
// zeros, and a warning that what follows from them is not checked.
// Whatever was kept, in memory or spilled, reads back as written.
std::size_t Read(Entry& e, std::uint8_t* p, std::size_t n, std::int64_t at);

// A file of the run opened on, or closed from, an entry. Every function
// here may be called from any thread: the store has one lock.
void Attach(Entry& e);
void Detach(Entry& e);

// The files whose whole entry the store holds (open, or keeping bytes), in
// the order first written.
std::vector<const Entry*> Written();

// One file's part in the account of what the rehearsal wrote: the file
// begun (at its first create, or when a replacement's temporary was made),
// or a replacement's commit. `order` is when it was first written.
struct Event {
  bool commit = false;
  std::uint64_t order = 0;
  std::uint64_t device = 0;
  std::uint64_t dirDevice = 0;  // the directory it lies in
  std::uint64_t dirInode = 0;
  bool existed = false;
  bool readBefore = false;
  bool replacement = false;
  std::int64_t size = 0;
  std::int64_t oldSize = 0;
  std::int64_t oldBlocks = 0;
  std::string dosPath;
  std::string host;
};
// Every file written, each its begin and a replacement its commit too, in
// the order they happened; memory stays flat however many there are.
void ForEachEvent(const std::function<void(const Event&)>& each);

// The store's times kept for one unit of a step (see UnitPipeline), so
// that its files' begins and commits lie where a sequential run has them:
// after the units before it and before those after it, however far the
// conductor has run ahead when a replacement commits. Taken on the
// conductor when the unit is first prepared; a unit that needs more than
// kUnitTimes takes the rest from the store's own clock.
constexpr std::uint64_t kUnitTimes = 4;
struct UnitTimes {
  std::uint64_t next = 0;
  std::uint64_t end = 0;
};
UnitTimes ReserveUnitTimes();
// While it lives, the store's times on this thread come from `times`.
class InUnitTimes {
 public:
  explicit InUnitTimes(UnitTimes* times);
  ~InUnitTimes();
  InUnitTimes(const InUnitTimes&) = delete;
  InUnitTimes& operator=(const InUnitTimes&) = delete;

 private:
  UnitTimes* outer_;
};

// The file system a directory lies on (0 when it is not there).
std::uint64_t DeviceOf(const std::string& parentHost);

// Ends a rehearsal's store: every file forgotten, the spill file closed,
// the keep test removed (the memory budget stays).
void Reset();

// Whether a file's bytes are worth keeping, asked with the host path the
// DOS layer resolved its DOS path to (Entry::host) when the file is
// started: true for a file a later step of the run may read back (a source
// of the conversion that the run also writes), false for one that only
// its size matters for. A file it refuses keeps only its size, with no
// memory and no spill; read back, it is zeros and the warning above. With
// no test installed every file is kept. Installed by the run for one
// rehearsal, after the rehearsal mode is on (Reset removes it); it is
// asked under the store's lock and may use the file door.
using KeepTest = std::function<bool(const std::string& hostPath)>;
void SetKeepTest(KeepTest keeps);

// The bytes kept in memory now, all files together (what the pieces
// allocated hold), and those in the spill file; the books apart.
std::size_t KeptBytes();
std::size_t SpilledBytes();

// For tests: the memory budget (0: kKeptBudget), between rehearsals.
void SetMemoryBudget(std::size_t bytes);
// For tests: the books' memory (0: kBooksBudget), between rehearsals.
void SetBooksBudget(std::size_t bytes);

}  // namespace wm::fs::rehearsal
