// The walk through MBASES.DAT, one area after the other.
#include "convert/messages/message_base_pass.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "convert/messages/area_definitions.h"
#include "convert/messages/area_messages.h"
#include "convert/messages/area_records.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

void ConvertMessageBases(const Run& run) {
  con::ClearWindow();
  con::WriteLine();

  const std::string areasPath = AreaDefinitionFiles(run.dirs).target;
  std::optional<fs::File> areas = fs::File::TryOpen(areasPath, tgt_area::kSize);
  if (!areas) {
    const std::string rest = " NOT found. Please fix.";
    con::WriteData(areasPath);
    con::WriteLine(rest);
    StopConversion(areasPath + rest, areasPath, "convert BOARDS.DAT into it first");
  }
  // Every area's sources are known before the first area's targets are
  // created: one read through the records for them, one to convert.
  const std::int64_t count = areas->SizeRecords();
  std::array<Byte, tgt_area::kSize> area{};
  AreaPassState state = StartAreaPass(run);
  for (std::int64_t k = 0; k < count; ++k) {
    areas->ReadRecord(area.data());
    AddAreaSources(state, area.data());
  }
  areas->SeekRecord(0);
  // An earlier area's record read again, for its name when a later area
  // shares its FileBase; the walk goes on from where it was.
  state.readArea = [&](std::int64_t k, Byte* into) {
    const std::int64_t at = areas->PositionBytes();
    areas->SeekRecord(k);
    areas->ReadRecord(into);
    areas->SeekByte(at);
  };
  {
    UnitPipeline pipe(UnitPipeline::Rehearsal::kUnitEnds, run.workers.get(), run.options.keepGoing);
    for (std::int64_t k = 0; k < count; ++k)
      AddAreaToPass(pipe, [&](Byte* into) { areas->ReadRecord(into); }, state);
    pipe.ShowAll();
  }
  areas->Close();
}

}  // namespace wm
