// The PC's character set turned into UTF-8 for terminals and transcripts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wm {

extern const char* const kCp437Utf8[256];
// The byte length of each of those, so that no caller counts it per character.
extern const std::array<std::uint8_t, 256> kCp437Utf8Length;
inline std::string_view Cp437Glyph(unsigned char byte) { return {kCp437Utf8[byte], kCp437Utf8Length[byte]}; }
void AppendCp437(std::string& out, unsigned char byte);

}  // namespace wm
