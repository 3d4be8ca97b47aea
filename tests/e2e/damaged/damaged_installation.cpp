/*
 * Builds a broken sample installation from a seed, along with a list of what was broken.
 * WriteDamaged writes the sample first, draws kinds of damage by weight, sorts them by phase and
 * runs each on one Damager. That object carries the root, the single random stream and the
 * descriptions, while the damages themselves reread the tree from disk, so each sees what the
 * earlier ones left. A damage that finds nothing to work on returns without a description.
 * CopyKeepingLinks then duplicates such a tree with its symbolic and hard links intact.
 */
#include "e2e/damaged/damaged_installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "support/tree.h"
#include "support/fixture.h"
#include "support/small_install.h"

namespace wmtest::damaged {

namespace {

// ---- the record layouts the damages edit ------------------------------------

// BOARDS.DAT: the area's name (Str[40]) at 0, its FileBase (Str[8]) at 41.
constexpr std::size_t kBoardSize = 223, kBoardFileBase = 41;
// A .BRD message header: TextPos (i32) at 0, TextLen (u16) at 4; the text
// follows the header.
constexpr std::size_t kHeaderSize = 344, kTextPos = 0, kTextLen = 4;
// UPLOADS.DAT: title at 0, listing name (Str[12]) at 41, area directory
// (a length byte and up to 108 characters) at 54, flags at 163 (member 2:
// the listing is kept in the area directory).
constexpr std::size_t kAreaSize = 237, kAreaListing = 41, kAreaDir = 54, kAreaFlags = 163;
// Member 2 of the set is bit 2 of its first byte, 1 << 2 = 4.
constexpr std::uint8_t kListingInAreaDir = 0x04;
// Length of one .DIR record. Listings are trimmed, counted and repeated by it, so Entry() has to
// return this many bytes.
constexpr std::size_t kEntrySize = 146;
// The directory strings: STATUS.DAT's data directory at 0 and message
// directory at 320, CORVANTA.DAT's at 0 and 164.
constexpr std::size_t kStatusDataDir = 0, kStatusMsgDir = 320;
constexpr std::size_t kCorvantaDataDir = 0, kCorvantaMsgDir = 164;

// More message areas than MBASES.DAT records the rehearsal keeps the bytes
// of (4 MiB of what it writes, STRING.DAT first).
constexpr int kHugeAreas = 15500;

// Paths under the root, with forward slashes. RemoveFile compares them exactly with what
// SourceFiles returns, and MoveDirectoryString keeps pointers to them.
const std::string kBoards = "wendmoor/data/BOARDS.DAT";
const std::string kUploads = "wendmoor/data/UPLOADS.DAT";
const std::string kStatus = "wendmoor/STATUS.DAT";
const std::string kCorvanta = "corvanta/CORVANTA.DAT";

// The record size of a source file by its name, for cuts at and inside
// records; 0 for a file of another kind (a .BRD).
std::size_t RecordSize(const std::string& rel) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is taken
  // as the name.
  std::string name = rel.substr(rel.find_last_of('/') + 1);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::size_t> kSizes = {
      {"STATUS.DAT", 5666},  {"CORVANTA.DAT", 6387}, {"STRING.DAT", 3263}, {"BOARDS.DAT", 223},
      {"USER.LST", 2089},    {"MACRO.LST", 964},     {"NAMES.LST", 39},    {"MODEM.DAT", 229},
      {"NETWORK.DAT", 228},  {"UPLOADS.DAT", 237},   {"GFILES.DAT", 118},  {"VERBOSE.DAT", 204},
      {"CONFRENC.DAT", 1674}, {"ZLOG.DAT", 45}};
  // Full names are looked up before extensions, after upper-casing: "wendmoor/data/User.lst" gives
  // 2089.
  if (auto it = kSizes.find(name); it != kSizes.end()) return it->second;
  const std::size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  if (ext == ".MIX") return 25;
  if (ext == ".DIR") return kEntrySize;
  return 0;
}

// splitmix64: the same numbers from a seed on every machine.
class Random {
 public:
  // Neighbouring seeds start far apart in the sequence.
  explicit Random(std::uint64_t seed) : s_(Mix(seed ^ 0x632BE59BD9B4E019ull)) {}
  // The step is odd, so the state passes through all 2^64 values before it repeats. Each draw
  // moves the stream on: an added or removed draw changes everything a seed produces after it.
  std::uint64_t Next() { return Mix(s_ += 0x9E3779B97F4A7C15ull); }
  // A number from 0 to n - 1. For n = 0 the result is 0 and nothing is drawn, so the stream stays
  // where it was.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::size_t(Next() % n); }
  // Below(100) gives 0 to 99, so 0 percent is never true and 100 is always true.
  bool Chance(int percent) { return Below(100) < std::size_t(percent); }
  // The vector must not be empty: Below(0) is 0, and v[0] would then be read out of bounds.
  // Callers check first or start from a fixed list.
  template <class T>
  const T& Of(const std::vector<T>& v) { return v[Below(v.size())]; }

