#include "platform/rehearsal_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/dos_path.h"
#include "platform/notices.h"
#include "platform/rehearsal_spill.h"

namespace wm::fs::rehearsal {

namespace {

// Workers write their files' entries while the conductor starts others.
// (Declared before what it guards, which goes first at exit.)
std::recursive_mutex g_lock;
using Lock = std::lock_guard<std::recursive_mutex>;

std::size_t g_budget = kKeptBudget;

// The bytes of the pieces in memory, all entries together, and the pieces
// given up, kept for reuse: growing a file costs no allocation once the
// store has reached its budget, and memory freed by one worker's files is
// not left with that worker's allocator.
std::size_t g_kept = 0;
std::vector<std::unique_ptr<std::uint8_t[]>> g_spare;

// What does not fit in memory, and the pieces in it; a whole piece for a
// slot the spill file takes again.
SpillFile g_spill(Pieces::kPiece);
std::size_t g_spilled = 0;
std::uint8_t g_whole[Pieces::kPiece];
// The spill file has failed (its errno): from then on a file that outgrows
// the memory left keeps only its size. Said once.
int g_spillError = 0;
bool g_spillSaid = false;

KeepTest g_keeps;

// A file is known by its directory (device and inode, so two spellings of
// one directory agree) and its name without regard to case.
using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;

std::map<Key, std::unique_ptr<Entry>> g_files;
std::uint64_t g_next = 0;
// Entries replaced while files of the run were open on them.
std::vector<std::unique_ptr<Entry>> g_retired;
std::uint64_t g_nextInode = 0;

// The identity of each directory the rehearsal has written in, looked up
// once: a rehearsal changes no directory, and every area's files lie in
// the same few.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> g_dirs;

bool DirIdentity(const std::string& parentHost, std::pair<std::uint64_t, std::uint64_t>* id) {
  auto it = g_dirs.find(parentHost);
  if (it == g_dirs.end()) {
    struct stat st;
    if (::stat(parentHost.c_str(), &st) != 0) return false;
    it = g_dirs.emplace(parentHost, std::pair{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).first;
  }
  *id = it->second;
  return true;
}

bool KeyOf(const std::string& parentHost, const std::string& name, Key* key) {
  std::pair<std::uint64_t, std::uint64_t> id;
  if (!DirIdentity(parentHost, &id)) return false;
  *key = Key(id.first, id.second, dos::UpperAscii(name));
  return true;
}

// A file, when the store cannot find its directory, is known by its path.
Key SlotKey(const std::string& parentHost, const std::string& name) {
  Key key;
  if (!KeyOf(parentHost, name, &key)) key = Key(0, 0, parentHost + "/" + dos::UpperAscii(name));
  return key;
}

void Drop(Entry& e) {
  e.bytes.Clear();
  e.kept = false;
}

void GiveNewIdentity(Entry& e) {
  e.idDevice = kMadeDevice;
  e.idInode = ++g_nextInode;
}

bool Keeps(const std::string& host) { return !g_keeps || g_keeps(host); }

// An entry taken out of the store: freed now, or once the last file open
// on it closes.
void Retire(std::unique_ptr<Entry> e) {
  if (e->openCount == 0) return;
  e->retired = true;
  g_retired.push_back(std::move(e));
}

}  // namespace

Pieces::Pieces(Pieces&& o) noexcept
    : piece_(std::move(o.piece_)), count_(o.count_), spilled_(o.spilled_) {
  o.piece_.clear();
  o.count_ = 0;
  o.spilled_ = 0;
}

Pieces& Pieces::operator=(Pieces&& o) noexcept {
  if (this != &o) {
    Clear();
    piece_ = std::move(o.piece_);
    count_ = o.count_;
    spilled_ = o.spilled_;
    o.piece_.clear();
    o.count_ = 0;
    o.spilled_ = 0;
  }
  return *this;
}

// An entry may go outside the lock (a replacement given up by its writer).
Pieces::~Pieces() { Clear(); }

bool Pieces::Put(const std::uint8_t* p, std::size_t n, std::int64_t at) {
  if (n == 0) return true;
  std::size_t pos = std::size_t(at);
  const std::size_t last = (pos + n - 1) / kPiece;
  if (piece_.size() <= last) piece_.resize(last + 1);
  while (n > 0) {
    const std::size_t from = pos % kPiece;
    const std::size_t take = std::min(n, kPiece - from);
    Piece& piece = piece_[pos / kPiece];
    if (piece.memory)
      std::memcpy(piece.memory.get() + from, p, take);
    else if (piece.slot >= 0 ? !g_spill.Write(piece.slot, from, p, take, &g_spillError)
                             : !PutNew(piece, p, from, take))
      return false;
    p += take;
    pos += take;
    n -= take;
  }
  return true;
}

bool Pieces::PutNew(Piece& piece, const std::uint8_t* p, std::size_t from, std::size_t take) {
  if (g_kept + kPiece <= g_budget) {
    if (g_spare.empty()) {
      // Room for every piece there can be, so that giving one up never
      // allocates.
      g_spare.reserve(g_budget / kPiece);
      piece.memory.reset(new std::uint8_t[kPiece]);
    } else {
      piece.memory = std::move(g_spare.back());
      g_spare.pop_back();
    }
    // What this write does not cover reads as zeros.
    std::memset(piece.memory.get(), 0, from);
    std::memcpy(piece.memory.get() + from, p, take);
    std::memset(piece.memory.get() + from + take, 0, kPiece - from - take);
    ++count_;
    g_kept += kPiece;
    return true;
  }
  if (g_spillError != 0) return false;
  bool fresh = false;
  const std::int64_t slot = g_spill.Take(&fresh, &g_spillError);
  if (slot < 0) return false;
  bool written;
  if (fresh) {
    // Where nothing is written a fresh slot reads as zeros.
    written = g_spill.Write(slot, from, p, take, &g_spillError);
  } else {
    // A slot given back holds an earlier piece: written whole.
    std::memset(g_whole, 0, from);
    std::memcpy(g_whole + from, p, take);
    std::memset(g_whole + from + take, 0, kPiece - from - take);
    written = g_spill.Write(slot, 0, g_whole, kPiece, &g_spillError);
  }
  if (!written) {
    g_spill.Give(slot);
    return false;
  }
  piece.slot = slot;
  ++spilled_;
  g_spilled += kPiece;
  return true;
}

bool Pieces::Get(std::uint8_t* p, std::size_t n, std::int64_t at) const {
  std::size_t pos = std::size_t(at);
  while (n > 0) {
    const std::size_t i = pos / kPiece;
    const std::size_t from = pos % kPiece;
    const std::size_t take = std::min(n, kPiece - from);
    const Piece* piece = i < piece_.size() ? &piece_[i] : nullptr;
    if (piece && piece->memory) {
      std::memcpy(p, piece->memory.get() + from, take);
    } else if (piece && piece->slot >= 0) {
      int err = 0;
      if (!g_spill.Read(piece->slot, from, p, take, &err)) return false;
    } else {
      std::memset(p, 0, take);
    }
    p += take;
    pos += take;
    n -= take;
  }
  return true;
}

void Pieces::Clear() {
  if (piece_.empty()) return;
  Lock lock(g_lock);
  for (Piece& piece : piece_) {
    if (piece.memory && g_spare.size() < g_spare.capacity()) g_spare.push_back(std::move(piece.memory));
    if (piece.slot >= 0) g_spill.Give(piece.slot);
  }
  g_kept -= Allocated();
  g_spilled -= Spilled();
  piece_.clear();
  piece_.shrink_to_fit();
  count_ = 0;
  spilled_ = 0;
}

Entry* Find(const std::string& parentHost, const std::string& name) {
  Lock lock(g_lock);
  if (g_files.empty()) return nullptr;
  Key key;
  if (!KeyOf(parentHost, name, &key)) return nullptr;
  auto it = g_files.find(key);
  return it == g_files.end() ? nullptr : it->second.get();
}

Entry& Start(const std::string& parentHost, const std::string& name, Entry fresh) {
  Lock lock(g_lock);
  std::unique_ptr<Entry>& slot = g_files[SlotKey(parentHost, name)];
  if (slot) {
    // What it replaced, when first written, and its identity stay.
    Entry& e = *slot;
    e.dosPath = std::move(fresh.dosPath);
    e.host = std::move(fresh.host);
    e.device = fresh.device;
    e.size = 0;
    e.bytes.Clear();
    e.kept = Keeps(e.host);
    e.warned = false;
    return e;
  }
  slot = Detached(std::move(fresh));
  slot->order = g_next++;
  if (slot->idDevice == 0 && slot->idInode == 0) GiveNewIdentity(*slot);
  return *slot;
}

std::unique_ptr<Entry> Detached(Entry fresh) {
  Lock lock(g_lock);
  fresh.begun = g_next++;
  fresh.size = 0;
  fresh.kept = Keeps(fresh.host);
  fresh.bytes.Clear();
  return std::make_unique<Entry>(std::move(fresh));
}

void Install(const std::string& parentHost, const std::string& name, std::unique_ptr<Entry> e) {
  Lock lock(g_lock);
  std::unique_ptr<Entry>& slot = g_files[SlotKey(parentHost, name)];
  if (slot) {
    // The earlier version is gone; what it replaced counts as before.
    e->existed = slot->existed;
    e->oldSize = slot->oldSize;
    e->oldBlocks = slot->oldBlocks;
    e->readBefore = slot->readBefore;
    e->replacement = e->replacement || slot->replacement;
    e->order = slot->order;
    Retire(std::move(slot));
  } else {
    e->order = g_next++;
  }
  // A rename puts another file in the place.
  GiveNewIdentity(*e);
  slot = std::move(e);
}

void Write(Entry& e, const std::uint8_t* p, std::size_t n, std::int64_t at) {
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  const std::int64_t end = at + std::int64_t(n);
  if (e.kept && !e.bytes.Put(p, n, at)) Drop(e);
  e.size = std::max(e.size, end);
  if (g_spillError != 0 && !g_spillSaid) {
    g_spillSaid = true;
    const int err = g_spillError;
    lock.unlock();
    note::Raise(note::Kind::kWarning,
                "The rehearsal could not keep in " + SpillFile::Directory() +
                    " what its memory has no room for (" + std::strerror(err) +
                    "): of the files written from here on that outgrow it, only the sizes are checked.",
                "", "Give the temporary directory room, or set TMPDIR to one that has it.");
  }
}

void Cut(Entry& e, std::int64_t size) {
  Lock lock(g_lock);
  e.size = std::min(e.size, std::max<std::int64_t>(size, 0));
}

std::size_t Read(Entry& e, std::uint8_t* p, std::size_t n, std::int64_t at) {
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  if (at >= e.size) return 0;
  const std::size_t take = std::size_t(std::min<std::int64_t>(std::int64_t(n), e.size - at));
  if (e.kept) {
    if (e.bytes.Get(p, take, at)) return take;
    Drop(e);
  }
  std::memset(p, 0, take);
  if (!e.warned) {
    e.warned = true;
    lock.unlock();
    note::Raise(note::Kind::kWarning,
                e.dosPath + " is too large for the rehearsal to keep: what the conversion reads "
                            "back from it is not checked.",
                e.dosPath);
  }
  return take;
}

void Attach(Entry& e) {
  Lock lock(g_lock);
  ++e.openCount;
}

void Detach(Entry& e) {
  Lock lock(g_lock);
  if (--e.openCount > 0 || !e.retired) return;
  auto it = std::find_if(g_retired.begin(), g_retired.end(),
                         [&](const std::unique_ptr<Entry>& r) { return r.get() == &e; });
  if (it != g_retired.end()) g_retired.erase(it);
}

std::vector<const Entry*> Written() {
  Lock lock(g_lock);
  std::vector<const Entry*> all;
  all.reserve(g_files.size());
  for (const auto& [key, e] : g_files) all.push_back(e.get());
  std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  return all;
}

std::uint64_t DeviceOf(const std::string& parentHost) {
  Lock lock(g_lock);
  std::pair<std::uint64_t, std::uint64_t> id;
  return DirIdentity(parentHost, &id) ? id.first : 0;
}

void Reset() {
  Lock lock(g_lock);
  // A file still open on an entry (a run that ended with it open) keeps
  // it, without the bytes, whose spill file closes.
  for (auto& [key, e] : g_files) {
    Drop(*e);
    Retire(std::move(e));
  }
  for (auto& e : g_retired) Drop(*e);
  g_files.clear();
  g_spill.Close();
  g_spilled = 0;
  g_spillError = 0;
  g_spillSaid = false;
  g_keeps = nullptr;
  g_dirs.clear();
  g_spare.clear();
  g_spare.shrink_to_fit();
  g_next = 0;
  g_nextInode = 0;
}

std::size_t KeptBytes() {
  Lock lock(g_lock);
  return g_kept;
}

std::size_t SpilledBytes() {
  Lock lock(g_lock);
  return g_spilled;
}

void SetKeepTest(KeepTest keeps) {
  Lock lock(g_lock);
  g_keeps = std::move(keeps);
}

void SetMemoryBudget(std::size_t bytes) {
  Lock lock(g_lock);
  g_budget = bytes == 0 ? kKeptBudget : bytes;
  g_spare.clear();
  g_spare.shrink_to_fit();
}

}  // namespace wm::fs::rehearsal
