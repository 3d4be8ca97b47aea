#include "platform/rehearsal_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/dos_path.h"
#include "platform/notices.h"

namespace wm::fs::rehearsal {

namespace {

constexpr std::size_t kMaxPieces = kKeptBudget / Pieces::kPiece;

// Workers write their files' entries while the conductor starts others.
// (Declared before what it guards, which goes first at exit.)
std::recursive_mutex g_lock;
using Lock = std::lock_guard<std::recursive_mutex>;

// The bytes of the pieces in use, all entries together, and the pieces
// given up, kept for reuse: growing a file costs no allocation once the
// store has reached its budget, and memory freed by one worker's files is
// not left with that worker's allocator.
std::size_t g_kept = 0;
// A file has had to give up its bytes: the budget is spent.
bool g_spent = false;
std::vector<std::unique_ptr<std::uint8_t[]>> g_spare;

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

// An entry taken out of the store: freed now, or once the last file open
// on it closes.
void Retire(std::unique_ptr<Entry> e) {
  if (e->openCount == 0) return;
  e->retired = true;
  g_retired.push_back(std::move(e));
}

}  // namespace

Pieces::Pieces(Pieces&& o) noexcept : piece_(std::move(o.piece_)), count_(o.count_) {
  o.piece_.clear();
  o.count_ = 0;
}

Pieces& Pieces::operator=(Pieces&& o) noexcept {
  if (this != &o) {
    Clear();
    piece_ = std::move(o.piece_);
    count_ = o.count_;
    o.piece_.clear();
    o.count_ = 0;
  }
  return *this;
}

// An entry may go outside the lock (a replacement given up by its writer).
Pieces::~Pieces() { Clear(); }

std::size_t Pieces::Missing(std::int64_t at, std::size_t n) const {
  if (n == 0) return 0;
  const std::size_t first = std::size_t(at) / kPiece;
  const std::size_t last = (std::size_t(at) + n - 1) / kPiece;
  std::size_t missing = 0;
  for (std::size_t i = first; i <= last; ++i)
    if (i >= piece_.size() || !piece_[i]) ++missing;
  return missing;
}

void Pieces::Put(const std::uint8_t* p, std::size_t n, std::int64_t at) {
  if (n == 0) return;
  std::size_t pos = std::size_t(at);
  const std::size_t last = (pos + n - 1) / kPiece;
  if (piece_.size() <= last) piece_.resize(last + 1);
  while (n > 0) {
    const std::size_t i = pos / kPiece;
    const std::size_t from = pos % kPiece;
    const std::size_t take = std::min(n, kPiece - from);
    std::unique_ptr<std::uint8_t[]>& piece = piece_[i];
    if (!piece) {
      if (g_spare.empty()) {
        // Room for every piece there can be, so that giving one up never
        // allocates.
        g_spare.reserve(kMaxPieces);
        piece.reset(new std::uint8_t[kPiece]);
      } else {
        piece = std::move(g_spare.back());
        g_spare.pop_back();
      }
      // What this write does not cover reads as zeros.
      std::memset(piece.get(), 0, from);
      std::memset(piece.get() + from + take, 0, kPiece - from - take);
      ++count_;
      g_kept += kPiece;
    }
    std::memcpy(piece.get() + from, p, take);
    p += take;
    pos += take;
    n -= take;
  }
}

void Pieces::Get(std::uint8_t* p, std::size_t n, std::int64_t at) const {
  std::size_t pos = std::size_t(at);
  while (n > 0) {
    const std::size_t i = pos / kPiece;
    const std::size_t from = pos % kPiece;
    const std::size_t take = std::min(n, kPiece - from);
    if (i < piece_.size() && piece_[i])
      std::memcpy(p, piece_[i].get() + from, take);
    else
      std::memset(p, 0, take);
    p += take;
    pos += take;
    n -= take;
  }
}

void Pieces::Clear() {
  if (piece_.empty()) return;
  Lock lock(g_lock);
  for (auto& piece : piece_)
    if (piece && g_spare.size() < g_spare.capacity()) g_spare.push_back(std::move(piece));
  g_kept -= Allocated();
  piece_.clear();
  piece_.shrink_to_fit();
  count_ = 0;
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
    e.kept = true;
    e.warned = false;
    return e;
  }
  slot = Detached(std::move(fresh));
  slot->order = g_next++;
  if (slot->idDevice == 0 && slot->idInode == 0) GiveNewIdentity(*slot);
  return *slot;
}

std::unique_ptr<Entry> Detached(Entry fresh) {
  fresh.size = 0;
  fresh.kept = true;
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
  Lock lock(g_lock);
  const std::int64_t end = at + std::int64_t(n);
  if (e.kept) {
    // Once the budget is spent, a file that has nothing kept yet keeps
    // nothing: the bytes are not copied only to be given up again.
    const std::size_t more = e.bytes.Missing(at, n) * Pieces::kPiece;
    if (g_kept + more > kKeptBudget || (g_spent && e.bytes.Allocated() == 0)) {
      Drop(e);
      g_spent = true;
    } else {
      e.bytes.Put(p, n, at);
    }
  }
  e.size = std::max(e.size, end);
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
    e.bytes.Get(p, take, at);
    return take;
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
  // A file still open on an entry (a run that ended with it open) keeps it.
  for (auto& [key, e] : g_files) Retire(std::move(e));
  g_files.clear();
  g_dirs.clear();
  g_spent = false;
  g_spare.clear();
  g_spare.shrink_to_fit();
  g_next = 0;
  g_nextInode = 0;
}

std::size_t KeptBytes() {
  Lock lock(g_lock);
  return g_kept;
}

}  // namespace wm::fs::rehearsal
