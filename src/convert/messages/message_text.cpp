// Message texts into counted lines, a run of plain characters at a time.
#include "convert/messages/message_text.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wm {

namespace {

constexpr Byte kControl = 1;
constexpr Byte kLineFeed = 10;
constexpr Byte kReturn = 13;
constexpr Byte kSoftReturn = 0x8D;
constexpr std::size_t kMaxLine = 255;
constexpr char kSeenBy[] = "SEEN-BY:";
constexpr std::size_t kSeenByLen = sizeof kSeenBy - 1;

// The bytes that end a run of plain characters.
constexpr std::array<bool, 256> MakeSpecial() {
  std::array<bool, 256> t{};
  t[kControl] = t[kLineFeed] = t[kReturn] = t[kSoftReturn] = true;
  return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecial();

// The high bit of every zero byte of v is set; a byte above a zero one may
// be marked too, but the lowest mark is always exact.
constexpr std::uint64_t ZeroBytes(std::uint64_t v) {
  return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull;
}

constexpr std::uint64_t Repeated(Byte b) { return 0x0101010101010101ull * b; }

// The plain characters from src[i] on, up to the first special byte or
// limit: where the run ends. With Copy they go to dst as well, a block of
// 16 (SSE2) or 8 bytes at a time: a block is stored whole before it is known
// how much of it belongs to the run, so up to 15 bytes after the run's end
// in dst are overwritten. They are source bytes and the block was read
// within limit, so dst never runs past twice what was consumed.
template <bool Copy>
std::size_t PlainRun(const Byte* src, std::size_t i, std::size_t limit, [[maybe_unused]] Byte* dst) {
#if defined(__SSE2__)
  const __m128i control = _mm_set1_epi8(char(kControl));
  const __m128i lineFeed = _mm_set1_epi8(char(kLineFeed));
  const __m128i ret = _mm_set1_epi8(char(kReturn));
  const __m128i softReturn = _mm_set1_epi8(char(kSoftReturn));
  while (i + 16 <= limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, control), _mm_cmpeq_epi8(v, lineFeed)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, ret), _mm_cmpeq_epi8(v, softReturn)));
    if (const unsigned marks = unsigned(_mm_movemask_epi8(hits)); marks != 0)
      return i + std::size_t(std::countr_zero(marks));
    i += 16;
    if constexpr (Copy) dst += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= limit) {
      std::uint64_t v;
      std::memcpy(&v, src + i, 8);
      if constexpr (Copy) std::memcpy(dst, &v, 8);
      // Every special byte is below 0x20 once its high bit is dropped; most
      // words of a text hold no such byte and need no closer look.
      const std::uint64_t low7 = v & Repeated(0x7F);
      if (((low7 - Repeated(0x20)) & ~low7 & Repeated(0x80)) != 0) {
        std::uint64_t marks = ZeroBytes(v ^ Repeated(kControl)) | ZeroBytes(v ^ Repeated(kLineFeed)) |
                              ZeroBytes(v ^ Repeated(kReturn)) | ZeroBytes(v ^ Repeated(kSoftReturn));
        if (marks != 0) return i + std::size_t(std::countr_zero(marks) / 8);
      }
      i += 8;
      if constexpr (Copy) dst += 8;
    }
  }
  while (i < limit && !kSpecial[src[i]]) {
    if constexpr (Copy) *dst++ = src[i];
    ++i;
  }
  return i;
}

// Copies the plain run from src[i] on to dst (see PlainRun).
std::size_t CopyPlainRun(const Byte* src, std::size_t i, std::size_t limit, Byte* dst) {
  return PlainRun<true>(src, i, limit, dst);
}

// Where the first special byte from src[i] on lies, or limit.
std::size_t FindSpecial(const Byte* src, std::size_t i, std::size_t limit) {
  return PlainRun<false>(src, i, limit, nullptr);
}

}  // namespace

ConvertedText MeasureMessageText(std::span<const Byte> text) {
  const Byte* src = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t bytes = 0;
  std::uint32_t textSize = 0;
  std::size_t stored = 0;

  while (i < n) {
    // One source line: its plain characters run up to the byte that ends
    // it, and go out in pieces of 255, the last holding 1 to 255 of them.
    const std::size_t start = i;
    i = FindSpecial(src, i, n);
    const std::size_t run = i - start;
    if (run >= kSeenByLen && std::memcmp(src + start, kSeenBy, kSeenByLen) == 0) break;
    std::size_t full = run / kMaxLine;
    std::size_t len = run % kMaxLine;
    if (len == 0 && full > 0) {
      --full;
      len = kMaxLine;
    }
    bytes += full * (1 + kMaxLine);
    textSize += std::uint32_t(full * kMaxLine);
    stored += full;

    if (i < n) {
      Byte b = src[i++];
      bool ends = b != kLineFeed;  // with a carriage return
      if (b == kControl) {
        const void* cr = std::memchr(src + i, kReturn, n - i);
        if (cr == nullptr) {
          i = n;
          ends = false;
        } else {
          i = std::size_t(static_cast<const Byte*>(cr) - src) + 1;
        }
      }
      if (ends) {
        if (len < kMaxLine) ++len;
        if (i < n && src[i] == kLineFeed) ++i;
      }
    }
    if (len > 0) {
      bytes += 1 + len;
      textSize += std::uint32_t(len);
      ++stored;
    }
  }
  return {bytes, std::uint16_t(textSize), stored};
}

ConvertedText ConvertMessageText(std::span<const Byte> text, Byte* out) {
  const Byte* src = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;  // bytes consumed
  std::size_t w = 0;  // bytes written
  std::uint32_t textSize = 0;
  std::size_t stored = 0;  // counted lines

  while (i < n) {
    // One source line, stored as one or more pieces of at most 255.
    bool firstPiece = true;
    bool seenByTested = false;
    std::size_t lenPos = w;  // where the current piece's length byte goes
    std::size_t len = 0;
    auto storePiece = [&] {
      if (len == 0) return;
      out[lenPos] = Byte(len);
      textSize += std::uint32_t(len);
      ++stored;
      w = lenPos + 1 + len;
    };

    for (;;) {
      std::size_t limit = n - i < kMaxLine - len ? n : i + (kMaxLine - len);
      std::size_t j = CopyPlainRun(src, i, limit, out + lenPos + 1 + len);
      len += j - i;
      i = j;

      // The first 8 characters of a line never change once they are there.
      if (firstPiece && !seenByTested && len >= kSeenByLen) {
        seenByTested = true;
        if (std::memcmp(out + lenPos + 1, kSeenBy, kSeenByLen) == 0)
          return {w, std::uint16_t(textSize), stored};
      }
      if (i == n) break;

      Byte b = src[i];
      if (!kSpecial[b]) {
        // A full piece and more characters: the line goes on in a new piece.
        storePiece();
        lenPos = w;
        len = 0;
        firstPiece = false;
        continue;
      }
      ++i;
      if (b == kLineFeed) break;
      if (b == kControl) {
        const void* cr = std::memchr(src + i, kReturn, n - i);
        if (cr == nullptr) {
          i = n;  // no 13 left: the line keeps what came before the byte 1
          break;
        }
        i = std::size_t(static_cast<const Byte*>(cr) - src) + 1;
      }
      // A carriage return (13, 0x8D or the end of a control line).
      if (len < kMaxLine) out[lenPos + 1 + len++] = kReturn;
      // A line feed after it would be an empty line, which stores nothing.
      if (i < n && src[i] == kLineFeed) ++i;
      break;
    }
    storePiece();
  }
  return {w, std::uint16_t(textSize), stored};
}

}  // namespace wm
