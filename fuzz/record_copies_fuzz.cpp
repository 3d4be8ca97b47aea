// One whole damaged file given to every step that copies records as they
// are: the name index, the file-area definitions, the three other copies,
// and the call history, which reverses the records.
#include <cstdint>
#include <string>

#include "convert/config/call_history.h"
#include "convert/files/file_areas.h"
#include "convert/misc/record_copies.h"
#include "convert/users/user_index.h"
#include "fuzz_env.h"

namespace {

using wmfuzz::Bytes;

// The source as whole records, a trailing part-record made whole with zeros.
Bytes Padded(const Bytes& b, std::size_t rec) {
  Bytes out = b;
  if (out.size() % rec) out.resize((out.size() / rec + 1) * rec, 0);
  return out;
}

struct Copy {
  void (*step)(const wm::Directories&);
  const char* source;
  const char* target;
  std::size_t record;
};

constexpr Copy kCopies[] = {
    {wm::ConvertUserIndex, "src/data/NAMES.LST", "tgt/data/USERS.IDX", 39},
    {wm::ConvertFileAreas, "src/data/UPLOADS.DAT", "tgt/data/FBASES.DAT", 237},
    {wm::ConvertTextAreas, "src/data/GFILES.DAT", "tgt/data/TBASES.DAT", 118},
    {wm::ConvertExtendedDescriptions, "src/data/VERBOSE.DAT", "tgt/data/EXTENDED.DAT", 204},
    {wm::ConvertConferences, "src/data/CONFRENC.DAT", "tgt/data/CONFRENC.DAT", 1674},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  for (const Copy& c : kCopies) {
    s.Put(c.source, file);
    wmfuzz::CheckEnding(wmfuzz::RunStep(c.step), {-1});
    FUZZ_CHECK(s.Get(c.target) == Padded(file, c.record));
  }

  constexpr std::size_t kHistory = 45;
  s.Put("src/data/ZLOG.DAT", file);
  wmfuzz::CheckEnding(wmfuzz::RunStep(wm::ConvertCallHistory), {-1});
  // The part-record is not a record here: only whole ones, last first.
  Bytes reversed;
  for (std::size_t k = size / kHistory; k-- > 0;)
    reversed.insert(reversed.end(), file.begin() + std::ptrdiff_t(k * kHistory),
                    file.begin() + std::ptrdiff_t((k + 1) * kHistory));
  FUZZ_CHECK(s.Get("tgt/data/HISTORY.DAT") == reversed);
  return 0;
}
