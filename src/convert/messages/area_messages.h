// One message area's .BRD and .MIX into its .HDR and .DAT.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "convert/messages/reserved_files.h"

namespace wm {

// The buffers one pass reuses for every message: a whole text (TextLen is
// a u16) and its converted lines.
struct TextBuffer {
  TextBuffer();
  std::vector<Byte> text;
  std::vector<Byte> lines;
};

// What the pass knows across its areas: the files no area's .HDR or .DAT
// may be, and the areas converted so far by FileBase (upper case), so that
// a second area with the same files is told of.
struct AreaPassState {
  FileSet others;
  std::map<std::string, std::string> areaByFileBase;
};

// The files of the conversion other than the areas' targets: the fixed
// files, then (AddAreaSources) the .BRD and .MIX of every area, one
// MBASES.DAT record at a time.
AreaPassState StartAreaPass();
void AddAreaSources(AreaPassState& state, const Byte* areaRecord);

// Converts the area of one MBASES.DAT record (its AreaName and FileBase).
// Without a state, only the fixed files and the area's own sources are
// guarded.
void ConvertAreaMessages(const Byte* areaRecord, TextBuffer& buffer,
                         AreaPassState* state = nullptr);

}  // namespace wm
