// Little-endian fields inside record buffers. Records are byte arrays; the
// fields are read and written with explicit loads and stores, never casts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wm {

using Byte = std::uint8_t;

inline std::uint8_t GetU8(const Byte* rec, std::size_t off) { return rec[off]; }
inline std::uint16_t GetU16(const Byte* rec, std::size_t off) {
  // Both bytes are promoted to int before the shift, so the high one keeps its bits: 0x34, 0x12
  // read as 0x1234.
  return std::uint16_t(rec[off] | (rec[off + 1] << 8));
}
inline std::int16_t GetI16(const Byte* rec, std::size_t off) {
  return std::int16_t(GetU16(rec, off));
}
inline std::uint32_t GetU32(const Byte* rec, std::size_t off) {
  // Each byte is widened to unsigned first; as an int, a top byte of 0x80 or more shifted by 24
  // would not fit.
  return std::uint32_t(rec[off]) | (std::uint32_t(rec[off + 1]) << 8) |
         (std::uint32_t(rec[off + 2]) << 16) | (std::uint32_t(rec[off + 3]) << 24);
}
inline std::int32_t GetI32(const Byte* rec, std::size_t off) {
  return std::int32_t(GetU32(rec, off));
}

inline void PutU8(Byte* rec, std::size_t off, std::uint8_t v) { rec[off] = v; }
inline void PutU16(Byte* rec, std::size_t off, std::uint16_t v) {
  rec[off] = Byte(v);
  rec[off + 1] = Byte(v >> 8);
}
inline void PutU32(Byte* rec, std::size_t off, std::uint32_t v) {
  // Lowest byte first, whatever the host's byte order.
  for (int i = 0; i < 4; ++i) rec[off + i] = Byte(v >> (8 * i));
}
inline void PutI32(Byte* rec, std::size_t off, std::int32_t v) { PutU32(rec, off, std::uint32_t(v)); }

inline void CopyBytes(Byte* dst, std::size_t dstOff, const Byte* src, std::size_t srcOff,
                      std::size_t n) {
  // memmove, so that the two ranges may overlap within one record; the caller keeps both inside
  // their buffers.
  std::memmove(dst + dstOff, src + srcOff, n);
}

}  // namespace wm
