#include "convert/users/user_index.h"

#include <array>
#include <cstdint>
#include <optional>

#include "common/directories.h"
#include "platform/exit.h"
#include "platform/file.h"

namespace wm {

namespace {
constexpr std::size_t kNameIndexRecSize = 39;
}

void ConvertUserIndex() {
  // Only a missing index is passed over in silence; once it is open, every
  // failure is an error, so a short USERS.IDX never goes unnoticed.
  std::optional<fs::File> names = fs::File::TryOpen(SourceDataDir + "NAMES.LST", kNameIndexRecSize);
  if (!names) return;
  fs::File index = fs::File::Create(TargetDataDir + "USERS.IDX", kNameIndexRecSize);
  std::array<std::uint8_t, kNameIndexRecSize> record;
  while (!names->AtEnd()) {
    // A trailing part-record is copied as one more record with a zero tail.
    record.fill(0);
    if (names->ReadSome(record.data(), record.size()) == 0)
      RuntimeError(rte::kShortRead, "read", names->DosPath(), ReasonFor(rte::kShortRead));
    index.WriteRecord(record.data());
  }
  index.Close();
  names->Close();
}

}  // namespace wm
