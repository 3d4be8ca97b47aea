// STRING.DAT as a whole damaged file through the string-table step: a file
// shorter than the table is the runtime error 100 and leaves no target; a
// whole one gives the target table, whose slots all hold at most 80
// characters with zeros after them.
#include <cstdint>

#include "convert/strings/string_table.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSource = 3263, kTarget = 3809, kSlot = 81;
  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/STRING.DAT", wmfuzz::Bytes(data, data + size));
  const int code = wmfuzz::RunStep(wm::UpdateStringTable);
  FUZZ_CHECK(code == (size < kSource ? wm::rte::kShortRead : -1));
  wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
  if (code != -1) {
    FUZZ_CHECK(s.Get("src/data/STRING.DAT").size() == size);
    FUZZ_CHECK(!s.Has("tgt/data/STRING.DAT"));
    return 0;
  }
  const wmfuzz::Bytes t = s.Get("tgt/data/STRING.DAT");
  FUZZ_CHECK(t.size() == kTarget);
  // The slots, 81 bytes apart from 0 on, with the single bytes at 324
  // and 1297 between them shifting the ones after them by one.
  for (std::size_t off = 0; off + kSlot <= kTarget;) {
    if (off == 324 || off == 1297) {
      FUZZ_CHECK(t[off] == data[off]);
      ++off;
      continue;
    }
    wmfuzz::CheckStr(t.data(), off, 80, true);
    off += kSlot;
  }
  return 0;
}
