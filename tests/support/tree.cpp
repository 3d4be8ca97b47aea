/*
 * Turns a directory tree into a map from path to content and compares such maps. Walk fills the
 * map recursively, with Digest standing in for the bytes of large files; StateOf adds modification
 * times from a second walk. SourceChanges, StrayFiles and Select work on the maps alone, so the
 * snapshots they compare must be taken before and after the run.
 */
#include "support/tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace wmtest {

namespace {

void CollectTimes(const std::string& root, const std::string& rel,
                  std::map<std::string, std::pair<long long, long>>& out) {
  for (const std::string& name : ListDir(root + rel)) {
    const std::string path = rel + "/" + name;
    struct stat st;
    // lstat describes a link itself, so a link to a directory gets its own time and is not
    // descended into.
    if (lstat((root + path).c_str(), &st) != 0) continue;
    out[path] = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (S_ISDIR(st.st_mode)) CollectTimes(root, path, out);
  }
}

}  // namespace

TreeState StateOf(const std::string& root) {
  TreeState s{TakeSnapshot(root), {}};
  CollectTimes(root, "", s.times);
  return s;
}

namespace stdfs = std::filesystem;

namespace {

// A file of exactly 8388608 bytes is still kept whole.
constexpr std::uintmax_t kWholeUpTo = 8 << 20;

// A large file is kept as its size and a 64-bit checksum of its bytes.
Bytes Digest(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  std::uint64_t h = 14695981039346656037ull, size = 0;
  std::vector<std::uint64_t> buf(1 << 16);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size() * 8, f)) > 0) {
    // fread comes up short only at the end or on an error, so only then are zeros added to fill
    // the last word: 13 bytes get 3 more and hash as 2 words. The size in the result tells apart
    // files that differ only in such zeros.
    std::memset(reinterpret_cast<char*>(buf.data()) + n, 0, (8 - n % 8) % 8);
    for (std::size_t i = 0; i < (n + 7) / 8; ++i) h = (h ^ buf[i]) * 1099511628211ull;
    size += n;
  }
  std::fclose(f);
  std::string d = "digest " + std::to_string(size) + " " + std::to_string(h);
  return Bytes(d.begin(), d.end());
}

void Walk(const stdfs::path& root, const stdfs::path& dir, Snapshot& out) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(dir, ec)) {
    const std::string rel = e.path().lexically_relative(root).string();  // links not followed
    // Asked first, because is_directory and is_regular_file follow links.
    if (e.is_symlink()) {
      std::string to = stdfs::read_symlink(e.path()).string();
      out[rel] = Bytes(to.begin(), to.end());
      out[rel].insert(out[rel].begin(), {'-', '>', ' '});
    } else if (e.is_directory()) {
      // A directory has no entry of its own, so an empty one leaves no trace in the snapshot.
      Walk(root, e.path(), out);
    } else if (e.is_regular_file()) {
      out[rel] = e.file_size() > kWholeUpTo ? Digest(e.path().string()) : ReadFile(e.path().string());
    } else {
      out[rel] = Bytes{'?'};
    }
  }
}

}  // namespace

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot s;
  Walk(root, root, s);
  return s;
}

void CopyTree(const std::string& from, const std::string& to) {
  stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks);
}

void WriteSample(const std::string& dir, const std::string& options) {
  std::string cmd = std::string(WM2CV_SAMPLE_BINARY) + " '" + dir + "' " + options + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sample writer failed: " + cmd);
}

std::string SourceChanges(const Snapshot& before, const Snapshot& now, const std::string& prefix,
                          const Snapshot& converted, bool orOriginal) {
  std::string out;
  for (const auto& [path, bytes] : before) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    auto it = now.find(path);
    if (it == now.end()) {
      out += path + ": gone\n";
      continue;
    }
    // A file in converted must hold those bytes; with orOriginal its old bytes pass too, so "not
    // converted" is reported only without it.
    auto conv = converted.find(path);
    if (conv == converted.end()) {
      if (it->second != bytes) out += path + ": changed\n";
    } else if (it->second != conv->second && !(orOriginal && it->second == bytes)) {
      out += path + (it->second == bytes ? ": not converted\n" : ": neither original nor converted\n");
    }
  }
  return out;
}

std::vector<std::string> StrayFiles(const Snapshot& now, const Snapshot& a, const Snapshot& b) {
  std::vector<std::string> stray;
  for (const auto& [path, bytes] : now)
    if (!a.count(path) && !b.count(path)) stray.push_back(path);
  return stray;
}

Snapshot Select(const Snapshot& s, const std::string& prefix, const std::string& suffix) {
  Snapshot out;
  // The size test comes before the suffix compare: for a path shorter than the suffix the
  // subtraction would wrap and compare would throw.
  for (const auto& [path, bytes] : s)
    if (path.compare(0, prefix.size(), prefix) == 0 && path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      out[path] = bytes;
  return out;
}

}  // namespace wmtest
