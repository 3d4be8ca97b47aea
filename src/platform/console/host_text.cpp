/*
 * Reads the locale variables to tell whether host text is UTF-8, and converts such text to
 * code-page bytes, packed integers or UTF-8 output. Utf8CharLength does the validating: its 0
 * makes AppendHostOrCp437 treat a byte as a code-page character of its own. Nothing is kept
 * between calls, and AppendHostOrCp437 takes the encoding as a flag instead of reading the locale.
 */
#include "platform/console/host_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/console/cp437.h"

namespace wm {

namespace {

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Case, '-' and '_' are dropped before the search, so "en_US.UTF-8" becomes "enusutf8" and
// matches.
bool NamesUtf8(const char* v) {
  std::string s;
  for (const char* p = v; *p; ++p)
    if (*p != '-' && *p != '_') s += char(std::tolower(static_cast<unsigned char>(*p)));
  return s.find("utf8") != std::string::npos;
}

}  // namespace

bool HostIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    // The first non-empty variable decides even when it says no: LC_ALL=C beats LANG=en_US.UTF-8.
    if (v && *v) return NamesUtf8(v);
  }
  return false;
}

std::size_t Utf8CharLength(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  const unsigned char b = static_cast<unsigned char>(s[at]);
  std::size_t n;
  std::uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[at + i]);
    if (!Continuation(c)) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  // No overlong form, no surrogate, nothing past the last code point.
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

std::uint8_t Cp437StandIn(std::string_view ch) {
  for (int b = 1; b < 256; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;  // plain ASCII is never a host character of several bytes
    if (Cp437Glyph(std::uint8_t(b)) == ch)
      return std::uint8_t(b);
  }
  return '?';
}

std::uint32_t PackHostBytes(std::string_view ch) {
  std::uint32_t packed = 0;
  // The first byte goes lowest, so C3 A9 packs to 0xA9C3; bytes past the fourth are dropped.
  for (std::size_t i = 0; i < ch.size() && i < 4; ++i)
    packed |= std::uint32_t(static_cast<unsigned char>(ch[i])) << (8 * i);
  return packed;
}

std::size_t UnpackHostBytes(std::uint32_t packed, char out[4]) {
  std::size_t n = 0;
  // Stops once only zero bits remain, so no length is stored; testing n < 4 first keeps the shift
  // below 32.
  for (; n < 4 && (packed >> (8 * n)) != 0; ++n) out[n] = char((packed >> (8 * n)) & 0xFF);
  return n;
}

void AppendHostOrCp437(std::string& out, std::string_view s, bool utf8) {
  for (std::size_t i = 0; i < s.size();) {
    // Printable ASCII is its own glyph and its own UTF-8: a run of it at once.
    std::size_t plain = i;
    while (plain < s.size() && s[plain] >= 0x20 && s[plain] < 0x7F) ++plain;
    if (plain > i) {
      out.append(s.substr(i, plain - i));
      i = plain;
      continue;
    }
    const std::size_t n = utf8 ? Utf8CharLength(s, i) : 0;
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append(Cp437Glyph(static_cast<unsigned char>(s[i])));
      ++i;
    }
  }
}

}  // namespace wm
