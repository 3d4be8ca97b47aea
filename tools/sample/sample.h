// The sample installation writer: a realistic Wendmoor 2.7 installation and
// a fresh Corvanta 1.00 one, side by side, for the demo and the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
  std::string root;        // host directory holding both installations
  std::string srcData;     // host dirs (made before the writers run)
  std::string srcMsgs;
  std::string srcConfig;   // where STATUS.DAT goes
  std::string tgtData;
  std::string tgtMsgs;
  std::string tgtConfig;   // where CORVANTA.DAT goes
  std::uint32_t seed = 1;
  // 0: the small demo installation. 1 and more: a large board (thousands of
  // message areas, 50 000 users, 100 big file areas, 100 000 days of call
  // log) whose message volume grows with the scale: kMessagesPerScale
  // messages, about 11 MB of .BRD, per step. 100 is the largest the
  // documentation names (a million messages, over 1 GB).
  int scale = 0;
  // File areas added after the others whose listings are missing, and
  // their directory too: each a notice of an area skipped (the benchmark's
  // board of a million notices).
  long missingListings = 0;
  // A skewed board (--shape): the small demo with one part made large.
  long bigAreaMessages = 0;     // one more message area of this many short messages
  long bigListingEntries = 0;   // one more file area with this many entries
  long users = -1;              // this many users; -1: 36, or 50 000 from scale 1 on
  long quietAreas = 0;          // this many more message areas of a few messages each
};

// The shapes --shape names: the part each makes large, and how large.
struct Shape {
  const char* name;
  const char* what;
};
extern const Shape kShapes[4];
// Sets the shape's part in `l`; false for a name that is no shape.
bool ApplyShape(Layout& l, const std::string& name);

constexpr int kMessagesPerScale = 10000;
constexpr int kMaxDocumentedScale = 100;

// A file or directory that could not be written: "cannot write PATH: No
// space left on device", "cannot make the directory PATH: Not a
// directory". main reports it in one line, exit code 1.
class WriteError : public std::runtime_error {
 public:
  WriteError(const std::string& hostPath, int error, const char* doing = "write");
};

// Helpers shared by the writers; each throws WriteError.
void WriteFile(const std::string& hostPath, const Bytes& bytes);
void SetStr(Bytes& rec, std::size_t off, const std::string& text);
void SetU16(Bytes& rec, std::size_t off, std::uint16_t v);
void SetU32(Bytes& rec, std::size_t off, std::uint32_t v);
// The source's 6-byte packed date, most significant bit first: year - 1800
// in 15 bits, month 4, day 5, hour 5, minute 6, second 6, 7 bits unused.
void SetPackedDate(Bytes& rec, std::size_t off, int year, int month, int day, int hour,
                   int minute, int second);
// The writers' one source of variety: a small linear congruential generator,
// so that a seed always gives the same installation.
std::uint32_t NextRandom(std::uint32_t& state);
// mkdir -p: the directory is there after it.
void MakeDirs(const std::string& hostPath);

// A file written front to back through a large buffer, so that the big
// files never sit in memory whole.
class StreamFile {
 public:
  explicit StreamFile(const std::string& hostPath);
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  void Put(const void* p, std::size_t n);
  void Put(const Bytes& bytes) { Put(bytes.data(), bytes.size()); }
  // The last bytes written out; without it the destructor closes the file.
  void Close();

 private:
  std::string path_;
  std::FILE* f_;
};

// One writer per subsystem; main() calls each in turn.
void WriteConfigFiles(const Layout& l);   // STATUS.DAT, CORVANTA.DAT, MODEM/NETWORK/ZLOG.DAT
void WriteStringTable(const Layout& l);   // STRING.DAT
void WriteFileAreas(const Layout& l);     // UPLOADS.DAT, *.DIR, GFILES/VERBOSE/CONFRENC.DAT
void WriteMessageAreas(const Layout& l);  // BOARDS.DAT, *.BRD, *.MIX
void WriteUsers(const Layout& l);         // USER.LST, MACRO.LST, NAMES.LST

}  // namespace sample
