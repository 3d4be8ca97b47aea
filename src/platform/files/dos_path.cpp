#include "platform/files/dos_path.h"

#include <memory>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/outcome/failure.h"

namespace wm::dos {

namespace {

std::map<char, std::string> g_drives;
std::string g_cwd;
// The errno of a directory that could not be listed in the resolution under
// way for want of descriptors or memory; 0 when none.
int g_shortOf = 0;

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Names compared without regard to case, then as spelt: the spellings of
// one name lie together, the first in byte order first.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(UpperChar(a[i]));
    const unsigned char y = static_cast<unsigned char>(UpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool Before(std::string_view a, std::string_view b) {
  const int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

// Per directory: every name as spelt, with the directory's change time
// when the listing was last known true. The program's own creations keep
// it true; a change made by anyone else shows as a different change time
// and the listing is read again. Inside a TrustListingsForStep scope the
// change time is compared once per period (see dos_path.h): `period` is
// the one in which it last was. The names lie end to end in one string,
// found through their offsets sorted by name (about 20 bytes a name, so a
// directory of a million names costs some 20 MB); names added later wait
// in a small sorted set until it is worth merging them in.
struct Listing {
  std::string text;                 // every name, each ended by a NUL
  std::vector<std::uint32_t> sorted;  // offsets into `text`, by Before
  struct ByBefore {
    bool operator()(const std::string& a, const std::string& b) const { return Before(a, b); }
  };
  std::set<std::string, ByBefore> added;
  struct timespec mtime {};
  std::uint64_t period = 0;
  // Entries were added while trusted, without taking the new change time:
  // the listing is read anew once it is compared again.
  bool addedUntimed = false;
  std::uint64_t lastUse = 0;  // g_uses when it last answered

  std::string_view At(std::uint32_t offset) const { return std::string_view(text.c_str() + offset); }
};

std::unordered_map<std::string, Listing> g_listings;

// The listings kept are bounded, so that memory does not grow with the
// number of directories a run looks into: past kKeptListings the one used
// longest ago is dropped (read anew should it be needed again), and a step
// that ends drops them all. A listing is only ever a copy of what the
// directory holds, so dropping one changes no answer.
constexpr std::size_t kKeptListings = 16;
std::uint64_t g_uses = 0;

Listing& Used(Listing& l) {
  l.lastUse = ++g_uses;
  return l;
}

// Room for one more listing: the least recently used goes.
void MakeRoomForListing() {
  if (g_listings.size() < kKeptListings) return;
  auto oldest = g_listings.begin();
  for (auto it = g_listings.begin(); it != g_listings.end(); ++it)
    if (it->second.lastUse < oldest->second.lastUse) oldest = it;
  g_listings.erase(oldest);
}

// Directories found on the way to a file, by parent and component as
// written: a directory that was there stays there for the run.
std::unordered_map<std::string, std::string> g_dirs;

// The directory part of a DOS path as written (up to its last separator),
// resolved: where it leads, or where it was looked for and why it leads
// nowhere. A run names the same few directories for file after file, and a
// missing one for every file said to be missing in it; each answer is kept
// for the trusted period it was found in (see TrustListingsForStep), whose
// listings it was read from, so it is the answer those listings give.
struct DirAnswer {
  int error = 0;          // 0, or the runtime error number
  int reason = ENOENT;    // with an error: the errno it stands for
  std::string host;       // the directory, or where it was looked for
  std::string parentHost; // with an error: the directory that lacks it
  std::uint64_t period = 0;
};
// Found and missing apart: a missing one is forgotten whenever the program
// makes an entry (it may be the name that was missing). A few hundred
// directories are plenty for a step; past them the answers start over.
std::unordered_map<std::string, DirAnswer> g_foundAnswers;
std::unordered_map<std::string, DirAnswer> g_missingAnswers;
constexpr std::size_t kKeptAnswers = 256;

void ForgetDirAnswers() {
  g_foundAnswers.clear();
  g_missingAnswers.clear();
}

// The current period of trusted listings: from the start of a step, or from
// the last wait for the operator within it, to the next. 0 outside every
// TrustListingsForStep scope, where every use of a listing compares the
// change time. Periods are never reused, so a listing compared in an earlier
// one is compared again.
std::uint64_t g_period = 0;
std::uint64_t g_lastPeriod = 0;
int g_stepDepth = 0;
// Set by a signal handler (a continue after a stop): a new period begins
// at the next use of a listing.
volatile std::sig_atomic_t g_continued = 0;

void NewPeriod() {
  if (g_stepDepth > 0) g_period = ++g_lastPeriod;
}

std::uint64_t CurrentPeriod() {
  if (g_continued) {
    g_continued = 0;
    NewPeriod();
  }
  return g_period;
}

bool StatOk(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0; }

bool DirTime(const std::string& dirHost, struct timespec* t) {
  struct stat st;
  if (!StatOk(dirHost, &st)) return false;
  *t = st.st_mtim;
  return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Sorts the names read in (none added yet).
void SortNames(Listing& l) {
  std::sort(l.sorted.begin(), l.sorted.end(),
            [&](std::uint32_t a, std::uint32_t b) { return Before(l.At(a), l.At(b)); });
}

void PutName(Listing& l, const std::string& n) {
  l.sorted.push_back(std::uint32_t(l.text.size()));
  l.text += n;
  l.text += '\0';
}

// A name the program made: kept apart while few, merged in once they are
// as many as an eighth of the others.
void AddName(Listing& l, const std::string& n) {
  if (!l.added.insert(n).second) return;
  if (l.added.size() < 64 || l.added.size() * 8 < l.sorted.size()) return;
  const std::size_t before = l.sorted.size();
  for (const std::string& a : l.added) PutName(l, a);
  l.added.clear();
  std::inplace_merge(l.sorted.begin(), l.sorted.begin() + std::ptrdiff_t(before), l.sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return Before(l.At(a), l.At(b)); });
}

// True when the listing needs no look at the directory: it was compared in
// the current trusted period.
bool TrustedNow(const Listing& l) {
  const std::uint64_t period = CurrentPeriod();
  return period != 0 && l.period == period;
}

// True when the listing is still true: trusted in this period, or the
// directory's change time is the one the listing was taken at.
bool StillTrue(Listing& l, const std::string& dirHost) {
  if (TrustedNow(l)) return true;
  struct timespec now {};
  if (!DirTime(dirHost, &now) || !SameTime(l.mtime, now)) return false;
  l.period = CurrentPeriod();
  return true;
}

// The listing of a directory, read when there is none that is still true.
Listing* ListingOf(const std::string& dirHost) {
  struct timespec now {};
  if (!DirTime(dirHost, &now)) return nullptr;
  auto it = g_listings.find(dirHost);
  if (it != g_listings.end()) {
    if (SameTime(it->second.mtime, now)) {
      it->second.period = CurrentPeriod();
      return &Used(it->second);
    }
    g_listings.erase(it);
  }
  // Closed however the listing ends (running out of memory included).
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dirHost.c_str()), ::closedir);
  if (!d) {
    if (ShortOfResources(errno)) g_shortOf = errno;
    return nullptr;
  }
  Listing l;
  l.mtime = now;
  l.period = CurrentPeriod();
  while (dirent* e = ::readdir(d.get())) {
    std::string n = e->d_name;
    if (n != "." && n != "..") PutName(l, n);
  }
  d.reset();
  SortNames(l);
  l.text.shrink_to_fit();
  l.sorted.shrink_to_fit();
  MakeRoomForListing();
  return &Used(g_listings.emplace(dirHost, std::move(l)).first->second);
}

// The match for `name` in a listing: the exact spelling, else the first in
// byte order of those that differ only in case; "" when none.
std::string Match(const Listing& l, const std::string& name) {
  // The spellings of the name in the sorted names and in those added: the
  // exact one, else the first in byte order of either.
  std::string first;
  auto sorted = std::lower_bound(l.sorted.begin(), l.sorted.end(), name, [&](std::uint32_t a, const std::string& b) {
    return CompareFolded(l.At(a), b) < 0;
  });
  for (auto it = sorted; it != l.sorted.end() && CompareFolded(l.At(*it), name) == 0; ++it) {
    if (l.At(*it) == name) return name;
    if (first.empty()) first = std::string(l.At(*it));
  }
  // Its spelling in upper case comes before every other in byte order.
  auto added = l.added.lower_bound(UpperAscii(name));
  for (auto it = added; it != l.added.end() && CompareFolded(*it, name) == 0; ++it) {
    if (*it == name) return name;
    if (first.empty() || *it < first) first = *it;
  }
  return first;
}

// The entry of `dirHost` that `name` names, or "" when none matches.
std::string Lookup(const std::string& dirHost, const std::string& name) {
  // A listing already read and still true answers without a search.
  auto cached = g_listings.find(dirHost);
  if (cached != g_listings.end()) {
    if (StillTrue(cached->second, dirHost)) return Match(Used(cached->second), name);
    if (cached->second.addedUntimed) {
      Listing* l = ListingOf(dirHost);
      return l ? Match(*l, name) : "";
    }
  }
  struct stat st;
  if (StatOk(Join(dirHost, name), &st)) return name;
  // A directory that may not be searched: the name as written, so that the
  // open itself reports access denied rather than a missing file.
  if (errno == EACCES) return name;
  std::string upper = UpperAscii(name);
  if (upper != name && StatOk(Join(dirHost, upper), &st)) return upper;
  Listing* l = ListingOf(dirHost);
  return l ? Match(*l, name) : "";
}

// A directory component on the way to a file.
std::string LookupDirectory(const std::string& dirHost, const std::string& name) {
  std::string key = Join(dirHost, name);  // components hold no separator
  auto it = g_dirs.find(key);
  if (it != g_dirs.end()) return it->second;
  std::string found = Lookup(dirHost, name);
  if (found.empty()) return found;
  struct stat st;
  if (!StatOk(Join(dirHost, found), &st))
    return errno == EACCES ? found : "";  // let the open report the denied access
  if (!S_ISDIR(st.st_mode)) return "";    // a file where a directory belongs
  g_dirs.emplace(std::move(key), found);
  return found;
}

struct Parsed {
  int error = 0;
  std::string base;                 // host directory the components start from
  std::vector<std::string> parts;   // components, "." left out
  bool rooted = false;              // from a drive's root, not the working directory
};

Parsed Parse(std::string_view path) {
  Parsed p;
  if (path.find('\0') != std::string_view::npos) {
    p.error = rte::kPathNotFound;
    return p;
  }
  std::string_view rest = path;
  bool rooted;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    char letter = UpperChar(rest[0]);
    auto it = g_drives.find(letter);
    if (it != g_drives.end())
      p.base = it->second;
    else if (letter == 'C')
      p.base.assign(1, '/');
    else {
      p.error = rte::kPathNotFound;
      return p;
    }
    rest.remove_prefix(2);
    rooted = true;
  } else if (!rest.empty() && rest[0] == '\\') {
    auto it = g_drives.find('C');
    p.base = it != g_drives.end() ? it->second : "/";
    rooted = true;
  } else if (!rest.empty() && rest[0] == '/') {
    p.base.assign(1, '/');
    rooted = true;
  } else {
    p.base = CurrentDirectory();
    rooted = false;
  }
  p.rooted = rooted;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && rest[j] != '\\' && rest[j] != '/') ++j;
    std::string part(rest.substr(i, j - i));
    if (!part.empty() && part != ".") p.parts.push_back(std::move(part));
    i = j + 1;
  }
  return p;
}

