#include "platform/files/rehearsal_keys.h"

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace wm::fs::rehearsal {

std::size_t KeyTable::PlaceOf(const std::string& path) { return std::hash<std::string>{}(path) % kPlaces; }

bool KeyTable::Find(const std::string& path, Key* key) const {
  std::lock_guard<std::mutex> lock(lock_);
  if (!places_) return false;
  const Place& place = places_[PlaceOf(path)];
  if (!place.used || place.path != path) return false;
  *key = place.key;
  return true;
}

void KeyTable::Put(const std::string& path, const Key& key) {
  // Copied before the place is touched: a copy that fails leaves it whole.
  Place fresh{true, path, key};
  std::lock_guard<std::mutex> lock(lock_);
  if (!places_) places_.reset(new Place[kPlaces]);
  places_[PlaceOf(path)] = std::move(fresh);
}

void KeyTable::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  places_.reset();
}

std::size_t LinkTable::PlaceOf(const std::string& dir) { return std::hash<std::string>{}(dir) % kPlaces; }

bool LinkTable::MayBeLink(const std::string& dir, const std::string& name) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!places_) places_.reset(new Place[kPlaces]);
  // The directory's place, or the first free one after where it hashes to:
  // two directories asked of in turn (the sources' and the targets') never
  // put each other out. Only with every place taken does one go.
  const std::size_t home = PlaceOf(dir);
  std::size_t at = home;
  for (std::size_t k = 0; k < kPlaces; ++k) {
    const std::size_t p = (home + k) % kPlaces;
    if (!places_[p].used || places_[p].dir == dir) {
      at = p;
      break;
    }
  }
  Place& place = places_[at];
  if (!place.used || place.dir != dir) {
    Place fresh{true, false, dir, {}};
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (d) {
      fresh.listed = true;
      while (const dirent* entry = ::readdir(d.get())) {
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        if (fresh.names.size() == kMostNames) {
          fresh.listed = false;
          fresh.names = {};
          break;
        }
        fresh.names.emplace_back(entry->d_name);
      }
      std::sort(fresh.names.begin(), fresh.names.end());
    }
    place = std::move(fresh);
  }
  return !place.listed || std::binary_search(place.names.begin(), place.names.end(), name);
}

void LinkTable::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  places_.reset();
}

}  // namespace wm::fs::rehearsal
