// Text of the host's own (paths on this machine, answers typed): its bytes,
// which are UTF-8 when the locale says so, and the code-page character the
// screen shows for each of its characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wm {

// True when the first of LC_ALL, LC_CTYPE and LANG that is set (and not
// empty) names UTF-8.
bool HostIsUtf8();

// The length of the UTF-8 character of two to four bytes that starts at
// `at`, or 0 when none does (a plain ASCII byte, a stray or cut sequence).
std::size_t Utf8CharLength(std::string_view s, std::size_t at);

// The code-page byte that shows the UTF-8 character `ch`, or '?' where the
// code page has none.
std::uint8_t Cp437StandIn(std::string_view ch);

// A character's bytes (one to four) packed into a cell's `host` field, and
// back: Unpack writes them to `out` and returns how many there are.
std::uint32_t PackHostBytes(std::string_view ch);
std::size_t UnpackHostBytes(std::uint32_t packed, char out[4]);

// The text of `s` as UTF-8 for the log and the standard error: in a UTF-8
// locale the UTF-8 characters as they are and every other byte as its
// code-page character; elsewhere every byte as its code-page character.
void AppendHostOrCp437(std::string& out, std::string_view s, bool utf8);

}  // namespace wm
