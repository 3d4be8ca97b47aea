#include "common/color_codes.h"

namespace wm {

std::string StripColorCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x03' || c == '^')
      ++i;  // the code and the character after it
    else
      out += c;
  }
  return out;
}

}  // namespace wm
