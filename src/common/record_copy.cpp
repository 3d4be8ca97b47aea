#include "common/record_copy.h"

#include <cstring>
#include <vector>

#include "platform/file.h"

namespace wm {

void CopyRecordFile(const std::string& source, const std::string& target,
                    std::size_t recordSize) {
  std::optional<fs::File> in = fs::File::TryOpen(source, recordSize);
  if (!in) return;
  // Truncating the target would destroy the source before it is read.
  if (fs::SameFile(source, target)) return;

  fs::File out = fs::File::Create(target, recordSize);
  std::vector<std::uint8_t> record(recordSize);
  while (!in->AtEnd()) {
    std::memset(record.data(), 0, recordSize);
    // Nothing before the end of the file: the read failed.
    if (in->ReadSome(record.data(), recordSize) == 0) in->ShortRead();
    out.WriteRecord(record.data());
  }
  out.Close();
  in->Close();
}

}  // namespace wm
