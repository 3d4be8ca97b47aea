// A conversion written as a table of field moves, to be read against the
// record layout line by line:
//
//   constexpr FieldMove kMoves[] = {
//       Str(0, 0, 40),           // AreaName: target 0 from source 0, Str[40]
//       Str(91, 112, 20),        // target 91 from source 112
//       Raw(175, 154, 2),        // word at 154
//       StrCut(203, 160, 50, 51) // Str[51] in the source, Str[50] in the target
//   };
//   ApplyMoves(kMoves, target, source);  // the number of strings cut
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

namespace detail {

// n bytes from src to dst as memmove would copy them, without a call for
// the short fields that records are made of: every load comes before any
// store, so the two ranges may overlap.
inline void CopyField(Byte* dst, const Byte* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n > 16 && n <= 32) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + 8, 8);
    std::memcpy(&c, src + n - 16, 8);
    std::memcpy(&d, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + 8, &b, 8);
    std::memcpy(dst + n - 16, &c, 8);
    std::memcpy(dst + n - 8, &d, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n >= 2 && n < 4) {
    std::uint16_t a, b;
    std::memcpy(&a, src, 2);
    std::memcpy(&b, src + n - 2, 2);
    std::memcpy(dst, &a, 2);
    std::memcpy(dst + n - 2, &b, 2);
  } else if (n == 1) {
    dst[0] = src[0];
  } else if (n > 32) {
    std::memmove(dst, src, n);
  }
}

// Returns 1 when a string was longer than its target field and was cut.
inline int ApplyMove(const FieldMove& m, Byte* target, const Byte* source) {
  if (m.kind == FieldMove::kRaw) {
    CopyField(target + m.to, source + m.from, m.size);
    return 0;
  }
  // As MoveStr: the length byte, then exactly that many characters.
  std::size_t len = StrLength(source, m.from, m.srcCap);
  const int cut = len > m.size;
  if (cut) len = m.size;
  target[m.to] = Byte(len);
  CopyField(target + m.to + 1, source + m.from + 1, len);
  return cut;
}

}  // namespace detail

// Applies every move; returns the number of strings cut to fit.
inline int ApplyMoves(std::span<const FieldMove> moves, Byte* target, const Byte* source) {
  int cuts = 0;
  for (const FieldMove& m : moves) cuts += detail::ApplyMove(m, target, source);
  return cuts;
}

// A table known at compile time: the loop is unrolled, so every move's
// offsets and sizes are constants and its copy is a few plain loads and
// stores.
template <std::size_t N>
inline int ApplyMoves(const FieldMove (&moves)[N], Byte* target, const Byte* source) {
  int cuts = 0;
#pragma GCC unroll 64
  for (std::size_t k = 0; k < N; ++k) cuts += detail::ApplyMove(moves[k], target, source);
  return cuts;
}

// What ApplyMoves would return, nothing moved: the strings too long for
// their target fields.
template <std::size_t N>
inline int CountCuts(const FieldMove (&moves)[N], const Byte* source) {
  int cuts = 0;
#pragma GCC unroll 64
  for (std::size_t k = 0; k < N; ++k) {
    const FieldMove& m = moves[k];
    if (m.kind != FieldMove::kRaw) cuts += StrLength(source, m.from, m.srcCap) > m.size;
  }
  return cuts;
}

}  // namespace wm
