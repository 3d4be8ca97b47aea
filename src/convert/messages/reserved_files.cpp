#include "convert/messages/reserved_files.h"

#include "common/directories.h"
#include "platform/dos_path.h"

namespace wm {

namespace {

struct Fixed {
  const std::string* dir;
  const char* name;
};

// Every file a step other than the message pass opens or creates, in the
// directory it uses (names spelt as the steps spell them).
const Fixed kFixed[] = {
    {&SourceConfigDir, "STATUS.DAT"},
    {&SourceDataDir, "string.dat"},
    {&SourceDataDir, "BOARDS.DAT"},
    {&SourceDataDir, "USER.LST"},
    {&SourceDataDir, "macro.lst"},
    {&SourceDataDir, "MODEM.DAT"},
    {&SourceDataDir, "NETWORK.DAT"},
    {&SourceDataDir, "zlog.dat"},
    {&SourceDataDir, "NAMES.LST"},
    {&SourceDataDir, "UPLOADS.DAT"},
    {&SourceDataDir, "GFILES.DAT"},
    {&SourceDataDir, "VERBOSE.DAT"},
    {&SourceDataDir, "CONFRENC.DAT"},
    {&TargetConfigDir, "CORVANTA.DAT"},
    {&TargetConfigDir, "WM2CV.LOG"},
    {&TargetDataDir, "STRING.DAT"},
    {&TargetDataDir, "MBASES.DAT"},
    {&TargetDataDir, "NODE1.DAT"},
    {&TargetDataDir, "users.dat"},
    {&TargetDataDir, "macro.lst"},
    {&TargetDataDir, "NETWORK.DAT"},
    {&TargetDataDir, "FBASES.DAT"},
    {&TargetDataDir, "USERS.IDX"},
    {&TargetDataDir, "TBASES.DAT"},
    {&TargetDataDir, "EXTENDED.DAT"},
    {&TargetDataDir, "CONFRENC.DAT"},
    {&TargetDataDir, "history.dat"},
};

// The directory part of a DOS path ("." for a bare name) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& dosPath) {
  std::size_t cut = dosPath.find_last_of("\\/");
  if (cut != std::string::npos) return {dosPath.substr(0, cut + 1), dosPath.substr(cut + 1)};
  if (dosPath.size() >= 2 && dosPath[1] == ':') return {dosPath.substr(0, 2), dosPath.substr(2)};
  return {".", dosPath};
}

}  // namespace

std::vector<std::string> FixedFilesOfTheConversion() {
  std::vector<std::string> out;
  for (const Fixed& f : kFixed) out.push_back(*f.dir + f.name);
  return out;
}

FileSet::Key FileSet::KeyOf(const std::string& dosPath) {
  auto [dirPart, name] = SplitPath(dosPath);
  Key k;
  k.dir = fs::IdentityOf(dirPart);
  dos::Resolved d = dos::Resolve(dirPart);
  if (d.error == 0) k.dirHost = d.host;
  k.name = dos::UpperAscii(name);
  k.file = fs::IdentityOf(dosPath);
  return k;
}

void FileSet::Add(const std::string& dosPath) {
  Key k = KeyOf(dosPath);
  if (k.dir) byDirId_.emplace(*k.dir, k.name);
  if (!k.dirHost.empty()) byDirHost_.emplace(k.dirHost, k.name);
  if (k.file) byFile_.insert(*k.file);
}

bool FileSet::Holds(const std::string& dosPath) const {
  Key k = KeyOf(dosPath);
  if (k.dir && byDirId_.count({*k.dir, k.name})) return true;
  if (!k.dirHost.empty() && byDirHost_.count({k.dirHost, k.name})) return true;
  return k.file && byFile_.count(*k.file);
}

}  // namespace wm
