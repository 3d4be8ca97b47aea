/*
 * Streams fixed-size records from one file to another through a single reused buffer.
 * CopyRecordFile returns its outcome, which CopyRecordStep turns into a notice and a tally. The
 * source is opened before the target is created, so a missing source leaves an existing target
 * alone.
 */
#include "convert/record_copy.h"

#include <cstring>
#include <vector>

#include "convert/tallies.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

CopyResult CopyRecordFile(const std::string& source, const std::string& target,
                          std::size_t recordSize, const EachRecord& each) {
  std::optional<fs::File> in = fs::File::TryOpen(source, recordSize);
  if (!in) return {CopyResult::kSourceMissing, 0};
  // Truncating the target would destroy the source before it is read.
  if (fs::SameFile(source, target)) return {CopyResult::kSameFile, 0};

  fs::File out = fs::File::Create(target, recordSize);
  std::vector<std::uint8_t> record(recordSize);
  std::int64_t records = 0;
  while (!in->AtEnd()) {
    // Clears the previous record: with 118-byte records, a 300-byte source ends in 64 bytes and
    // the third record's last 54 stay zero.
    std::memset(record.data(), 0, recordSize);
    // Nothing before the end of the file: the read failed.
    if (in->ReadSome(record.data(), recordSize) == 0) in->ShortRead();
    out.WriteRecord(record.data());
    ++records;
    if (each) each(record.data(), records);
  }
  out.Close();
  in->Close();
  return {CopyResult::kCopied, records};
}

void CopyRecordStep(const std::string& source, const std::string& target, std::size_t recordSize,
                    std::string missingText, const EachRecord& each) {
  const CopyResult r = CopyRecordFile(source, target, recordSize, each);
  if (r.what == CopyResult::kSourceMissing)
    note::Raise(note::Kind::kMissing, std::move(missingText), source);
  // Adds 0 when nothing was copied.
  note::Add(tally::kRecords, r.records);
}

}  // namespace wm
