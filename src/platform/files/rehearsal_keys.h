// The keys the rehearsal store knows its files by, each found once. A key
// asks the disk (its directory's identity, whether the name is a link that
// leads nowhere) and a rehearsal changes nothing there, so the key of a
// path stays what it was until the rehearsal ends: a table of fixed size
// keeps the latest key for each place its paths hash to, so memory stays
// flat however many files the board has. Its functions may be called from
// any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace wm::fs::rehearsal {

// A file by its directory (device and inode, so two spellings of one
// directory agree) and its name upper-cased.
using Key = std::tuple<std::uint64_t, std::uint64_t, std::string>;

class KeyTable {
 public:
  static constexpr std::size_t kPlaces = 256;

  // The key kept for `path`, if any.
  bool Find(const std::string& path, Key* key) const;
  // Keeps `key` for `path`, in place of whatever its place held. Memory
  // that cannot be had leaves the table as it was.
  void Put(const std::string& path, const Key& key);
  // Forgets every key (the rehearsal's end).
  void Clear();

 private:
  struct Place {
    bool used = false;
    std::string path;
    Key key;
  };
  static std::size_t PlaceOf(const std::string& path);

  mutable std::mutex lock_;
  std::unique_ptr<Place[]> places_;  // made at the first Put
};

// Which names of a directory may be symbolic links, from one listing of
// the directory (the type its entries give) in place of a look at each
// file: a key needs a closer look only at those. Up to kPlaces directories
// are kept, each in the place its path hashes to or the next free one;
// past them a new one takes the place of the one where it hashes.
class LinkTable {
 public:
  static constexpr std::size_t kPlaces = 64;
  // A directory with more names that may be links than this (a file
  // system whose listings give no types) is taken as not listed, so that
  // the table stays small.
  static constexpr std::size_t kMostNames = 1024;

  // True when `name` is in the listing of `dir` as a link, or of a type
  // the listing does not give; a directory that cannot be listed may
  // hold links under any name. A name not there is no link.
  bool MayBeLink(const std::string& dir, const std::string& name);
  void Clear();

 private:
  struct Place {
    bool used = false;
    bool listed = false;  // else every name may be a link
    std::string dir;
    std::vector<std::string> names;  // of links and of entries of no known type, sorted
  };
  static std::size_t PlaceOf(const std::string& dir);

  std::mutex lock_;
  std::unique_ptr<Place[]> places_;  // made at the first listing
};

}  // namespace wm::fs::rehearsal
