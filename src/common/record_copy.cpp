#include "common/record_copy.h"

#include <cstring>
#include <vector>

#include "platform/exit.h"
#include "platform/file.h"

namespace wm {

namespace {

// Fills `record` as far as the file goes; returns the bytes that arrived.
std::size_t ReadUpTo(fs::File& file, std::uint8_t* record, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t n = file.ReadSome(record + got, size - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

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
    if (ReadUpTo(*in, record.data(), recordSize) == 0)
      RuntimeError(rte::kShortRead, "read", in->DosPath(), ReasonFor(rte::kShortRead));
    out.WriteRecord(record.data());
  }
  out.Close();
  in->Close();
}

}  // namespace wm
