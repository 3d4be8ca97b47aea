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

// Bytes are kept for all files together up to this much; beyond it only
// sizes. The files a conversion reads back are small and written early.
constexpr std::size_t kKeptBudget = std::size_t(4) << 20;
std::size_t g_kept = 0;

// A file is known by its directory (device and inode, so two spellings of
// one directory agree) and its name without regard to case.
using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;

std::map<Key, std::unique_ptr<Entry>> g_files;
// Workers write their files' entries while the conductor starts others.
std::recursive_mutex g_lock;
using Lock = std::lock_guard<std::recursive_mutex>;
std::uint64_t g_next = 0;

bool KeyOf(const std::string& parentHost, const std::string& name, Key* key) {
  struct stat st;
  if (::stat(parentHost.c_str(), &st) != 0) return false;
  *key = Key(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), dos::UpperAscii(name));
  return true;
}

void Drop(Entry& e) {
  g_kept -= std::min(g_kept, e.bytes.capacity());
  e.bytes.clear();
  e.bytes.shrink_to_fit();
  e.kept = false;
}

}  // namespace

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
  Install(parentHost, name, Detached(std::move(fresh)));
  return *Find(parentHost, name);
}

std::unique_ptr<Entry> Detached(Entry fresh) {
  fresh.size = 0;
  fresh.kept = true;
  fresh.bytes.clear();
  return std::make_unique<Entry>(std::move(fresh));
}

void Install(const std::string& parentHost, const std::string& name, std::unique_ptr<Entry> e) {
  Lock lock(g_lock);
  Key key;
  if (!KeyOf(parentHost, name, &key)) key = Key(0, 0, parentHost + "/" + dos::UpperAscii(name));
  std::unique_ptr<Entry>& slot = g_files[key];
  if (slot) {
    // The earlier version is gone; what it replaced counts as before.
    e->existed = slot->existed;
    e->oldSize = slot->oldSize;
    e->readBefore = slot->readBefore;
    e->replacement = e->replacement || slot->replacement;
    e->order = slot->order;
    Drop(*slot);
  } else {
    e->order = g_next++;
  }
  slot = std::move(e);
}

// Frees the bytes of every closed file but `except`.
void DropClosed(const Entry& except) {
  for (auto& [key, entry] : g_files)
    if (entry.get() != &except && entry->openCount == 0 && !entry->bytes.empty()) Drop(*entry);
}

void Write(Entry& e, const std::uint8_t* p, std::size_t n, std::int64_t at) {
  Lock lock(g_lock);
  const std::int64_t end = at + std::int64_t(n);
  if (e.kept) {
    const std::size_t before = e.bytes.capacity();
    if (std::size_t(end) > e.bytes.size()) {
      const std::size_t more = std::size_t(end) - e.bytes.size();
      if (g_kept + more > kKeptBudget) DropClosed(e);
      if (g_kept + more > kKeptBudget) {
        Drop(e);
      } else {
        e.bytes.resize(std::size_t(end));
        g_kept += e.bytes.capacity() - before;
      }
    }
    if (e.kept) std::memcpy(e.bytes.data() + at, p, n);
  }
  e.size = std::max(e.size, end);
}

std::size_t Read(Entry& e, std::uint8_t* p, std::size_t n, std::int64_t at) {
  std::unique_lock<std::recursive_mutex> lock(g_lock);
  if (at >= e.size) return 0;
  const std::size_t take = std::size_t(std::min<std::int64_t>(std::int64_t(n), e.size - at));
  if (e.kept) {
    std::memcpy(p, e.bytes.data() + at, take);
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
  --e.openCount;
}

std::vector<const Entry*> Written() {
  Lock lock(g_lock);
  std::vector<const Entry*> all;
  all.reserve(g_files.size());
  for (const auto& [key, e] : g_files) all.push_back(e.get());
  std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
  return all;
}

void Reset() {
  Lock lock(g_lock);
  g_files.clear();
  g_next = 0;
  g_kept = 0;
}

}  // namespace wm::fs::rehearsal
