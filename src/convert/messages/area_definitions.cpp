// Every BOARDS.DAT record becomes the MBASES.DAT record of the same number.
#include "convert/messages/area_definitions.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "common/directories.h"
#include "common/record_moves.h"
#include "convert/messages/area_records.h"
#include "convert/tallies.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

namespace s = src_board;
namespace t = tgt_area;

// Note the crossing: source 91 goes to 178, source 112 and 133 to 91 and 112.
constexpr FieldMove kAreaMoves[] = {
    Str(t::kAreaName, s::kAreaName, 40),
    Str(t::kFileBase, s::kFileBase, 8),
    Str(t::kStr50, s::kStr50, 40),
    Str(t::kStr91, s::kStr112, 20),
    Str(t::kStr112, s::kStr133, 20),
    Raw(t::kWord175, s::kWord154, 2),
    Raw(t::kByte177, s::kByte156, 1),
    Str(t::kStr178, s::kStr91, 20),
    StrCut(t::kStr203, s::kStr160, 50, s::kStr160Cap),
    Raw(t::kByte255, s::kByte212, 1),
    Raw(t::kByte256, s::kByte213, 1),
    Raw(t::kByte257, s::kByte214, 1),
    Raw(t::kWord258, s::kWord215, 2),
    Raw(t::kWord260, s::kWord217, 2),
    Raw(t::kWord262, s::kWord219, 2),
    Raw(t::kWord264, s::kWord221, 2),
};

// Source flag member -> target flag member.
struct FlagMove {
  // Both members are bit numbers counted from 0 at the lowest bit, not masks; the converter shifts
  // 1 by them.
  int from;
  int to;
};
// Source bits 0 and 1 change places. Bits 3, 6 and 7 have no entry, so they are dropped.
constexpr FlagMove kFlagMoves[] = {{1, 0}, {0, 1}, {2, 4}, {4, 11}, {5, 12}};
// These two bits are set whatever the source holds, and no move above targets them.
constexpr std::uint16_t kAlwaysSetFlags = (1u << 5) | (1u << 6);

}  // namespace

// Starts from the fixed bits and ORs in one target bit for each source bit that is set. Source
// 0x13 (bits 0, 1 and 4) gives bits 1, 0 and 11 beside 0x60, so 0x0863.
std::uint16_t ConvertAreaFlags(Byte sourceFlags) {
  std::uint16_t flags = kAlwaysSetFlags;
  for (const FlagMove& m : kFlagMoves)
    if (sourceFlags & (1u << m.from)) flags |= std::uint16_t(1u << m.to);
  return flags;
}

std::uint16_t ConvertAreaKind(Byte sourceKind) {
  switch (sourceKind) {
    case 2: return 1;
    case 3: return 2;
    // Kinds 0 and 1 and anything above 3 all become 0, so an unknown value is not reported.
    default: return 0;
  }
}

int BuildMsgAreaRecord(Byte* target, const Byte* source) {
  // Must come before the moves: the caller reuses one buffer for every record, and a field that
  // nothing below fills would otherwise keep the previous area's bytes.
  std::memset(target, 0, t::kSize);
  // Only texts cut by these moves are counted, not the fixed texts put in below.
  const int cuts = ApplyMoves(kAreaMoves, target, source);
  PutStr(target, t::kStr133, 20, "s200");
  PutStr(target, t::kStr154, 20, "s255");
  PutU16(target, t::kAreaFlags, ConvertAreaFlags(source[s::kAreaFlags]));
  PutU16(target, t::kAreaKind, ConvertAreaKind(source[s::kAreaKind]));
  PutU8(target, t::kByte254, 1);
  return cuts;
}

FilePair AreaDefinitionFiles(const Directories& dirs) {
  return {dirs.sourceData + "BOARDS.DAT", dirs.targetData + "MBASES.DAT"};
}

void ConvertAreaDefinitions(const Directories& dirs) {
  const FilePair files = AreaDefinitionFiles(dirs);
  std::optional<fs::File> boards = fs::File::TryOpen(files.source, s::kSize);
  if (!boards) {
    con::WriteLine("Error accessing BOARDS.DAT");
    // Nothing may run on past this call with no file open, as boards is dereferenced below.
    StopConversion("Error accessing BOARDS.DAT", files.source,
                   "restore BOARDS.DAT from a backup");
  }
  // Created only after the source has opened, so a missing BOARDS.DAT ends the run before the
  // target is touched.
  fs::File areas = fs::File::Create(files.target, t::kSize);
  std::array<Byte, s::kSize> source{};
  std::array<Byte, t::kSize> target{};
  const std::int64_t count = boards->SizeRecords();
  // Both files advance one record per pass with no seek, which keeps record numbers equal; a
  // record must never be skipped here.
  for (std::int64_t k = 0; k < count; ++k) {
    boards->ReadRecord(source.data());
    if (int cuts = BuildMsgAreaRecord(target.data(), source.data()))
      note::Cut("BOARDS.DAT record " + std::to_string(k + 1) + ": " + std::to_string(cuts) +
                    (cuts == 1 ? " text" : " texts") + " cut to fit the target's fields.",
                files.source);
    areas.WriteRecord(target.data());
  }
  // Added once after the loop, so a failure thrown midway leaves these records out of the tally.
  note::Add(tally::kRecords, count);
  boards->Close();
  areas.Close();
}

}  // namespace wm
