// The walk through MBASES.DAT, one area after the other.
#include "convert/messages/message_base_pass.h"

#include <memory>
#include <optional>
#include <vector>

#include "common/directories.h"
#include "convert/messages/area_messages.h"
#include "convert/messages/area_records.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/notices.h"

namespace wm {

namespace {

// In a rehearsal, a failure that would end the run ends only its area: the
// rehearsal goes on to report what the other areas would meet.
void RehearseArea(const Byte* area, TextBuffer& buffer, AreaPassState& state) {
  try {
    ConvertAreaMessages(area, buffer, &state);
  } catch (const ProgramExit& e) {
    if (e.code == kExitInterrupted) throw;
    note::Add(note::Tally::kAreasSkipped);
    if (con::WhereX() != 1) con::WriteLine();
    con::WriteLine();
  }
}

}  // namespace

void ConvertMessageBases() {
  con::ClearWindow();
  // Out of memory here is runtime error 203, reported where the run ends.
  auto buffer = std::make_unique<TextBuffer>();
  con::WriteLine();

  const std::string areasPath = TargetDataDir + "MBASES.DAT";
  std::optional<fs::File> areas = fs::File::TryOpen(areasPath, tgt_area::kSize);
  if (!areas) {
    const std::string rest = " NOT found. Please fix.";
    con::WriteData(areasPath);
    con::WriteLine(rest);
    StopConversion(areasPath + rest, areasPath, "convert BOARDS.DAT into it first");
  }
  // All records first: every area's sources must be known before the first
  // area's targets are created.
  const std::int64_t count = areas->SizeRecords();
  std::vector<Byte> records(std::size_t(count) * tgt_area::kSize);
  for (std::int64_t k = 0; k < count; ++k)
    areas->ReadRecord(records.data() + std::size_t(k) * tgt_area::kSize);
  areas->Close();

  AreaPassState state = StartAreaPass(records);
  for (std::int64_t k = 0; k < count; ++k) {
    const Byte* area = records.data() + std::size_t(k) * tgt_area::kSize;
    if (fs::Rehearsing())
      RehearseArea(area, *buffer, state);
    else
      ConvertAreaMessages(area, *buffer, &state);
  }
}

}  // namespace wm
