// The walk through MBASES.DAT, one area after the other.
#include "convert/messages/message_base_pass.h"

#include <array>
#include <memory>
#include <optional>

#include "common/directories.h"
#include "convert/messages/area_messages.h"
#include "convert/messages/area_records.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace wm {

void ConvertMessageBases() {
  con::ClearWindow();
  // Out of memory here is runtime error 203, reported where the run ends.
  auto buffer = std::make_unique<TextBuffer>();
  con::WriteLine();

  std::optional<fs::File> areas = fs::File::TryOpen(TargetDataDir + "MBASES.DAT", tgt_area::kSize);
  if (!areas) {
    con::WriteLine(TargetDataDir + "MBASES.DAT NOT found. Please fix.");
    StopConversion();
  }
  std::array<Byte, tgt_area::kSize> area{};
  for (std::int64_t read = 0; read < areas->SizeRecords(); ++read) {
    areas->ReadRecord(area.data());
    ConvertAreaMessages(area.data(), *buffer);
  }
  areas->Close();
}

}  // namespace wm