Resolved ResolveGeneral(std::string_view dosPath, bool forCreate) {
  Resolved r;
  Parsed p = Parse(dosPath);
  if (p.error) {
    r.error = p.error;
    return r;
  }
  // Components are taken in order, as DOS does: a ".." after a missing
  // directory is still a missing path.
  std::string dir = p.base;
  std::vector<std::string> above;  // host dirs we stepped into, to step out of
  std::size_t lastReal = p.parts.size();
  while (lastReal > 0 && p.parts[lastReal - 1] == "..") --lastReal;
  std::size_t count = p.parts.size();
  bool lastIsDotDot = lastReal < count;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& part = p.parts[k];
    bool isLast = k + 1 == count;
    if (part == "..") {
      if (!above.empty()) {
        dir = above.back();
        above.pop_back();
      } else if (!p.rooted && dir != "/") {
        std::size_t slash = dir.find_last_of('/');
        dir = slash == 0 ? "/" : dir.substr(0, slash);
      } else {
        r.error = rte::kPathNotFound;
        return r;
      }
      continue;
    }
    if (isLast) break;
    std::string found = LookupDirectory(dir, part);
    if (found.empty()) {
      r.error = rte::kPathNotFound;
      r.reason = Lookup(dir, part).empty() ? ENOENT : ENOTDIR;
      // Where the path was looked for, for the messages that name it.
      r.parentHost = dir;
      r.host = dir;
      for (std::size_t j = k; j < count; ++j) r.host = Join(r.host, p.parts[j]);
      return r;
    }
    above.push_back(dir);
    dir = Join(dir, found);
  }
  if (p.parts.empty() || lastIsDotDot) {
    r.host = dir;
    r.parentHost = dir;
    r.exists = true;
    return r;
  }
  const std::string& last = p.parts.back();
  r.parentHost = dir;
  std::string found = Lookup(dir, last);
  r.exists = !found.empty();
  if (r.exists)
    r.host = Join(dir, found);
  else
    r.host = Join(dir, forCreate ? UpperAscii(last) : last);
  return r;
}