 private:
  // Each step can be undone, so two different states cannot give the same number.
  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t s_;
};

// A name in one of four spellings: upper, lower, capitalised (the first
// letter and the one after a dot), or each letter at random.
std::string Spelt(const std::string& name, std::size_t spelling, Random& rnd) {
  // The number follows that order: 0 upper, 1 lower, 2 capitalised, 3 random. "GAMES.DIR" with 2
  // becomes "Games.Dir". Callers that pass 1 + Below(3) leave out the plain upper case, though a
  // random spelling can still come out that way.
  std::string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    bool upper = spelling == 0 || (spelling == 2 && (i == 0 || out[i - 1] == '.'));
    // One draw for each character, digits and dots included, so the length of the name decides how
    // far the stream moves.
    if (spelling == 3) upper = rnd.Chance(50);
    out[i] = char(upper ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Pads with zeros on the left: 7 at width 4 is "0007". A number wider than the width is kept
// whole, as the subtraction would otherwise wrap.
std::string Digits(std::size_t n, int width) {
  std::string s = std::to_string(n);
  return std::string(s.size() < std::size_t(width) ? std::size_t(width) - s.size() : 0, '0') + s;
}

// A counted string as stored, its length kept to what the record holds.
std::string StrAt(const Bytes& rec, std::size_t off, std::size_t cap) {
  // A length byte of 200 in a Str[12] field is read as 12. Only the length byte is bounds-checked
  // by at(); the record must hold the capped text after it.
  const std::size_t n = std::min<std::size_t>(rec.at(off), cap);
  return std::string(rec.begin() + std::ptrdiff_t(off + 1), rec.begin() + std::ptrdiff_t(off + 1 + n));
}

// "wendmoor\files\games\" as a path under the root: "wendmoor/files/games".
std::string HostOf(const std::string& dosDir) {
  // All slashes at the end are dropped, so a string of backslashes alone becomes empty. A drive
  // prefix would stay in the path.
  std::string s = dosDir;
  std::replace(s.begin(), s.end(), '\\', '/');
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The messages of a .BRD as the walk finds them: each header's position,
// its text's start and length.
struct Message {
  std::size_t header, text, length;
};
// Only headers that fit whole in the file are returned, so header + kHeaderSize is at most the
// file's size. The text carries no such promise: text + length may lie past the end, and callers
// must check.
std::vector<Message> Messages(const Bytes& brd) {
  std::vector<Message> out;
  std::size_t pos = 0;
  while (pos + kHeaderSize <= brd.size()) {
    // TextPos is signed and is used only to find the next header; the text's own start is taken as
    // right behind the header. With a header at 0, TextPos 344 and TextLen 20 the next header is
    // at 364.
    const std::int32_t textPos = std::int32_t(U32(brd, pos + kTextPos));
    const std::size_t len = U16(brd, pos + kTextLen);
    out.push_back({pos, pos + kHeaderSize, len});
    // The message is already in the list when the walk stops here. Without this test a step
    // backwards or onto the same header would loop for ever.
    if (textPos < 0 || std::size_t(textPos) + len <= pos) break;
    pos = std::size_t(textPos) + len;
  }
  return out;
}

// The three fields of an UPLOADS.DAT record that the damages change. The listing name has no
// extension, and inAreaDir decides whether its file is looked for in dir or in the source's data
// directory.
struct FileArea {
  std::string listing;
  std::string dir;  // the DOS directory string
  bool inAreaDir = false;
};

// What the damages share: paths relative to the root, the questions they ask of the tree, and the
// record of what was done. Nothing about the tree is cached, so a result is only as fresh as its
// call.
class Damager {
 public:
  Damager(std::string root, std::uint32_t seed) : root_(std::move(root)), rnd_(seed) {}

  // By reference, so that all damages draw from one stream; a copy would hand out the same numbers
  // again.
  Random& rnd() { return rnd_; }
  std::string At(const std::string& rel) const { return root_ + "/" + rel; }
  bool Has(const std::string& rel) const { return Exists(At(rel)); }
  // lstat looks at the link and not at what it points to, so a symbolic link does not count as a
  // file here and is not listed by SourceFiles. A hard link does count.
  bool IsFile(const std::string& rel) const {
    struct stat st;
    return lstat(At(rel).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // A symbolic link to a directory is not a directory here, which also keeps Walk from following
  // one out of the tree or round in a circle.
  bool IsDir(const std::string& rel) const {
    struct stat st;
    return lstat(At(rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  Bytes Read(const std::string& rel) const { return ReadFile(At(rel)); }
  void Write(const std::string& rel, const Bytes& b) const { WriteFile(At(rel), b); }
  void Did(std::string what) { done_.push_back(std::move(what)); }
  std::vector<std::string> Done() const { return done_; }

  // Every regular file of the source installation, and CORVANTA.DAT (read
  // before it is replaced), in name order.
  std::vector<std::string> SourceFiles() const {
    std::vector<std::string> out;
    Walk("wendmoor", out, false);
    if (IsFile(kCorvanta)) out.push_back(kCorvanta);
    return out;
  }
  // Every directory below `rel`.
  std::vector<std::string> DirsUnder(const std::string& rel) const {
    std::vector<std::string> out;
    Walk(rel, out, true);
    return out;
  }
  // The entry of directory `dirRel` named `name` without regard to case, or
  // empty.
  std::string FindCaseless(const std::string& dirRel, const std::string& name) const {
    // When two spellings stand side by side, the first in ListDir's order is the one returned.
    for (const std::string& n : ListDir(At(dirRel)))
      if (Upper(n) == Upper(name)) return dirRel + "/" + n;
    return {};
  }

  // Entry k of the result is record k of the file, and SetArea relies on that index. A partial
  // record at the end is left out.
  std::vector<FileArea> FileAreas() const {
    std::vector<FileArea> out;
    if (!IsFile(kUploads)) return out;
    const Bytes b = Read(kUploads);
    for (std::size_t at = 0; at + kAreaSize <= b.size(); at += kAreaSize) {
      const Bytes r = Slice(b, at, kAreaSize);
      out.push_back({StrAt(r, kAreaListing, 12), StrAt(r, kAreaDir, 108),
                     (r[kAreaFlags] & kListingInAreaDir) != 0});
    }
    return out;
  }
  // Where area `a`'s source listing is, or empty.
  std::string ListingOf(const FileArea& a) const {
    // The directory is tested before it is listed, because an area may name one that does not
    // exist.
    const std::string dir = a.inAreaDir ? HostOf(a.dir) : "wendmoor/data";
    if (!IsDir(dir)) return {};
    return FindCaseless(dir, a.listing + ".DIR");
  }
  // One name for each whole BOARDS.DAT record, as spelt there, repeats included.
  std::vector<std::string> FileBases() const {
    std::vector<std::string> out;
    if (!IsFile(kBoards)) return out;
    const Bytes b = Read(kBoards);
    for (std::size_t at = 0; at + kBoardSize <= b.size(); at += kBoardSize)
      out.push_back(StrAt(Slice(b, at, kBoardSize), kBoardFileBase, 8));
    return out;
  }

 private:
  // Goes depth first and puts a directory ahead of what is in it. With dirs set only directories
  // are collected, otherwise only regular files.
  void Walk(const std::string& rel, std::vector<std::string>& out, bool dirs) const {
    for (const std::string& n : ListDir(At(rel))) {
      const std::string p = rel + "/" + n;
      if (IsDir(p)) {
        if (dirs) out.push_back(p);
        Walk(p, out, dirs);
      } else if (!dirs && IsFile(p)) {
        out.push_back(p);
      }
    }
  }

  std::string root_;
  Random rnd_;
  std::vector<std::string> done_;
};

std::string Size(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// ---- the damages ---------------------------------------------------------------

// A source file cut at a byte: anywhere, inside a record, after whole
// records; a .BRD inside a message's header or text.
void CutFile(Damager& d) {
  // Picks a file by weight, then one of three ways to cut it, and falls back to a random byte
  // where the file has no structure to aim at.
  const std::vector<std::string> files = d.SourceFiles();
  std::vector<std::string> weighted;
  // A file's weight is the number of times it is entered: a .BRD stands in the list six times and
  // STATUS.DAT once, so that .BRD is six times as likely to be drawn.
  for (const std::string& f : files) {
    const std::string u = Upper(f);
    const int w = u.ends_with(".BRD") ? 6 : u.ends_with(".DIR") || u.ends_with("USER.LST") ? 3
                  : u.ends_with("STATUS.DAT") || u.ends_with("CORVANTA.DAT")          ? 1
                                                                                       : 2;
    for (int k = 0; k < w; ++k) weighted.push_back(f);
  }
  if (weighted.empty()) return;
  Random& r = d.rnd();
  const std::string f = r.Of(weighted);
  Bytes b = d.Read(f);
  // There is no byte to lose, and Messages and the record arithmetic below need a size above zero.
  if (b.empty()) {
    d.Did("cut " + f + ": it is empty already");
    return;
  }
  const std::size_t size = b.size();
  const std::size_t rec = RecordSize(f);
  // From 0 to size - 1, so at least one byte goes. This cut stands for mode 0, for a .BRD with no
  // whole header and for a file shorter than one record.
  std::size_t cut = r.Below(size);
  std::string where = "at a random byte";
  const bool brd = Upper(f).ends_with(".BRD");
  const std::size_t mode = r.Below(3);
  if (brd && mode > 0) {
    const std::vector<Message> m = Messages(b);
    if (!m.empty()) {
      const std::size_t k = r.Below(m.size());
      // A message without text, or whose text would start at the file's end, is cut in its header
      // instead.
      if (mode == 1 && m[k].length > 0 && m[k].text < size) {
        // TextLen may promise more than the file holds. With 1000 bytes, text at 900 and length
        // 300, min gives 100 and the cut falls on 900 to 999.
        cut = m[k].text + r.Below(std::min(m[k].length, size - m[k].text));
        where = "inside the text of message " + std::to_string(k + 1);
      } else {
        cut = m[k].header + r.Below(kHeaderSize);
        where = "inside the header of message " + std::to_string(k + 1);
      }
    }
  } else if (rec > 0 && mode == 1 && size >= rec) {
    // The added 1 and the rec - 1 keep the cut off the record boundaries. For 500 bytes of
    // 223-byte records, k is 0 or 1 and the cut is 1 to 222 or 224 to 445.
    const std::size_t k = r.Below(size / rec);
    cut = k * rec + 1 + r.Below(rec - 1);
    where = "inside record " + std::to_string(k + 1);
  } else if (rec > 0 && mode == 2 && size >= rec) {
    // Counts the boundaries below size. A file of 446 bytes with 223-byte records gives 445 / 223
    // + 1 = 2, so the cut is 0 or 223 and not the full 446; one of 500 bytes can also be cut at
    // 446, losing only its partial record.
    const std::size_t k = r.Below((size - 1) / rec + 1);
    cut = k * rec;
    where = "after " + std::to_string(k) + " whole records";
  }
  // A cut past the end would make resize add zero bytes instead of removing any.
  cut = std::min(cut, size);
  b.resize(cut);
  d.Write(f, b);
  d.Did("cut " + f + " from " + Size(size) + " to " + Size(cut) + " (" + where + ")");
}

// Each file is entered four times, but STATUS.DAT and CORVANTA.DAT once, so either of these is
// four times less likely to go than any one other file.
void RemoveFile(Damager& d) {
  std::vector<std::string> weighted;
  for (const std::string& f : d.SourceFiles()) {
    const bool main = f == kStatus || f == kCorvanta;
    for (int k = 0; k < (main ? 1 : 4); ++k) weighted.push_back(f);
  }
  if (weighted.empty()) return;
  const std::string f = d.rnd().Of(weighted);
  std::remove(d.At(f).c_str());
  d.Did("removed " + f);
}

// Candidates are four fixed directories, once each, and every directory below the source's files
// and text, twice each. Those not on the disk are then dropped, since an earlier damage may have
// removed them.
void RemoveDirectory(Damager& d) {
  std::vector<std::string> dirs = {"wendmoor/msgs", "corvanta/msgs", "corvanta/data", "wendmoor/files"};
  for (const char* under : {"wendmoor/files", "wendmoor/text"})
    for (const std::string& s : d.DirsUnder(under))
      for (int k = 0; k < 2; ++k) dirs.push_back(s);
  dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [&](const std::string& s) { return !d.IsDir(s); }),
             dirs.end());
  // The source's data directory is no ordinary candidate: one time in twenty it replaces the whole
  // list. The draw comes before the test, so it is made whether or not the directory exists.
  if (d.rnd().Chance(5) && d.IsDir("wendmoor/data")) dirs = {"wendmoor/data"};
  if (dirs.empty()) return;
  const std::string dir = d.rnd().Of(dirs);
  RemoveTree(d.At(dir));
  d.Did("removed the directory " + dir + " with everything in it");
}

// An area record of UPLOADS.DAT with its fields set.
void SetArea(Bytes& uploads, std::size_t k, const FileArea& a) {
  // Edits a copy of record k and puts it back, so the fields not named here keep their bytes.
  // Record k must lie whole within uploads.
  Bytes r = Slice(uploads, k * kAreaSize, kAreaSize);
  SetStr(r, kAreaListing, a.listing);
  SetStr(r, kAreaDir, a.dir);
  // Only bit 0x04 is set or cleared: flags 0x13 become 0x17 and back. The cast is there because |
  // and & work in int.
  r[kAreaFlags] = std::uint8_t(a.inAreaDir ? r[kAreaFlags] | kListingInAreaDir
                                           : r[kAreaFlags] & ~kListingInAreaDir);
  std::copy(r.begin(), r.end(), uploads.begin() + std::ptrdiff_t(k * kAreaSize));
}

// A listing made long (its entries over and over), so that a worker is
// still writing its converted form while the conductor reaches the next
// area.
void Lengthen(Damager& d, const std::string& listing) {
  // Replaces the listing with 1000 to 3999 entries taken from its own in rotation.
  Bytes b = d.Read(listing);
  b.resize(b.size() / kEntrySize * kEntrySize);
  // One filler entry keeps b.size() above zero, which the modulo below divides by.
  if (b.empty()) b = Entry("FILLER.ZIP");
  const std::size_t entries = 1000 + d.rnd().Below(3000);
  Bytes out;
  out.reserve(entries * kEntrySize);
  // With two entries, 292 bytes, the offsets run 0, 146, 0, 146 and so on. The offset stays on an
  // entry boundary because b holds whole entries.
  for (std::size_t k = 0; k < entries; ++k)
    out.insert(out.end(), b.begin() + std::ptrdiff_t(k * kEntrySize % b.size()),
               b.begin() + std::ptrdiff_t(k * kEntrySize % b.size() + kEntrySize));
  d.Write(listing, out);
  d.Did(listing + " lengthened to " + std::to_string(entries) + " entries");
}

// Two file areas with one listing name, the second spelt alike or not, and
// kept where the first is, in the target's data directory or elsewhere.
void ShareListingName(Damager& d) {
  std::vector<FileArea> areas = d.FileAreas();
  if (areas.size() < 2) return;
  Random& r = d.rnd();
  std::size_t i = r.Below(areas.size());
  // Draws from one fewer and steps over i, which gives a different area without a retry. For three
  // areas and i = 1, a draw of 0 stays 0 and a draw of 1 becomes 2.
  std::size_t j = r.Below(areas.size() - 1);
  if (j >= i) ++j;
  const std::size_t variant = r.Below(4);
  // A listing kept in the target's data directory rewrites there what an
  // earlier area of that name converted: mostly after such an area.
  if (variant == 1 && r.Chance(75)) {
    // Leaves out the last area, so at least one follows the chosen i. With five areas and i = 2, j
    // is 3 or 4.
    std::vector<std::size_t> first;
    for (std::size_t k = 0; k + 1 < areas.size(); ++k)
      if (!areas[k].inAreaDir) first.push_back(k);
    if (!first.empty()) {
      i = r.Of(first);
      j = i + 1 + r.Below(areas.size() - i - 1);
    }
  }
  // The areas' keys must not be fooled by spelling: the earlier area's name
  // mostly spelt otherwise than the file the run creates for it.
  Bytes uploads = d.Read(kUploads);
  // Taken before the respelling below. The entry in areas[i] keeps the old spelling too, which
  // does no harm later because ListingOf ignores case.
  const std::string name = areas[i].listing;
  if (variant != 0 && r.Chance(70)) {
    FileArea first = areas[i];
    first.listing = Spelt(name, 1 + r.Below(3), r);
    SetArea(uploads, i, first);
    d.Did("file area " + std::to_string(i + 1) + ": listing name spelt " + first.listing);
  }
  FileArea a = areas[j];
  a.listing = Spelt(name, r.Below(4), r);
  std::string where;
  switch (variant) {
    case 0: where = "kept where it was"; break;
    case 1:
      a.inAreaDir = true;
      a.dir = "corvanta\\data\\";
      where = "kept in its area directory corvanta\\data\\";
      break;
    case 2:
      // If the first area keeps its listing in its directory, so does the second, and both then
      // name the same file there. Otherwise it is an even chance.
      a.inAreaDir = areas[i].inAreaDir || r.Chance(50);
      a.dir = areas[i].dir;
      where = std::string("with area ") + std::to_string(i + 1) + "'s directory" +
              (a.inAreaDir ? ", kept there" : "");
      break;
    default:
      a.inAreaDir = !a.inAreaDir;
      where = a.inAreaDir ? "now kept in its area directory" : "now kept in the data directory";
      break;
  }
  SetArea(uploads, j, a);
  d.Write(kUploads, uploads);
  d.Did("file area " + std::to_string(j + 1) + " takes the listing name " + a.listing + " of area " +
        std::to_string(i + 1) + ", " + where);
  // Looked up after UPLOADS.DAT is written, but through the first area's old record. Its file is
  // the one made long, more often when the second area keeps its listing in the target's data
  // directory.
  const std::string listing = d.ListingOf(areas[i]);
  if (!listing.empty() && r.Chance(variant == 1 ? 80 : 40)) Lengthen(d, listing);
}

// A listing name spelt in another case: in UPLOADS.DAT, on the disk, both
// spellings on the disk, or a stale target of another spelling.
void MixListingCase(Damager& d) {
  std::vector<FileArea> areas = d.FileAreas();
  if (areas.empty()) return;
  Random& r = d.rnd();
  const std::size_t k = r.Below(areas.size());
  FileArea a = areas[k];
  const std::string listing = d.ListingOf(a);
  const std::string at = "file area " + std::to_string(k + 1) + ": ";
  // With no listing on the disk only the change in UPLOADS.DAT is possible; the other cases need
  // the file or its directory.
  switch (listing.empty() ? 0 : r.Below(4)) {
    case 0: {
      a.listing = Spelt(a.listing, 1 + r.Below(3), r);
      Bytes uploads = d.Read(kUploads);
      SetArea(uploads, k, a);
      d.Write(kUploads, uploads);
      d.Did(at + "listing name spelt " + a.listing + " in UPLOADS.DAT");
      return;
    }
    case 1: {
      const std::string dir = listing.substr(0, listing.find_last_of('/'));
      const std::string name = Spelt(a.listing, 1 + r.Below(3), r) + Spelt(".DIR", r.Below(4), r);
      // rename replaces a file that already has the new spelling, so the directory may end up with
      // one listing fewer.
      std::rename(d.At(listing).c_str(), d.At(dir + "/" + name).c_str());
      d.Did(at + listing + " renamed " + name);
      return;
    }
    case 2: {
      const std::string dir = listing.substr(0, listing.find_last_of('/'));
      std::string name;
      // Draws again while the spelling equals the present one, because writing there would
      // overwrite the listing instead of adding a second.
      do {
        name = Spelt(a.listing, 1 + r.Below(3), r) + Spelt(".DIR", r.Below(4), r);
      } while (dir + "/" + name == listing);
      Bytes other = d.Read(listing);
      // Half the entries, rounded down, in whole records: 5 entries give 5 / 2 = 2, that is 292
      // bytes. A single entry gives an empty file, unless the three extra ones are added below.
      other.resize(other.size() / kEntrySize / 2 * kEntrySize);
      if (r.Chance(50)) {
        const Bytes e = Entry("OTHER.ZIP");
        for (int n = 0; n < 3; ++n) other.insert(other.end(), e.begin(), e.end());
      }
      d.Write(dir + "/" + name, other);
      d.Did(at + "a second spelling " + dir + "/" + name + " beside " + listing + ", " +
            std::to_string(other.size() / kEntrySize) + " entries");
      return;
    }
    default: {
      // A listing kept in its own directory is not given a stale file under the target's data
      // directory.
      if (a.inAreaDir || !d.IsDir("corvanta/data")) return;
      const std::string stale = "corvanta/data/" + Spelt(a.listing + ".dir", 1 + r.Below(3), r);
      d.Write(stale, Bytes(300, 'x'));
      d.Did(at + "a stale target " + stale + " of 300 bytes");
      return;
    }
  }
}

// The path from the directory of `from` to `to`, both under the root.
std::string Relative(const std::string& from, const std::string& to) {
  // One step up for each slash: from "corvanta/data/USERS.DAT" two, so the result starts with
  // "../../". A symbolic link is resolved from the directory it stands in, and this keeps it valid
  // when the whole root is copied elsewhere.
  std::string up;
  for (char c : from)
    if (c == '/') up += "../";
  return up + to;
}

// A target file made a link: symbolic or hard, to a source, to another
// target, or to a file outside both installations.
void LinkTarget(Damager& d) {
  // Chooses a target name, then what it links to, then the kind of link. Some of the names depend
  // on the area records as they are now, which is why this comes in a later phase than the area
  // damages.
  Random& r = d.rnd();
  std::vector<std::string> targets;
  for (const char* n : {"STRING.DAT", "MBASES.DAT", "NODE1.DAT", "USERS.DAT", "NETWORK.DAT",
                        "FBASES.DAT", "USERS.IDX", "TBASES.DAT", "EXTENDED.DAT", "CONFRENC.DAT",
                        "HISTORY.DAT"})
    targets.push_back(std::string("corvanta/data/") + n);
  for (const FileArea& a : d.FileAreas())
    if (!a.inAreaDir) targets.push_back("corvanta/data/" + Upper(a.listing) + ".DIR");
  const std::vector<std::string> bases = d.FileBases();
  // Only the first eight areas, so a tree with hundreds of added message areas does not crowd out
  // the other targets.
  for (std::size_t k = 0; k < bases.size() && k < 8; ++k)
    for (const char* ext : {".HDR", ".DAT"}) targets.push_back("corvanta/msgs/" + bases[k] + ext);
  std::string target = r.Of(targets);
  const std::string dir = target.substr(0, target.find_last_of('/'));
  // A link cannot be made in a directory that is not there; the damage is dropped without a note.
  if (!d.IsDir(dir)) return;
  if (r.Chance(25)) target = dir + "/" + Spelt(target.substr(dir.size() + 1), 1 + r.Below(3), r);

  std::string to;
  // 0 to 5 links to a source, 6 and 7 to another target, 8 and 9 outside. With no source files
  // left, 0 to 5 fall through to another target.
  const std::size_t kind = r.Below(10);
  const std::vector<std::string> sources = d.SourceFiles();
  if (kind < 6 && !sources.empty()) {
    to = r.Of(sources);
  } else if (kind < 8) {
    // Compared without case, so a target is not linked to itself or to another spelling of itself.
    // The fixed names differ from each other, so the loop can end.
    do to = r.Of(targets);
    while (Upper(to) == Upper(target));
  } else {
    to = "elsewhere/OUTSIDE" + std::to_string(r.Below(3)) + ".DAT";
  }
  const bool hard = r.Chance(40);
  // A hard link needs an existing file, so a missing one is always written first. For a symbolic
  // link that happens seven times in ten, and otherwise the link dangles.
  if ((hard || r.Chance(70)) && !d.Has(to)) {
    MakeDirs(d.At(to.substr(0, to.find_last_of('/'))));
    d.Write(to, Bytes(200 + r.Below(200), 't'));
  }
  // link and symlink both fail when the name is taken, so whatever stands there goes first.
  RemoveTree(d.At(target));
  if (hard) {
    // Throws so that no link is recorded that was not made.
    if (link(d.At(to).c_str(), d.At(target).c_str()) != 0)
      throw std::runtime_error("cannot link " + target + " to " + to);
    d.Did(target + " is a hard link to " + to);
  } else {
    const std::string path = Relative(target, to);
    if (symlink(path.c_str(), d.At(target).c_str()) != 0)
      throw std::runtime_error("cannot make the link " + target);
    d.Did(target + " is a symbolic link to " + path + (d.Has(to) ? "" : " (not there)"));
  }
}

// Short texts for the messages of the areas added.
std::string MessageText(Random& r, std::size_t n) {
  std::string t = "Message " + std::to_string(n) + ".\r\n";
  // The hex escape ends before the M, which is not a hex digit. This line ends in a bare carriage
  // return and goes ahead of the text.
  if (r.Chance(20)) t = "\x01MSGID: 1:2/3 " + std::to_string(n) + "\r" + t;
  for (std::size_t k = r.Below(4); k > 0; --k) t += "A line of text.\r\n";
  if (r.Chance(15)) t += "SEEN-BY: 1/2 3/4\r\n";
  return t;
}

// Appends count records to BOARDS.DAT, writes message files for part of them, and records how many
// of each sort there are.
void AddMessageAreas(Damager& d, std::size_t count) {
  if (!d.IsFile(kBoards)) return;
  Random& r = d.rnd();
  Bytes boards = d.Read(kBoards);
  // Drops a partial record at the end, which would shift every record appended after it.
  boards.resize(boards.size() / kBoardSize * kBoardSize);
  // Grows with each area added below, so a shared FileBase may come from the sample or from an
  // area added a moment ago.
  std::vector<std::string> bases = d.FileBases();
  const bool msgs = d.IsDir("wendmoor/msgs");
  std::size_t withFiles = 0, without = 0, shared = 0, mixOnly = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::string base = "DM" + Digits(k + 1, 4);
    const std::size_t roll = r.Below(100);
    // Of 100 rolls, 0 to 9 share an earlier FileBase, 10 to 64 get both files, 65 to 89 get none
    // and 90 to 99 a .MIX only. Without a message directory all from 10 up get none.
    if (roll < 10 && !bases.empty()) {
      base = Spelt(r.Of(bases), r.Below(4), r);
      ++shared;
    } else if (roll < 65 && msgs) {
      const std::size_t messages = r.Below(5);
      std::vector<std::string> texts;
      for (std::size_t m = 0; m < messages; ++m) texts.push_back(MessageText(r, m + 1));
      Bytes mix;
      std::size_t records = messages;
      // One time in five the .MIX disagrees with the .BRD by one record, more or fewer. With no
      // messages there is nothing to take away and the count stays 0.
      if (r.Chance(20)) records = r.Chance(50) ? records + 1 : records > 0 ? records - 1 : 0;
      for (std::size_t m = 0; m < records; ++m) {
        const Bytes x = Index(std::uint16_t(m));
        mix.insert(mix.end(), x.begin(), x.end());
      }
      d.Write("wendmoor/msgs/" + Spelt(base + ".BRD", r.Below(4), r), Brd(texts));
      d.Write("wendmoor/msgs/" + Spelt(base + ".MIX", r.Below(4), r), mix);
      ++withFiles;
    } else if (roll < 90 || !msgs) {
      ++without;
    } else {
      d.Write("wendmoor/msgs/" + Spelt(base + ".MIX", r.Below(4), r), Index(1));
      ++mixOnly;
    }
    // Spelt once more, apart from the two file names, so record, .BRD and .MIX may each differ in
    // case.
    const std::string spelt = Spelt(base, r.Below(4), r);
    const Bytes b = Board("Damaged area " + std::to_string(k + 1), spelt);
    boards.insert(boards.end(), b.begin(), b.end());
    bases.push_back(base);
  }
  d.Write(kBoards, boards);
  d.Did("BOARDS.DAT: " + std::to_string(count) + " more message areas (" + std::to_string(withFiles) +
        " with their files, " + std::to_string(without) + " without, " + std::to_string(mixOnly) +
        " with a .MIX only, " + std::to_string(shared) + " with the FileBase of an earlier area)");
}

void ManyMessageAreas(Damager& d) { AddMessageAreas(d, 10 + d.rnd().Below(200)); }

// Appends 5 to 104 file areas, some without their directory, some without their listing. It trims
// UPLOADS.DAT to whole records first, which the index given to SetArea depends on.
void ManyFileAreas(Damager& d) {
  if (!d.IsFile(kUploads)) return;
  Random& r = d.rnd();
  Bytes uploads = d.Read(kUploads);
  uploads.resize(uploads.size() / kAreaSize * kAreaSize);
  const std::size_t count = 5 + r.Below(100);
  std::size_t noDir = 0, noListing = 0, inAreaDir = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string number = Digits(k + 1, 4);
    FileArea a{Spelt("DL" + number, r.Below(4), r), "wendmoor\\files\\dl" + number + "\\", r.Chance(30)};
    if (r.Chance(85)) MakeDirs(d.At(HostOf(a.dir)));
    else ++noDir;
    const std::string dir = a.inAreaDir ? HostOf(a.dir) : "wendmoor/data";
    // An area that keeps its listing in a directory that was not made fails the IsDir test and so
    // counts as having no listing.
    if (r.Chance(75) && d.IsDir(dir)) {
      Bytes listing;
      for (std::size_t e = r.Below(20); e > 0; --e) {
        const Bytes x = Entry("FILE" + std::to_string(e) + ".ZIP");
        listing.insert(listing.end(), x.begin(), x.end());
      }
      d.Write(dir + "/" + Spelt(a.listing + ".DIR", r.Below(4), r), listing);
    } else {
      ++noListing;
    }
    inAreaDir += a.inAreaDir ? 1 : 0;
    // The new record starts as zeros, so all flags are off and every field not set below is empty.
    uploads.resize(uploads.size() + kAreaSize, 0);
    Bytes& u = uploads;
    SetStr(u, u.size() - kAreaSize, "Damaged files " + std::to_string(k + 1));
    SetArea(u, u.size() / kAreaSize - 1, a);
  }
  d.Write(kUploads, uploads);
  d.Did("UPLOADS.DAT: " + std::to_string(count) + " more file areas (" + std::to_string(noDir) +
        " without their directory, " + std::to_string(noListing) + " without their listing, " +
        std::to_string(inAreaDir) + " keeping it in the area directory)");
}

// A message header's TextPos or TextLen made wrong.
void DamageHeader(Damager& d) {
  // Only .BRD files with at least one whole header qualify; there is no header to change in the
  // others.
  std::vector<std::string> brds;
  for (const std::string& f : d.SourceFiles())
    if (Upper(f).ends_with(".BRD") && !Messages(d.Read(f)).empty()) brds.push_back(f);
  if (brds.empty()) return;
  Random& r = d.rnd();
  const std::string f = r.Of(brds);
  Bytes b = d.Read(f);
  const std::vector<Message> m = Messages(b);
  const std::size_t k = r.Below(m.size());
  const Message& msg = m[k];
  const std::string at = f + " message " + std::to_string(k + 1) + ": ";
  switch (r.Below(5)) {
    case 0: {
      // For a file of 1000 bytes with text at 900 the length is 101 to 600, so the text ends at
      // 1001 or later. The field has 16 bits, hence the limit of 65535.
      const std::size_t len = std::min<std::size_t>(b.size() - msg.text + 1 + r.Below(500), 65535);
      SetU16(b, msg.header + kTextLen, std::uint16_t(len));
      d.Did(at + "TextLen " + std::to_string(msg.length) + " becomes " + std::to_string(len) +
            " (past the file's end)");
      break;
    }
    case 1: {
      // From 30001 to 65535, the largest value the field can hold.
      const std::size_t len = 30001 + r.Below(35535);
      SetU16(b, msg.header + kTextLen, std::uint16_t(len));
      d.Did(at + "TextLen " + std::to_string(msg.length) + " becomes " + std::to_string(len));
      break;
    }
    case 2: {
      // From -1 to -1000, stored as two's complement. Messages stops at a negative position.
      const std::int32_t pos = -1 - std::int32_t(r.Below(1000));
      SetU32(b, msg.header + kTextPos, std::uint32_t(pos));
      d.Did(at + "TextPos becomes " + std::to_string(pos));
      break;
    }
    case 3: {
      // TextPos plus TextLen then equals the header's own position. A header at 364 with length 20
      // gets 344, and 344 + 20 is 364 again.
      const std::int32_t pos = std::int32_t(msg.header) - std::int32_t(msg.length);
      SetU32(b, msg.header + kTextPos, std::uint32_t(pos));
      d.Did(at + "TextPos becomes " + std::to_string(pos) + " (the walk does not move on)");
      break;
    }
    default: {
      // An empty text has no inside to point at; nothing is changed or recorded.
      if (msg.length == 0) return;
      // The length is subtracted because the walk adds it again. Text at 344 with length 20 and a
      // draw of 5 gives 349 - 20 = 329, and the next header is read at 349.
      const std::int32_t pos = std::int32_t(msg.text + r.Below(msg.length)) - std::int32_t(msg.length);
      SetU32(b, msg.header + kTextPos, std::uint32_t(pos));
      d.Did(at + "TextPos becomes " + std::to_string(pos) + " (the next header lies inside the text)");
      break;
    }
  }
  d.Write(f, b);
}

// A directory string of a configuration file pointing at a directory of
// the other installation, or at none.
void MoveDirectoryString(Damager& d) {
  Random& r = d.rnd();
  struct Change {
    const std::string* file;
    std::size_t off;
    const char* dir;
  };
  const Change changes[] = {
      {&kCorvanta, kCorvantaDataDir, "wendmoor\\data\\"}, {&kCorvanta, kCorvantaMsgDir, "wendmoor\\msgs\\"},
      {&kStatus, kStatusMsgDir, "corvanta\\msgs\\"},      {&kStatus, kStatusDataDir, "wendmoor\\gone\\"},
      {&kCorvanta, kCorvantaDataDir, "corvanta\\nowhere\\"}, {&kStatus, kStatusDataDir, "corvanta\\data\\"},
  };
  // One number more than the table has entries: 0 to 5 pick a change, and 6 picks the file area
  // case below, all equally likely.
  const std::size_t pick = r.Below(std::size(changes) + 1);
  if (pick == std::size(changes)) {
    // An area's listing kept in the source's own data directory.
    std::vector<FileArea> areas = d.FileAreas();
    if (areas.empty()) return;
    const std::size_t k = r.Below(areas.size());
    FileArea a = areas[k];
    a.dir = "wendmoor\\data\\";
    a.inAreaDir = true;
    Bytes uploads = d.Read(kUploads);
    SetArea(uploads, k, a);
    d.Write(kUploads, uploads);
    d.Did("file area " + std::to_string(k + 1) + " keeps its listing in its directory wendmoor\\data\\");
    return;
  }
  const Change& c = changes[pick];
  if (!d.IsFile(*c.file)) return;
  Bytes b = d.Read(*c.file);
  // Needs the length byte and 255 characters after it: for the directory at 320 the file must have
  // at least 576 bytes. A shorter file is left alone.
  if (b.size() < c.off + 1 + 255) return;
  SetStr(b, c.off, c.dir);
  d.Write(*c.file, b);
  d.Did(*c.file + ": the directory string at " + std::to_string(c.off) + " becomes " + c.dir);
}

// Two message areas with one FileBase, spelt alike or not.
void ShareFileBase(Damager& d) {
  if (!d.IsFile(kBoards)) return;
  Bytes boards = d.Read(kBoards);
  const std::size_t n = boards.size() / kBoardSize;
  if (n < 2) return;
  Random& r = d.rnd();
  const std::size_t i = r.Below(n);
  // Drawn from n - 1 and stepped over i, so an area is not paired with itself.
  std::size_t j = r.Below(n - 1);
  if (j >= i) ++j;
  const std::string base = Spelt(StrAt(Slice(boards, i * kBoardSize, kBoardSize), kBoardFileBase, 8),
                                 r.Below(4), r);
  boards[j * kBoardSize + kBoardFileBase] = 0;
  SetStr(boards, j * kBoardSize + kBoardFileBase, base);
  d.Write(kBoards, boards);
  d.Did("message area " + std::to_string(j + 1) + " takes the FileBase " + base + " of area " +
        std::to_string(i + 1));
}

// More message areas than the rehearsal keeps MBASES.DAT's bytes for, all
// on the sample's empty area, then one whose first header is damaged.
void HugeMessageAreas(Damager& d) {
  if (!d.IsFile(kBoards)) return;
  Bytes boards = d.Read(kBoards);
  boards.resize(boards.size() / kBoardSize * kBoardSize);
  // The final size is known, 15501 records of 223 bytes or about 3.4 MB more, so the buffer is not
  // moved again and again while it grows.
  boards.reserve(boards.size() + (kHugeAreas + 1) * kBoardSize);
  for (int k = 0; k < kHugeAreas; ++k) {
    const Bytes b = Board("Filler " + std::to_string(k + 1), "EMPTY");
    boards.insert(boards.end(), b.begin(), b.end());
  }
  const Bytes last = Board("Last area", "LASTAREA");
  boards.insert(boards.end(), last.begin(), last.end());
  d.Write(kBoards, boards);
  if (d.IsDir("wendmoor/msgs")) {
    Bytes brd = Brd({"Hello\r\n", "Again\r\n"});
    // TextPos is at offset 0 of the file's first header. With -1 there the walk ends after the
    // first message, although a second follows and the .MIX has two records.
    SetU32(brd, kTextPos, std::uint32_t(-1));
    d.Write("wendmoor/msgs/LASTAREA.BRD", brd);
    d.Write("wendmoor/msgs/LASTAREA.MIX", Join({Index(1), Index(2)}));
  }
  d.Did("BOARDS.DAT: " + std::to_string(kHugeAreas) +
        " more areas on the FileBase EMPTY, then LASTAREA whose first header's TextPos is -1");
}

// One row of the table below: the function, how often it is drawn and when it runs.
struct DamageKind {
  void (*make)(Damager&);
  // Relative to the sum of the column, which is 101 now: CutFile with 26 is drawn about one time
  // in four. The sum is computed at run time, so a weight can change alone.
  int weight;
  int phase;  // the damages are made in this order: areas and names, links, cuts, removals
};

// The draw walks the rows in this order, so moving a row or changing a weight gives existing seeds
// other damages.
const DamageKind kKinds[] = {
    {ManyMessageAreas, 6, 0},     {ManyFileAreas, 6, 0},    {ShareListingName, 12, 0},
    {MixListingCase, 9, 0},       {ShareFileBase, 4, 0},    {MoveDirectoryString, 4, 0},
    {DamageHeader, 6, 1},         {LinkTarget, 14, 2},      {CutFile, 26, 3},
    {RemoveFile, 9, 4},           {RemoveDirectory, 5, 4},
};

}  // namespace

// One seed in 149: 37, 186, 335 and so on.
bool IsHuge(std::uint32_t seed) { return seed % 149 == 37; }

Installation WriteDamaged(const std::string& root, std::uint32_t seed) {
  Installation inst;
  inst.seed = seed;
  Damager d(root, seed);
  // The first draw of the stream, giving 1 to 1000. The sample must be written before any damage,
  // as they all read it.
  const std::uint32_t sampleSeed = 1 + std::uint32_t(d.rnd().Below(1000));
  WriteSample(root, "--seed " + std::to_string(sampleSeed));
  inst.damages.push_back("the sample of seed " + std::to_string(sampleSeed));
  int total = 0;
  for (const DamageKind& k : kKinds) total += k.weight;
  std::vector<const DamageKind*> chosen;
  // A null entry stands for HugeMessageAreas, which is not in the weighted table. It comes on top
  // of the damages drawn below.
  if (IsHuge(seed)) chosen.push_back(nullptr);
  // One to three damages, and with a 15 percent chance two more, so five at most. The same kind
  // may be drawn twice.
  for (std::size_t n = 1 + d.rnd().Below(3) + (d.rnd().Chance(15) ? 2 : 0); n > 0; --n) {
    int at = int(d.rnd().Below(std::size_t(total)));
    for (const DamageKind& k : kKinds) {
      // Subtracts weights until the number drops below zero. A draw of 15 goes to 9, to 3 and then
      // to -9 on the third row, ShareListingName. As the draw is below the total, some row is
      // always hit.
      if ((at -= k.weight) < 0) {
        chosen.push_back(&k);
        break;
      }
    }
  }
  // Null sorts as -1, so the huge areas are added first. Being stable, the sort keeps kinds of one
  // phase in the order drawn. Removals come last, since the other damages need the files and
  // directories they take away.
  std::stable_sort(chosen.begin(), chosen.end(), [](const DamageKind* a, const DamageKind* b) {
    return (a ? a->phase : -1) < (b ? b->phase : -1);
  });
  for (const DamageKind* k : chosen) {
    if (k) k->make(d);
    else HugeMessageAreas(d);
  }
  for (const std::string& s : d.Done()) inst.damages.push_back(s);
  return inst;
}

// Copies a tree to a path that must not exist yet, and throws at the first entry it cannot copy.
// Entries other than directories, links and regular files are passed over.
void CopyKeepingLinks(const std::string& from, const std::string& to) {
  // The first copy of each source file, keyed by device and inode, which together identify a file
  // whatever its names.
  std::map<std::pair<dev_t, ino_t>, std::string> copied;
  // A lambda cannot call itself by name, so it is held in a std::function that it captures by
  // reference.
  std::function<void(const std::string&, const std::string&)> copy = [&](const std::string& src,
                                                                          const std::string& dst) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) throw std::runtime_error("cannot read " + src);
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(dst.c_str(), st.st_mode & 07777) != 0) throw std::runtime_error("cannot make " + dst);
      for (const std::string& n : ListDir(src)) copy(src + "/" + n, dst + "/" + n);
    } else if (S_ISLNK(st.st_mode)) {
      char buf[4096];
      // readlink does not end the text with a null, so the string is built from the count. The
      // text is copied as it is: a relative link then points within the new tree, and a dangling
      // one stays dangling.
      const ssize_t n = readlink(src.c_str(), buf, sizeof buf);
      if (n < 0 || symlink(std::string(buf, std::size_t(n)).c_str(), dst.c_str()) != 0)
        throw std::runtime_error("cannot copy the link " + src);
    } else if (S_ISREG(st.st_mode)) {
      // Nothing is inserted when the inode is known; the iterator then leads to the first copy,
      // and the new name becomes a hard link to it. Plain copies would part names that share one
      // file, and a write through one would no longer show in the other.
      auto [it, fresh] = copied.try_emplace({st.st_dev, st.st_ino}, dst);
      if (!fresh) {
        if (link(it->second.c_str(), dst.c_str()) != 0) throw std::runtime_error("cannot link " + dst);
        return;
      }
      WriteFile(dst, ReadFile(src));
      // Set after the content is written, so a source without write permission can still be
      // copied.
      chmod(dst.c_str(), st.st_mode & 07777);
    }
  };
  copy(from, to);
}

}  // namespace wmtest::damaged
