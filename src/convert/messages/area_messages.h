// One message area's .BRD and .MIX into its .HDR and .DAT.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/directories.h"
#include "convert/run.h"
#include "platform/run/unit_pipeline.h"
#include "convert/messages/file_base_table.h"
#include "convert/messages/reserved_files.h"

namespace wm {

// The buffers a thread reuses for every message it converts: a whole text
// (TextLen is a u16) and its converted lines.
// Left uninitialised, so that a thread's memory grows only as far as its
// longest text, not to the whole 64 KiB and more.
struct TextBuffer {
  TextBuffer();
  std::unique_ptr<Byte[]> text;
  std::unique_ptr<Byte[]> lines;
};

// What the pass knows across its areas: the files no area's .HDR or .DAT
// may be, and the areas converted so far by FileBase (in any case), so that
// a second area with the same files is told of.
struct AreaPassState {
  const Directories* dirs = nullptr;  // the run's
  FileSet others;
  // Whether the areas' sources are known by their host file too: only
  // where an area's .HDR or .DAT may be there before the pass (its
  // directory is not empty), since only a file that was there can be one
  // of them through a link; one the pass makes is a new file.
  bool sourcesByFile = true;
  // The first area of each FileBase, by its number in MBASES.DAT; its name
  // is read again from its record (readArea) when a second one is met.
  FileBaseTable areaByFileBase;
  std::int64_t area = -1;  // the number of the area being taken, from 0
  std::function<void(std::int64_t, Byte*)> readArea;
  // The names' colour table, read when the first area needs it.
  bool colorsRead = false;
  std::optional<std::array<Byte, 256>> colors;
};

// The files of the conversion other than the areas' targets: the fixed
// files, then (AddAreaSources) the .BRD and .MIX of every area, one
// MBASES.DAT record at a time.
AreaPassState StartAreaPass(const Run& run);
void AddAreaSources(AreaPassState& state, const Byte* areaRecord);

// Takes the next area into the pass: `readRecord` reads its MBASES.DAT
// record (a failure there ends the pass in its turn), the area is
// prepared, and its messages handed to the pipeline's workers.
void AddAreaToPass(UnitPipeline& pipe, const std::function<void(Byte*)>& readRecord,
                   AreaPassState& state);

// The FileBase of an MBASES.DAT record, and the four files of the area it
// names: its .BRD and .MIX in the old installation's messages directory,
// read, and its .HDR and .DAT in the new one's, created.
std::string FileBaseOfArea(const Byte* areaRecord);
struct AreaPaths {
  std::string brd, mix, hdr, dat;
};
AreaPaths PathsOfArea(const Directories& dirs, const std::string& fileBase);

// How the pass starts an area, before it creates anything: it creates the
// area's .HDR and .DAT, or skips the area because its FileBase is not a
// plain file name, or because one of those two would be another file of
// the conversion (`clash`, when given, then names it).
enum class AreaStart { kCreates, kNotPlain, kOverwrites };
AreaStart HowAreaStarts(const std::string& fileBase, const AreaPassState& state,
                        std::string* clash = nullptr);

// Converts the area of one MBASES.DAT record (its AreaName and FileBase),
// on this thread. Without a state, only the fixed files and the area's own
// sources are guarded; a state given reads its earlier areas (readArea).
void ConvertAreaMessages(const Run& run, const Byte* areaRecord, AreaPassState* state = nullptr);

}  // namespace wm
