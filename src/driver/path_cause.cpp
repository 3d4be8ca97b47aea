#include "driver/path_cause.h"

#include "platform/outcome/failure.h"

namespace wm {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `s` begins with `prefix`, letters compared without regard to
// case and either separator standing for the other.
bool BeginsWith(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = s[i], b = prefix[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (Upper(a) != Upper(b)) return false;
  }
  return true;
}

std::string AsDirectory(std::string d) {
  if (!d.empty() && !IsSeparator(d.back())) d += '\\';
  return d;
}

// True when the directory `missing` is one of Corvanta's directories that
// `path` lies in, or a directory above it.
bool IsTargetDirectory(std::string_view path, std::string_view missing, const HostSight& sight) {
  for (const std::string& t : sight.targetDirs) {
    if (t.empty()) continue;
    const std::string dir = AsDirectory(t);
    if (BeginsWith(path, dir) && BeginsWith(dir, missing)) return true;
  }
  return false;
}

// Errors that a look at the path can explain; the rest (a full disk, too
// many open files, ...) lie elsewhere.
bool PathCanExplain(int error) {
  return error == 0 || error == rte::kFileNotFound || error == rte::kPathNotFound ||
         error == rte::kAccessDenied || error == rte::kShortRead;
}

}  // namespace

PathCause FindPathCause(std::string_view dosPath, int error, const HostSight& sight) {
  using K = PathCause::Kind;
  PathCause c;
  const std::string path(dosPath);
  std::size_t from = 0;  // where the first name after the root begins
  bool relative = false;
  if (path.size() >= 2 && path[1] == ':' && IsLetter(path[0])) {
    c.drive = Upper(path[0]);
    const std::optional<std::string> dir = sight.drive(c.drive);
    if (!dir) {
      c.kind = K::kUnmappedDrive;
      return c;
    }
    c.hostRoot = c.drive == 'C' && *dir == "/";
    from = 2;
  } else if (!path.empty() && path[0] == '\\') {
    c.drive = 'C';
    const std::optional<std::string> dir = sight.drive('C');
    c.hostRoot = !dir || *dir == "/";
  } else if (path.empty() || path[0] != '/') {
    relative = true;
  }
  if (!PathCanExplain(error)) return c;
  // Each directory on the way in turn: the first that is not there is the cause.
  std::size_t nameStart = from;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (!IsSeparator(path[i])) continue;
    const std::string_view name(path.data() + nameStart, i - nameStart);
    nameStart = i + 1;
    if (name.empty() || name == ".") continue;
    const std::string prefix = path.substr(0, i + 1);
    const Sighting s = sight.look(prefix);
    if (s.found && s.directory) {
      if (!s.readable && error == rte::kAccessDenied) {
        c.kind = K::kNoAccess;
        c.host = s.host;
        return c;
      }
      continue;
    }
    c.dosDir = prefix;
    c.hostDir = s.host;
    if (IsTargetDirectory(path, prefix, sight)) {
      c.kind = K::kMissingTarget;
    } else if (relative) {
      c.kind = K::kRelative;
      c.startDir = sight.startDir;
    } else {
      c.kind = K::kMissingDirectory;
    }
    return c;
  }
  if (nameStart >= path.size()) return c;  // a directory, there
  const Sighting f = sight.look(path);
  c.host = f.host;
  if (f.found && f.directory) {
    // A directory where the file belongs: nothing on the way to it explains that.
  } else if (error == rte::kAccessDenied || (f.found && !f.readable)) {
    c.kind = K::kNoAccess;
  } else if (!f.found) {
    c.kind = K::kFileMissing;
  } else if (error == rte::kShortRead) {
    c.kind = K::kShortFile;
    c.size = f.size;
  }
  return c;
}

}  // namespace wm
