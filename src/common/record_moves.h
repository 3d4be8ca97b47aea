// A conversion written as a table of field moves, to be read against the
// record layout line by line:
//
//   constexpr FieldMove kMoves[] = {
//       Str(0, 0, 40),           // AreaName: target 0 from source 0, Str[40]
//       Str(91, 112, 20),        // target 91 from source 112
//       Raw(175, 154, 2),        // word at 154
//       StrCut(203, 160, 50, 51) // Str[51] in the source, Str[50] in the target
//   };
//   ApplyMoves(kMoves, target, source);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "common/counted_string.h"

namespace wm {

struct FieldMove {
  enum Kind : std::uint8_t { kRaw, kStr } kind;
  std::uint16_t to;
  std::uint16_t from;
  std::uint16_t size;     // bytes for kRaw; target capacity for kStr
  std::uint16_t srcCap;   // source capacity for kStr
};

// Bytes copied as they stand (numbers, flag sets, opaque blocks).
constexpr FieldMove Raw(std::uint16_t to, std::uint16_t from, std::uint16_t bytes) {
  return {FieldMove::kRaw, to, from, bytes, 0};
}
// A counted string of the same capacity on both sides.
constexpr FieldMove Str(std::uint16_t to, std::uint16_t from, std::uint16_t capacity) {
  return {FieldMove::kStr, to, from, capacity, capacity};
}
// A counted string whose source capacity differs from the target's.
constexpr FieldMove StrCut(std::uint16_t to, std::uint16_t from, std::uint16_t targetCapacity,
                           std::uint16_t sourceCapacity) {
  return {FieldMove::kStr, to, from, targetCapacity, sourceCapacity};
}

inline void ApplyMoves(std::span<const FieldMove> moves, Byte* target, const Byte* source) {
  for (const FieldMove& m : moves) {
    if (m.kind == FieldMove::kRaw)
      CopyBytes(target, m.to, source, m.from, m.size);
    else
      MoveStr(target, m.to, m.size, source, m.from, m.srcCap);
  }
}

}  // namespace wm
