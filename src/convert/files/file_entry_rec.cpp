#include "convert/files/file_entry_rec.h"

#include <cstring>

namespace wm::file_entry {

namespace {
constexpr Byte kZeroEntry[kSize] = {};
}  // namespace

// The moves of the table, unrolled over its constant sizes: a listing has
// thousands of entries, and copies of a known size stay inline. A string
// takes all the bytes its capacity holds, then everything after its length is
// cleared again, which is the same as copying only its characters.
void ConvertEntry(Byte* target, const Byte* source) {
  std::memcpy(target, kZeroEntry, kSize);
#pragma GCC unroll 16
  for (const FieldMove& m : kMoves) {
    if (m.kind == FieldMove::kRaw) {
      std::memcpy(target + m.to, source + m.from, m.size);
    } else {
      std::size_t len = StrLength(source, m.from, m.srcCap);
      if (len > m.size) len = m.size;
      target[m.to] = Byte(len);
      std::memcpy(target + m.to + 1, source + m.from + 1, m.size < m.srcCap ? m.size : m.srcCap);
      std::memset(target + m.to + 1 + len, 0, m.size - len);
    }
  }
}

}  // namespace wm::file_entry
