#include "convert/config/call_history.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/tallies.h"
#include "platform/console/colors.h"
#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

constexpr std::size_t kHistoryRecSize = 45;
// ZLOG.DAT is read backwards a block of records at a time.
constexpr std::int64_t kBlockRecords = 2048;

// The record number, right-aligned in 4 columns, wider when it needs to be.
std::string CountdownField(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

// Reads records [first, first + count) of the log into `block`.
void ReadBlock(fs::File& log, std::int64_t first, std::int64_t count, std::vector<std::uint8_t>& block) {
  const std::size_t bytes = std::size_t(count) * kHistoryRecSize;
  log.SeekRecord(first);
  if (log.ReadSome(block.data(), bytes) != bytes) log.ShortRead();
}

}  // namespace

FilePair CallHistoryFiles(const Directories& dirs) {
  return {dirs.sourceData + "zlog.dat", dirs.targetData + "history.dat"};
}

void ConvertCallHistory(const Directories& dirs) {
  const FilePair files = CallHistoryFiles(dirs);
  std::optional<fs::File> log = fs::File::TryOpen(files.source, kHistoryRecSize);
  if (!log) {
    con::WriteLine("ZLOG.DAT file NOT found.");
    note::Raise(note::Kind::kMissing, "ZLOG.DAT file NOT found: no call history converted.",
                files.source);
    return;
  }
  fs::File history = fs::File::Create(files.target, kHistoryRecSize);

  con::SetColor(color::kLightBlue);
  con::Write("Converting History record number: ");
  con::SetColor(color::kLightGreen);

  const std::int64_t n = log->SizeRecords();
  std::vector<std::uint8_t> block(std::size_t(n < kBlockRecords ? n : kBlockRecords) * kHistoryRecSize);
  std::int64_t blockFirst = n;
  std::size_t lastWidth = 0;  // of the field written and stepped back over in place; 0: none
  for (std::int64_t i = n - 1; i >= 0; --i) {
    if (i < blockFirst) {
      blockFirst = i + 1 >= kBlockRecords ? i + 1 - kBlockRecords : 0;
      ReadBlock(*log, blockFirst, i + 1 - blockFirst, block);
    }
    // Clearing first and stepping back over exactly the number's width keeps
    // wide numbers in place and leaves no digits behind. A number as wide as
    // the last one, where the cursor came back to, covers every digit of it,
    // and the row after it is clear already: only then is the clear left out
    // (the cells are the same either way; clearing a row for every record
    // was most of the step's time).
    const std::string field = CountdownField(i);
    const int x = con::WhereX(), y = con::WhereY();
    if (field.size() != lastWidth) con::ClearToEndOfRow();
    con::Write(field);
    history.WriteRecord(block.data() + std::size_t(i - blockFirst) * kHistoryRecSize);
    con::Write(std::string(field.size(), '\b'));
    // A field that wrapped onto the next row is not back in place.
    lastWidth = con::WhereX() == x && con::WhereY() == y ? field.size() : 0;
    con::Tick();
  }
  log->Close();
  history.Close();
  note::Add(tally::kRecords, n);
}

}  // namespace wm