// The directory part of a path (it ends in a separator and steps up no
// directory) resolved as ResolveGeneral resolves the components before the
// last; nullopt where the path names no place at all.
std::optional<DirAnswer> ResolveDirectoryPart(std::string_view dirPart) {
  Parsed p = Parse(dirPart);
  if (p.error) return std::nullopt;
  DirAnswer a;
  std::string dir = p.base;
  for (std::size_t k = 0; k < p.parts.size(); ++k) {
    const std::string& part = p.parts[k];
    std::string found = LookupDirectory(dir, part);
    if (found.empty()) {
      a.error = rte::kPathNotFound;
      a.reason = Lookup(dir, part).empty() ? ENOENT : ENOTDIR;
      a.parentHost = dir;
      for (std::size_t j = k; j < p.parts.size(); ++j) dir = Join(dir, p.parts[j]);
      a.host = std::move(dir);
      return a;
    }
    dir = Join(dir, found);
  }
  a.host = std::move(dir);
  return a;
}

// The answer for a directory part, from this period's answers when it has
// one; nullopt where the path names no place at all.
const DirAnswer* AnswerFor(std::string_view dirPart) {
  const std::uint64_t period = CurrentPeriod();
  const std::string key(dirPart);
  for (auto* answers : {&g_foundAnswers, &g_missingAnswers}) {
    auto it = answers->find(key);
    if (it == answers->end()) continue;
    if (it->second.period == period) return &it->second;
    answers->erase(it);
    break;
  }
  std::optional<DirAnswer> a = ResolveDirectoryPart(dirPart);
  if (!a) return nullptr;
  // An answer the program's own shortage of descriptors or memory made is
  // not the directory's: it is not kept.
  if (g_shortOf != 0) return nullptr;
  a->period = period;
  auto& answers = a->error == 0 ? g_foundAnswers : g_missingAnswers;
  if (answers.size() >= kKeptAnswers) answers.clear();
  return &answers.insert_or_assign(key, std::move(*a)).first->second;
}

