// The PC's character set turned into UTF-8 for terminals and transcripts.
#pragma once

#include <string>

namespace wm {

extern const char* const kCp437Utf8[256];
void AppendCp437(std::string& out, unsigned char byte);

}  // namespace wm
