// DOS paths on a Linux host: drive letters, both separators, names looked up
// without regard to case, new names created in upper case.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace wm::dos {

// Where each drive letter lives on the host; the current drive is C:, and
// without a mapping C: is the host root.
void MapDrive(char letter, std::string hostDir);
void ClearDriveMap();
// The host directory that relative DOS paths start from (default: the
// process's working directory at the first call).
void SetCurrentDirectory(std::string hostDir);
const std::string& CurrentDirectory();

// A resolved path: the host path to use, or the DOS error number (3 path not
// found) when the path cannot name anything; then `host` still tells where
// it was looked for. When the last component is missing, `host` ends in the
// name as written and `exists` is false.
struct Resolved {
  int error = 0;          // 0, or the runtime error number
  int reason = ENOENT;    // with an error: the errno it stands for
  std::string host;       // host path of the entry, or where a new one goes
  std::string parentHost; // host path of the directory holding it
  bool exists = false;    // an entry matched the last component
};

// Every component but the last must name an existing directory, else error
// 3; the last need not exist. All are looked up without regard to case. A
// directory the program could not list for want of descriptors or memory
// fails the resolution with that cause (error 4 or 203), not as missing.
Resolved Resolve(std::string_view dosPath);

// The host path for creating the last component: the matching entry when
// there is one, else the name in upper case.
Resolved ResolveForCreate(std::string_view dosPath);

// Whether a failed call's errno is the program's own want of descriptors or
// memory rather than anything about the file.
bool ShortOfResources(int err);

// True when a directory search for the path (wildcards * and ? in its last
// component allowed) finds any entry. An error is absence, but for a plain
// name whose directory the program could not list for want of descriptors
// or memory: that ends the run with runtime error 4 (or 203) at open.
bool FileExists(std::string_view dosPath);

// True when the path names an existing directory.
bool DirectoryExists(std::string_view dosPath);

// Tells the lookup cache that the program made an entry; ForgetCache drops
// everything it knows (for changes made behind its back).
void NoteCreated(const std::string& parentHost, const std::string& name);
void ForgetCache();
// Reads the listing of a directory whose names are about to be looked up
// by the thousand, so that inside a TrustListingsForStep scope those
// lookups need no system call of their own. A path that names no
// directory is left alone.
void ReadListing(std::string_view dosDir);
// The names of a directory's entries as its listing holds them (read when
// none is still true), in byte order; none when the path names no directory.
std::vector<std::string> EntryNames(std::string_view dosDir);
// True when the path names a directory whose listing could be read and
// holds no entry (false for one that cannot be listed).
bool IsEmptyDirectory(std::string_view dosDir);

// The lookup cache keeps each directory's listing with the directory's
// change time, and outside a step compares that time (a stat) at every
// lookup, so a change made outside the program is seen at the next lookup.
// While one of these lives (the driver holds one around each step), a
// listing found true is taken as true without that stat until the step
// ends or the program waits for its operator (RecheckListings: a key is
// read; RecheckListingsFromSignal: the run is continued after a stop). The
// program's own creations keep it true meanwhile. A change made by anyone
// else during that time is seen after it: the first lookup then compares
// the change time again, and a listing the program added to is read anew.
// Scopes nest; the outermost one counts, and its end drops every listing
// kept (a step reads anew the ones it needs). At any time only the few
// listings used last are kept; one dropped is read again when next needed.
class TrustListingsForStep {
 public:
  TrustListingsForStep();
  ~TrustListingsForStep();
  TrustListingsForStep(const TrustListingsForStep&) = delete;
  TrustListingsForStep& operator=(const TrustListingsForStep&) = delete;
};
void RecheckListings();
// How many directory listings are kept now (a bounded few).
std::size_t KeptListings();
// Safe in a signal handler: the recheck happens at the next lookup.
void RecheckListingsFromSignal();

// ASCII-only case rules.
std::string UpperAscii(std::string_view s);
// DOS wildcard match of a whole name, case-insensitive.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace wm::dos
