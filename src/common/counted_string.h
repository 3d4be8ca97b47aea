// Counted strings (Str[N]): a length byte and N character bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace wm {

// The length a Str[capacity] field holds; a damaged length byte above the
// capacity counts as the capacity, so it never reaches into the next field.
inline std::size_t StrLength(const Byte* rec, std::size_t off, std::size_t capacity) {
  std::size_t len = rec[off];
  return len > capacity ? capacity : len;
}

// The characters of a Str[capacity] field.
inline std::string GetStr(const Byte* rec, std::size_t off, std::size_t capacity) {
  return std::string(reinterpret_cast<const char*>(rec + off + 1), StrLength(rec, off, capacity));
}

// Stores text into a Str[capacity]: the length min(text, capacity) and that
// many characters. The bytes after them are left as they are.
inline void PutStr(Byte* rec, std::size_t off, std::size_t capacity, std::string_view text) {
  std::size_t len = text.size() < capacity ? text.size() : capacity;
  rec[off] = Byte(len);
  CopyBytes(rec, off + 1, reinterpret_cast<const Byte*>(text.data()), 0, len);
}

// A string assignment between two records: source Str[srcCapacity] into
// target Str[dstCapacity], cut to the target's capacity. True when cut.
inline bool MoveStr(Byte* dst, std::size_t dstOff, std::size_t dstCapacity, const Byte* src,
                    std::size_t srcOff, std::size_t srcCapacity) {
  std::size_t len = StrLength(src, srcOff, srcCapacity);
  const bool cut = len > dstCapacity;
  if (cut) len = dstCapacity;
  dst[dstOff] = Byte(len);
  CopyBytes(dst, dstOff + 1, src, srcOff + 1, len);
  return cut;
}

}  // namespace wm