Resolved ResolveImpl(std::string_view dosPath, bool forCreate) {
  // Outside a trusted period every lookup looks at the directories anew.
  if (CurrentPeriod() == 0) return ResolveGeneral(dosPath, forCreate);
  // A plain last name below a directory part that steps up nowhere: the
  // directory part's answer, then that name in it. Separators after the
  // last name change nothing (it is the last component all the same).
  std::string_view path = dosPath;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return ResolveGeneral(dosPath, forCreate);
  const std::string_view dirPart = path.substr(0, cut + 1);
  const std::string_view last = path.substr(cut + 1);
  if (last.empty() || last == "." || last == ".." || dirPart.find("..") != std::string_view::npos ||
      dosPath.find('\0') != std::string_view::npos)
    return ResolveGeneral(dosPath, forCreate);
  const DirAnswer* a = AnswerFor(dirPart);
  if (a == nullptr) return ResolveGeneral(dosPath, forCreate);
  Resolved r;
  r.parentHost = a->error == 0 ? a->host : a->parentHost;
  if (a->error != 0) {
    r.error = a->error;
    r.reason = a->reason;
    r.host = Join(a->host, std::string(last));
    return r;
  }
  const std::string name(last);
  std::string found = Lookup(a->host, name);
  r.exists = !found.empty();
  if (r.exists)
    r.host = Join(a->host, found);
  else
    r.host = Join(a->host, forCreate ? UpperAscii(name) : name);
  return r;
}

}  // namespace

void MapDrive(char letter, std::string hostDir) {
  while (hostDir.size() > 1 && hostDir.back() == '/') hostDir.pop_back();
  g_drives[UpperChar(letter)] = std::move(hostDir);
  ForgetDirAnswers();
}

void ClearDriveMap() {
  g_drives.clear();
  ForgetDirAnswers();
}

void SetCurrentDirectory(std::string hostDir) {
  g_cwd = std::move(hostDir);
  ForgetDirAnswers();
}

const std::string& CurrentDirectory() {
  if (g_cwd.empty()) {
    char buf[4096];
    g_cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
  }
  return g_cwd;
}

bool ShortOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

