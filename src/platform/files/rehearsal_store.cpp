#include "platform/files/rehearsal_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/file_notices.h"
#include "platform/files/rehearsal_books.h"
#include "platform/files/rehearsal_keys.h"
#include "platform/files/rehearsal_spill.h"

namespace wm::fs::rehearsal {

namespace {

// Workers write their files' entries while the conductor starts others.
// (Declared before what it guards, which goes first at exit.)
// Held for a few microseconds at a time: a thread that finds it taken
// tries again for a while before it sleeps, as waking a sleeper costs
// more than the wait.
class StoreLock {
 public:
  void lock() {
    for (int tries = 0; tries < kTries; ++tries) {
      if (m_.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    m_.lock();
  }
  bool try_lock() { return m_.try_lock(); }
  void unlock() { m_.unlock(); }

 private:
  static constexpr int kTries = 2000;
  std::recursive_mutex m_;
};
StoreLock g_lock;
using Lock = std::lock_guard<StoreLock>;

// The files' bytes, and the books: each its own budget, so that the books
// never take the room of a file's bytes. Growing a file costs no
// allocation once its pool has reached its budget, and memory freed by one
// worker's files is not left with that worker's allocator.
Pool g_bytes{kKeptBudget, 0, 0, {}};
Pool g_booksPool{kBooksBudget, 0, 0, {}};

// What does not fit in memory, and the pieces in it; a whole piece for a
// slot the spill file takes again.
SpillFile g_spill(Pieces::kPiece);
std::uint8_t g_whole[Pieces::kPiece];
// The spill file has failed (its errno): from then on a file that outgrows
// the memory left keeps only its size. Said once.
int g_spillError = 0;
bool g_spillSaid = false;
// Whether that is still to be said, for the writes that take no lock.
std::atomic<bool> g_spillUnsaid{false};

KeepTest g_keeps;

// A file is known by its directory and its name without regard to case
// (rehearsal_keys.h), each path's key found once a rehearsal.
KeyTable g_keys;
LinkTable g_links;

// The files whose whole entry is held; the rest are in the books.
std::map<Key, std::unique_ptr<Entry>> g_files;
Books g_books(g_booksPool);
std::uint64_t g_next = 0;
// The times of the unit the conductor is preparing or showing, if any.
thread_local UnitTimes* t_unitTimes = nullptr;

// The next of the store's times: from the times kept for the unit at hand
// while they last, else the store's own.
std::uint64_t Tick() {
  if (t_unitTimes != nullptr && t_unitTimes->next < t_unitTimes->end) return t_unitTimes->next++;
  return g_next++;
}
// Entries replaced while files of the run were open on them.
std::vector<std::unique_ptr<Entry>> g_retired;
std::uint64_t g_nextInode = 0;

// The identity of each directory the rehearsal has written in, looked up
// once: a rehearsal changes no directory, and every area's files lie in
// the same few. Under a lock of its own: a file's key is found before the
// store's lock is taken, so that no one waits on the store while another
// asks the disk.
std::mutex g_dirsLock;
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> g_dirs;

// Each thread's last answer, good while the store's generation (counted
// up at each Reset) is the one it was found in: a thread asks of the same
// directory file after file.
std::atomic<std::uint64_t> g_generation{1};
struct LastDir {
  std::uint64_t generation = 0;
  std::string host;
  std::pair<std::uint64_t, std::uint64_t> id;
};
thread_local LastDir t_lastDir;

bool DirIdentity(const std::string& parentHost, std::pair<std::uint64_t, std::uint64_t>* id) {
  const std::uint64_t generation = g_generation.load(std::memory_order_acquire);
  if (t_lastDir.generation == generation && t_lastDir.host == parentHost) {
    *id = t_lastDir.id;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_dirsLock);
  auto it = g_dirs.find(parentHost);
  if (it == g_dirs.end()) {
    struct stat st;
    if (::stat(parentHost.c_str(), &st) != 0) return false;
    it = g_dirs.emplace(parentHost, std::pair{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).first;
  }
  *id = it->second;
  // Kept only once it is whole: a copy that runs out of memory leaves none.
  t_lastDir.generation = 0;
  t_lastDir.host = parentHost;
  t_lastDir.id = it->second;
  t_lastDir.generation = generation;
  return true;
}

// The directories (by identity) the store has put a file in; every source
// lies elsewhere, so most looks end here, before a key is made.
std::mutex g_writtenDirsLock;
std::set<std::pair<std::uint64_t, std::uint64_t>> g_writtenDirs;

// Noted before the file goes in, so that a look that finds its directory
// unwritten comes before the file, as a look under the store's lock would.
void NoteWrittenDir(const Key& key) {
  const std::pair<std::uint64_t, std::uint64_t> id{std::get<0>(key), std::get<1>(key)};
  std::lock_guard<std::mutex> lock(g_writtenDirsLock);
  g_writtenDirs.insert(id);
}

// True when the store holds no file under `name` in `parentHost`: its
// directory has none, and the name is no link that may lead elsewhere. A
// directory not found is left to the key (false).
bool NoneThere(const std::string& parentHost, const std::string& name) {
  std::pair<std::uint64_t, std::uint64_t> id;
  if (!DirIdentity(parentHost, &id)) return false;
  {
    std::lock_guard<std::mutex> lock(g_writtenDirsLock);
    if (g_writtenDirs.count(id) != 0) return false;
  }
  return !g_links.MayBeLink(parentHost, name);
}

bool FindKey(const std::string& path, const std::string& parentHost, const std::string& name, Key* key) {
  // A symbolic link to a file not there is the file its end would be: a
  // create through it makes that one, which another name may reach.
  struct stat st {};
  if (g_links.MayBeLink(parentHost, name) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::stat(path.c_str(), &st) != 0) {
    const std::string end = LinkEnd(path);
    const std::size_t slash = end.find_last_of('/');
    if (slash != std::string::npos && slash + 1 < end.size()) {
      std::pair<std::uint64_t, std::uint64_t> id;
      if (DirIdentity(slash == 0 ? std::string("/") : end.substr(0, slash), &id)) {
        *key = Key(id.first, id.second, dos::UpperAscii(end.substr(slash + 1)));
        return true;
      }
    }
  }
  std::pair<std::uint64_t, std::uint64_t> id;
  if (!DirIdentity(parentHost, &id)) return false;
  *key = Key(id.first, id.second, dos::UpperAscii(name));
  return true;
}

bool KeyOf(const std::string& parentHost, const std::string& name, Key* key) {
  const std::string path = parentHost + "/" + name;
  if (g_keys.Find(path, key)) return true;
  if (!FindKey(path, parentHost, name, key)) return false;
  g_keys.Put(path, *key);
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

Pool& Pieces::Of() const { return pool_ ? *pool_ : g_bytes; }

Pieces::Pieces(Pieces&& o) noexcept
    : pool_(o.pool_), piece_(std::move(o.piece_)), count_(o.count_), spilled_(o.spilled_) {
  o.piece_.clear();
  o.count_ = 0;
  o.spilled_ = 0;
}

Pieces& Pieces::operator=(Pieces&& o) noexcept {
  if (this != &o) {
    Clear();
    pool_ = o.pool_;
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
                             : !PutNew(piece, p, from, take)) {
      if (g_spillError != 0 && !g_spillSaid) g_spillUnsaid.store(true, std::memory_order_relaxed);
      return false;
    }
    p += take;
    pos += take;
    n -= take;
  }
  return true;
}

bool Pieces::PutNew(Piece& piece, const std::uint8_t* p, std::size_t from, std::size_t take) {
  Pool& pool = Of();
  if (pool.kept + kPiece <= pool.budget) {
    if (pool.spare.empty()) {
      // Room for every piece there can be, so that giving one up never
      // allocates.
      pool.spare.reserve(pool.budget / kPiece);
      piece.memory.reset(new std::uint8_t[kPiece]);
    } else {
      piece.memory = std::move(pool.spare.back());
      pool.spare.pop_back();
    }
    // What this write does not cover reads as zeros.
    std::memset(piece.memory.get(), 0, from);
    std::memcpy(piece.memory.get() + from, p, take);
    std::memset(piece.memory.get() + from + take, 0, kPiece - from - take);
    ++count_;
    pool.kept += kPiece;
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
  pool.spilled += kPiece;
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
  Pool& pool = Of();
  for (Piece& piece : piece_) {
    if (piece.memory && pool.spare.size() < pool.spare.capacity()) pool.spare.push_back(std::move(piece.memory));
    if (piece.slot >= 0) g_spill.Give(piece.slot);
  }
  pool.kept -= Allocated();
  pool.spilled -= Spilled();
  piece_.clear();
  piece_.shrink_to_fit();
  count_ = 0;
  spilled_ = 0;
}

// ---- entries and the books -------------------------------------------------

namespace {

// A key the books can hold: a directory known by its identity, a name that
// fits.
bool Foldable(const Key& key) {
  return (std::get<0>(key) != 0 || std::get<1>(key) != 0) && Books::Fits(std::get<2>(key));
}

Folded FoldedOf(const Key& key, const Entry& e) {
  Folded f;
  f.dirDevice = std::get<0>(key);
  f.dirInode = std::get<1>(key);
  f.size = e.size;
  f.oldSize = e.oldSize;
  f.oldBlocks = e.oldBlocks;
  f.idDevice = e.idDevice;
  f.idInode = e.idInode;
  f.order = e.order;
  f.begun = e.begun;
  f.flags = std::uint8_t((e.existed ? kExisted : 0) | (e.readBefore ? kReadBefore : 0) |
                         (e.replacement ? kReplacement : 0) | (e.kept ? kKept : 0) |
                         (e.warned ? kWarned : 0));
  const std::string& name = std::get<2>(key);
  f.nameLength = std::uint8_t(name.size());
  std::memcpy(f.name, name.data(), name.size());
  return f;
}

// A closed entry with no bytes kept goes to the books, its whole record
// freed; should the books fail (the spill file), it stays whole.
void Fold(Entry& e) {
  const Key key(e.dirDevice, e.dirInode, e.name);
  if (!Foldable(key)) return;
  if (!g_books.Put(FoldedOf(key, e), e.dosPath, e.host)) return;
  g_files.erase(key);
}

bool Foldless(const Entry& e) { return e.openCount == 0 && !(e.kept && e.size > 0); }

// The whole entry of a key, taken back from the books when it is there.
Entry* Whole(const Key& key) {
  auto it = g_files.find(key);
  if (it != g_files.end()) return it->second.get();
  Folded f;
  if (!Foldable(key) || !g_books.Find(std::get<0>(key), std::get<1>(key), std::get<2>(key), &f)) return nullptr;
  auto e = std::make_unique<Entry>();
  if (!g_books.Paths(f, &e->dosPath, &e->host)) return nullptr;
  e->device = f.dirDevice;
  e->existed = f.flags & kExisted;
  e->oldSize = f.oldSize;
  e->oldBlocks = f.oldBlocks;
  e->readBefore = f.flags & kReadBefore;
  e->replacement = f.flags & kReplacement;
  e->size = f.size;
  e->kept = (f.flags & kKept) && f.size == 0;
  e->order = f.order;
  e->begun = f.begun;
  e->warned = f.flags & kWarned;
  e->idDevice = f.idDevice;
  e->idInode = f.idInode;
  e->inStore = true;
  e->dirDevice = std::get<0>(key);
  e->dirInode = std::get<1>(key);
  e->name = std::get<2>(key);
  return (g_files[key] = std::move(e)).get();
}

void Keyed(Entry& e, const Key& key) {
  e.inStore = true;
  e.dirDevice = std::get<0>(key);
  e.dirInode = std::get<1>(key);
  e.name = std::get<2>(key);
}

}  // namespace

std::optional<Facts> Look(const std::string& parentHost, const std::string& name, bool withHost) {
  if (NoneThere(parentHost, name)) return std::nullopt;
  Key key;
  if (!KeyOf(parentHost, name, &key)) return std::nullopt;
  Lock lock(g_lock);
  Facts facts;
  auto it = g_files.find(key);
  if (it != g_files.end()) {
    const Entry& e = *it->second;
    facts = Facts{e.size, e.existed, e.oldSize, e.oldBlocks, e.idDevice, e.idInode, {}, e.readByRun};
    if (withHost) facts.host = e.host;
    return facts;
  }
  Folded f;
  if (!Foldable(key) || !g_books.Find(std::get<0>(key), std::get<1>(key), std::get<2>(key), &f)) return std::nullopt;
  std::string dosPath;
  if (withHost && !g_books.Paths(f, &dosPath, &facts.host)) return std::nullopt;
  facts.size = f.size;
  facts.existed = f.flags & kExisted;
  facts.oldSize = f.oldSize;
  facts.oldBlocks = f.oldBlocks;
  facts.idDevice = f.idDevice;
  facts.idInode = f.idInode;
  return facts;
}

Entry* Open(const std::string& parentHost, const std::string& name) {
  if (NoneThere(parentHost, name)) return nullptr;
  Key key;
  if (!KeyOf(parentHost, name, &key)) return nullptr;
  Lock lock(g_lock);
  Entry* e = Whole(key);
  if (e) {
    ++e->openCount;
    e->readByRun = true;
  }
  return e;
}

Entry& Start(const std::string& parentHost, const std::string& name, Entry fresh) {
  const Key key = SlotKey(parentHost, name);
  NoteWrittenDir(key);
  Lock lock(g_lock);
  if (Entry* was = Whole(key)) {
    // What it replaced, when first written, and its identity stay.
    Entry& e = *was;
    e.dosPath = std::move(fresh.dosPath);
    e.host = std::move(fresh.host);
    e.device = fresh.device;
    e.size = 0;
    e.bytes.Clear();
    e.kept = Keeps(e.host);
    e.warned = false;
    return e;
  }
  std::unique_ptr<Entry>& slot = g_files[key];
  slot = Detached(std::move(fresh));
  slot->order = Tick();
  if (slot->idDevice == 0 && slot->idInode == 0) GiveNewIdentity(*slot);
  Keyed(*slot, key);
  return *slot;
}

std::unique_ptr<Entry> Detached(Entry fresh) {
  Lock lock(g_lock);
  fresh.begun = Tick();
  fresh.size = 0;
  fresh.kept = Keeps(fresh.host);
  fresh.bytes.Clear();
  fresh.inStore = false;
  return std::make_unique<Entry>(std::move(fresh));
}

void Install(const std::string& parentHost, const std::string& name, std::unique_ptr<Entry> e) {
  const Key key = SlotKey(parentHost, name);
  NoteWrittenDir(key);
  Lock lock(g_lock);
  if (Entry* was = Whole(key)) {
    // The earlier version is gone; what it replaced counts as before.
    e->existed = was->existed;
    e->oldSize = was->oldSize;
    e->oldBlocks = was->oldBlocks;
    e->readBefore = was->readBefore;
    e->replacement = e->replacement || was->replacement;
    e->order = was->order;
    Retire(std::move(g_files[key]));
  } else {
    e->order = Tick();
  }
  // A rename puts another file in the place.
  GiveNewIdentity(*e);
  Keyed(*e, key);
  Entry& installed = *(g_files[key] = std::move(e));
  if (Foldless(installed)) Fold(installed);
}

void Write(Entry& e, const std::uint8_t* p, std::size_t n, std::int64_t at) {
  const std::int64_t end = at + std::int64_t(n);
  // A file that keeps only its size, with nothing to say: its size grows,
  // nothing else changes.
  if (!e.kept && !g_spillUnsaid.load(std::memory_order_relaxed)) {
    e.size.Raise(end);
    return;
  }
  std::unique_lock<StoreLock> lock(g_lock);
  // Bytes a writer did not keep (null) leave the file only its size.
  if (e.kept && (p == nullptr || !e.bytes.Put(p, n, at))) Drop(e);
  e.size.Raise(end);
  if (g_spillError != 0 && !g_spillSaid) {
    g_spillSaid = true;
    g_spillUnsaid.store(false, std::memory_order_relaxed);
    const int err = g_spillError;
    lock.unlock();
    note::Notice warning;
    warning.text = "The rehearsal could not keep in " + SpillFile::Directory() +
                   " what its memory has no room for (" + std::strerror(err) +
                   "): of the files written from here on that outgrow it, only the sizes are checked.";
    warning.advice = "Give the temporary directory room, or set TMPDIR to one that has it.";
    fs::Raise(std::move(warning));
  }
}

void Cut(Entry& e, std::int64_t size) {
  Lock lock(g_lock);
  e.size = std::min<std::int64_t>(e.size, std::max<std::int64_t>(size, 0));
}

std::size_t Read(Entry& e, std::uint8_t* p, std::size_t n, std::int64_t at) {
  std::unique_lock<StoreLock> lock(g_lock);
  if (at >= e.size) return 0;
  const std::size_t take = std::size_t(std::min<std::int64_t>(std::int64_t(n), e.size - at));
  if (e.kept) {
    if (e.bytes.Get(p, take, at)) return take;
    Drop(e);
  }
  std::memset(p, 0, take);
  if (!e.warned) {
    e.warned = true;
    const std::string dosPath = e.dosPath;
    lock.unlock();
    note::Notice warning;
    warning.text = dosPath + " is too large for the rehearsal to keep: what the conversion reads "
                             "back from it is not checked.";
    warning.dosPath = dosPath;
    fs::Raise(std::move(warning));
  }
  return take;
}

void Attach(Entry& e) {
  Lock lock(g_lock);
  ++e.openCount;
}

void Detach(Entry& e) {
  Lock lock(g_lock);
  if (--e.openCount > 0) return;
  if (!e.retired) {
    // Closed: a file that keeps no bytes goes to the books.
    if (e.inStore && Foldless(e)) Fold(e);
    return;
  }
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

namespace {

// Where a file's begin and its commit lie among the store's times.
std::uint64_t BegunAt(std::uint64_t order, std::uint64_t begun) { return std::min(order, begun); }
std::uint64_t CommittedAt(std::uint64_t order, std::uint64_t begun) { return std::max(order, begun); }

Event EventOf(const Folded& f, bool commit) {
  Event ev;
  ev.commit = commit;
  ev.order = BegunAt(f.order, f.begun);
  ev.device = f.dirDevice;
  ev.dirDevice = f.dirDevice;
  ev.dirInode = f.dirInode;
  ev.existed = f.flags & kExisted;
  ev.readBefore = f.flags & kReadBefore;
  ev.replacement = f.flags & kReplacement;
  ev.size = f.size;
  ev.oldSize = f.oldSize;
  ev.oldBlocks = f.oldBlocks;
  return ev;
}

Event EventOf(const Entry& e, bool commit) {
  Event ev;
  ev.commit = commit;
  ev.order = BegunAt(e.order, e.begun);
  ev.device = e.device;
  ev.dirDevice = e.dirDevice;
  ev.dirInode = e.dirInode;
  ev.existed = e.existed;
  ev.readBefore = e.readBefore;
  ev.replacement = e.replacement;
  ev.size = e.size;
  ev.oldSize = e.oldSize;
  ev.oldBlocks = e.oldBlocks;
  ev.dosPath = e.dosPath;
  ev.host = e.host;
  return ev;
}

// What happened when, in the books pool (spilled beyond it): for each of
// the store's times, the record whose begin or commit it is. Should the
// spill file fail, in memory.
class Timeline {
 public:
  Timeline() : at_(g_booksPool) {}
  // `what`: 1 + the record's number, twice over and a commit bit.
  void Put(std::uint64_t when, std::uint64_t what) {
    if (!failed_ && at_.Put(reinterpret_cast<const std::uint8_t*>(&what), sizeof what,
                            std::int64_t(when * sizeof what))) {
      return;
    }
    failed_ = true;
    if (spare_.empty()) spare_.resize(std::size_t(g_next), 0);
    spare_[std::size_t(when)] = what;
  }
  std::uint64_t Get(std::uint64_t when) const {
    std::uint64_t what = 0;
    if (!failed_ || spare_.empty()) {
      if (at_.Get(reinterpret_cast<std::uint8_t*>(&what), sizeof what, std::int64_t(when * sizeof what)) &&
          (!failed_ || what != 0))
        return what;
    }
    if (failed_ && when < spare_.size() && spare_[std::size_t(when)] != 0) return spare_[std::size_t(when)];
    return what;
  }
  // The records of the times [from, from + n) at once, in one read where
  // nothing failed: the books spilled, one read a run of times rather than
  // one a time.
  void GetRun(std::uint64_t from, std::size_t n, std::uint64_t* out) const {
    if (!failed_ && at_.Get(reinterpret_cast<std::uint8_t*>(out), n * sizeof *out, std::int64_t(from * sizeof *out)))
      return;
    for (std::size_t k = 0; k < n; ++k) out[k] = Get(from + k);
  }

 private:
  Pieces at_;
  bool failed_ = false;
  std::vector<std::uint64_t> spare_;
};

}  // namespace

void ForEachEvent(const std::function<void(const Event&)>& each) {
  Lock lock(g_lock);
  // Each time marked with what happened then: the books' records by slot,
  // the whole entries numbered after them. A record that a whole entry of
  // its key shadows is left out.
  std::vector<const Entry*> whole;
  for (const auto& [key, e] : g_files) whole.push_back(e.get());
  Timeline timeline;
  auto mark = [&](std::uint64_t order, std::uint64_t begun, bool replacement, std::uint64_t n) {
    timeline.Put(BegunAt(order, begun), (n + 1) << 1);
    if (replacement) timeline.Put(CommittedAt(order, begun), ((n + 1) << 1) | 1);
  };
  const std::uint64_t slots = g_books.Slots();
  g_books.ForEach([&](std::uint64_t slot, const Folded& f) {
    if (g_files.count(Key(f.dirDevice, f.dirInode, std::string(f.name, f.nameLength))) == 0)
      mark(f.order, f.begun, f.flags & kReplacement, slot);
  });
  for (std::size_t k = 0; k < whole.size(); ++k)
    mark(whole[k]->order, whole[k]->begun, whole[k]->replacement, slots + k);

  // The events a window at a time, the books' records of each window
  // gathered in runs (their slots lie where their keys hash to, not in the
  // order of the times).
  constexpr std::size_t kWindow = 2048;
  std::vector<std::uint64_t> whats;
  std::vector<std::uint64_t> bookSlots;
  std::vector<Books::Record> records;
  whats.reserve(kWindow);
  bookSlots.reserve(kWindow);
  auto flush = [&] {
    bookSlots.clear();
    for (std::uint64_t what : whats)
      if ((what >> 1) - 1 < slots) bookSlots.push_back((what >> 1) - 1);
    g_books.Gather(bookSlots, &records);
    std::size_t r = 0;
    for (std::uint64_t what : whats) {
      const std::uint64_t n = (what >> 1) - 1;
      const bool commit = what & 1;
      if (n >= slots) {
        each(EventOf(*whole[std::size_t(n - slots)], commit));
        continue;
      }
      const Books::Record& rec = records[r++];
      if (!rec.found) continue;
      Event ev = EventOf(rec.f, commit);
      if (rec.paths) {
        ev.dosPath = rec.dosPath;
        ev.host = rec.host;
      }
      each(ev);
    }
    whats.clear();
  };
  std::vector<std::uint64_t> times(kWindow);
  for (std::uint64_t first = 0; first < g_next; first += kWindow) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(kWindow, g_next - first));
    timeline.GetRun(first, n, times.data());
    for (std::size_t k = 0; k < n; ++k) {
      if (times[k] == 0) continue;
      whats.push_back(times[k]);
      if (whats.size() == kWindow) flush();
    }
  }
  flush();
}

UnitTimes ReserveUnitTimes() {
  Lock lock(g_lock);
  UnitTimes t;
  t.next = g_next;
  g_next += kUnitTimes;
  t.end = g_next;
  return t;
}

InUnitTimes::InUnitTimes(UnitTimes* times) : outer_(t_unitTimes) { t_unitTimes = times; }
InUnitTimes::~InUnitTimes() { t_unitTimes = outer_; }

std::uint64_t DeviceOf(const std::string& parentHost) {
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
  g_books.Clear();
  g_spill.Close();
  for (Pool* pool : {&g_bytes, &g_booksPool}) {
    pool->spilled = 0;
    pool->spare.clear();
    pool->spare.shrink_to_fit();
  }
  g_spillError = 0;
  g_spillSaid = false;
  g_spillUnsaid.store(false, std::memory_order_relaxed);
  g_keeps = nullptr;
  {
    std::lock_guard<std::mutex> dirs(g_dirsLock);
    g_dirs.clear();
    g_generation.fetch_add(1, std::memory_order_release);
  }
  {
    std::lock_guard<std::mutex> written(g_writtenDirsLock);
    g_writtenDirs.clear();
  }
  g_keys.Clear();
  g_links.Clear();
  g_next = 0;
  g_nextInode = 0;
}

std::size_t KeptBytes() {
  Lock lock(g_lock);
  return g_bytes.kept;
}

std::size_t SpilledBytes() {
  Lock lock(g_lock);
  return g_bytes.spilled;
}

void SetKeepTest(KeepTest keeps) {
  Lock lock(g_lock);
  g_keeps = std::move(keeps);
}

void SetMemoryBudget(std::size_t bytes) {
  Lock lock(g_lock);
  g_bytes.budget = bytes == 0 ? kKeptBudget : bytes;
  g_bytes.spare.clear();
  g_bytes.spare.shrink_to_fit();
}

void SetBooksBudget(std::size_t bytes) {
  Lock lock(g_lock);
  g_booksPool.budget = bytes == 0 ? kBooksBudget : bytes;
  g_booksPool.spare.clear();
  g_booksPool.spare.shrink_to_fit();
}

}  // namespace wm::fs::rehearsal
