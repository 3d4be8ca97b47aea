// One message area's .BRD and .MIX into its .HDR and .DAT.
#pragma once

#include <vector>

#include "common/bytes.h"

namespace wm {

// The buffers one pass reuses for every message: a whole text (TextLen is
// a u16) and its converted lines.
struct TextBuffer {
  TextBuffer();
  std::vector<Byte> text;
  std::vector<Byte> lines;
};

// Converts the area of one MBASES.DAT record (its AreaName and FileBase).
void ConvertAreaMessages(const Byte* areaRecord, TextBuffer& buffer);

}  // namespace wm
