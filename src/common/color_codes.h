// The source system's colour codes inside texts: byte 3 or "^" and the
// character after it.
#pragma once

#include <string>
#include <string_view>

namespace wm {

std::string StripColorCodes(std::string_view text);

}  // namespace wm
