/*
 * Tells whether a path names a file in the set, by either of two keys. Add and Holds both go
 * through KeyOf, which pairs DirNumber's directory number with the upper-case name and looks up
 * the host identity. A match on either key is enough.
 */
#include "convert/messages/reserved_files.h"

#include "platform/files/dos_path.h"

namespace wm {

namespace {

// The directory part of a DOS path ("." for a bare name) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& dosPath) {
  std::size_t cut = dosPath.find_last_of("\\/");
  // The separator stays with the directory: "C:\A.HDR" gives "C:\", since "C:" alone would mean
  // the drive's current directory.
  if (cut != std::string::npos) return {dosPath.substr(0, cut + 1), dosPath.substr(cut + 1)};
  if (dosPath.size() >= 2 && dosPath[1] == ':') return {dosPath.substr(0, 2), dosPath.substr(2)};
  return {".", dosPath};
}

}  // namespace

int FileSet::DirNumber(const std::string& dirPart) const {
  // The -1 goes in first, so a spelling that leads nowhere is remembered too.
  auto [it, fresh] = dirBySpelling_.try_emplace(dirPart, -1);
  if (!fresh) return it->second;
  Dir d;
  d.id = fs::IdentityOf(dirPart);
  dos::Resolved r = dos::Resolve(dirPart);
  if (r.error == 0) d.host = r.host;
  if (!d.id && d.host.empty()) return -1;  // nowhere: nothing can be there
  for (std::size_t n = 0; n < dirs_.size(); ++n) {
    const Dir& e = dirs_[n];
    if ((d.id && e.id && *d.id == *e.id) || (!d.host.empty() && d.host == e.host))
      return it->second = int(n);
  }
  dirs_.push_back(std::move(d));
  return it->second = int(dirs_.size() - 1);
}

FileSet::Key FileSet::KeyOf(const std::string& dosPath) const {
  auto [dirPart, name] = SplitPath(dosPath);
  Key k;
  k.dir = DirNumber(dirPart);
  k.name = dos::UpperAscii(name);
  k.file = fs::IdentityOf(dosPath);
  return k;
}

void FileSet::Add(const std::string& dosPath) {
  Key k = KeyOf(dosPath);
  if (k.dir >= 0) byDir_.emplace(k.dir, k.name);
  if (k.file) byFile_.insert(*k.file);
}

void FileSet::AddHostFile(const std::string& dosPath) {
  if (std::optional<fs::FileId> id = fs::IdentityOf(dosPath)) byFile_.insert(*id);
}

bool FileSet::Holds(const std::string& dosPath) const {
  Key k = KeyOf(dosPath);
  // This also finds a file not created yet, which has no identity to compare.
  if (k.dir >= 0 && byDir_.count({k.dir, k.name})) return true;
  return k.file && byFile_.count(*k.file);
}

}  // namespace wm