namespace {

// A directory that could not be listed for want of descriptors or memory
// says nothing of the names in it: the resolution fails with that cause
// rather than finding the file missing.
Resolved ResolveNotingShortage(std::string_view dosPath, bool forCreate) {
  g_shortOf = 0;
  Resolved r = ResolveImpl(dosPath, forCreate);
  if (g_shortOf != 0) {
    r.error = g_shortOf == ENOMEM ? rte::kOutOfMemory : rte::kTooManyFiles;
    r.reason = g_shortOf;
    r.exists = false;
    g_shortOf = 0;
  }
  return r;
}

}  // namespace

Resolved Resolve(std::string_view dosPath) { return ResolveNotingShortage(dosPath, false); }
Resolved ResolveForCreate(std::string_view dosPath) { return ResolveNotingShortage(dosPath, true); }

bool FileExists(std::string_view dosPath) {
  std::string_view last = dosPath;
  std::size_t cut = dosPath.find_last_of("\\/");
  if (cut != std::string_view::npos) last = dosPath.substr(cut + 1);
  if (dosPath.size() >= 2 && dosPath[1] == ':' && cut == std::string_view::npos)
    last = dosPath.substr(2);
  if (last.find_first_of("*?") == std::string_view::npos) {
    Resolved r = Resolve(dosPath);
    // No descriptor or memory left to look: that is no answer, not absence.
    if (r.error && ShortOfResources(r.reason))
      RuntimeError(r.error, "open", dosPath, std::strerror(r.reason));
    return r.error == 0 && r.exists;
  }
  // A wildcard search: the directory part must resolve, then any entry
  // whose name matches counts.
  std::string dirPart(dosPath.substr(0, dosPath.size() - last.size()));
  Resolved d = Resolve(dirPart.empty() ? std::string(".") : dirPart + ".");
  if (d.error || !d.exists) return false;
  bool any = false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(d.host.c_str()), ::closedir);
  if (dir) {
    while (dirent* e = ::readdir(dir.get())) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      if (WildcardMatch(last, n)) {
        any = true;
        break;
      }
    }
  }
  return any;
}

bool DirectoryExists(std::string_view dosPath) {
  Resolved r = Resolve(dosPath);
  if (r.error || !r.exists) return false;
  struct stat st;
  return StatOk(r.host, &st) && S_ISDIR(st.st_mode);
}

void NoteCreated(const std::string& parentHost, const std::string& name) {
  g_missingAnswers.clear();  // the name made may be one found missing
  auto it = g_listings.find(parentHost);
  if (it == g_listings.end()) return;
  Listing& l = it->second;
  AddName(l, name);
  // Trusted: the change time is left as it was, so whatever else changed
  // the directory meanwhile is read in with the listing after the period
  // (and a listing already owed a reading keeps owing it).
  if (l.addedUntimed || TrustedNow(l))
    l.addedUntimed = true;
  else
    DirTime(parentHost, &l.mtime);
}

void ForgetCache() {
  g_listings.clear();
  g_dirs.clear();
  ForgetDirAnswers();
}

void ReadListing(std::string_view dosDir) {
  Resolved r = Resolve(dosDir);
  if (r.error == 0 && r.exists) ListingOf(r.host);
}

std::vector<std::string> EntryNames(std::string_view dosDir) {
  Resolved r = Resolve(dosDir);
  if (r.error != 0 || !r.exists) return {};
  const Listing* l = ListingOf(r.host);
  if (l == nullptr) return {};
  std::vector<std::string> names;
  names.reserve(l->sorted.size() + l->added.size());
  for (std::uint32_t at : l->sorted) names.emplace_back(l->At(at));
  for (const std::string& n : l->added) names.push_back(n);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsEmptyDirectory(std::string_view dosDir) {
  Resolved r = Resolve(dosDir);
  if (r.error != 0 || !r.exists) return false;
  const Listing* l = ListingOf(r.host);
  return l != nullptr && l->sorted.empty() && l->added.empty();
}

TrustListingsForStep::TrustListingsForStep() {
  if (g_stepDepth++ == 0) NewPeriod();
}

TrustListingsForStep::~TrustListingsForStep() {
  if (--g_stepDepth == 0) {
    g_period = 0;
    g_listings.clear();  // the next step reads what it needs
    ForgetDirAnswers();
  }
}

void RecheckListings() { NewPeriod(); }

std::size_t KeptListings() { return g_listings.size(); }

void RecheckListingsFromSignal() { g_continued = 1; }

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

namespace {
bool Glob(std::string_view p, std::string_view n) {
  // Iterative * / ? match, case-insensitive.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || UpperChar(p[pi]) == UpperChar(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}
}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (Glob(pattern, name)) return true;
  // As in DOS, "NAME.*" also matches a name without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return Glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

}  // namespace wm::dos
