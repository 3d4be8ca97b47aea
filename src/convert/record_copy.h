// A record file carried over unchanged, record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wm {

struct CopyResult {
  enum What : std::uint8_t { kCopied, kSourceMissing, kSameFile } what;
  std::int64_t records;  // records written to the target
};

// Copies the record file `source` into a new `target` (an existing one is
// truncated). A missing or unopenable source is passed over and nothing is
// created (the caller says so); every later failure is a runtime error. A
// trailing partial record becomes one more record whose tail is zero. When
// both paths name one file it is left untouched. `each`, when given, sees
// every record as it is copied, with its number from 1.
using EachRecord = std::function<void(const std::uint8_t* record, std::int64_t number)>;
CopyResult CopyRecordFile(const std::string& source, const std::string& target,
                          std::size_t recordSize, const EachRecord& each = {});

// The copy as a step of the conversion: its records are counted for the
// summary, and a missing source raises a notice with `missingText` (the
// screen stays silent about it, as it always was).
void CopyRecordStep(const std::string& source, const std::string& target, std::size_t recordSize,
                    std::string missingText, const EachRecord& each = {});

}  // namespace wm
