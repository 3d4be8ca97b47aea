// The source system's packed dates and the target's seconds since 1970.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace wm {

struct DateTimeRec {
  std::uint16_t year, month, day, hour, minute, second;
};

using UnixDate = std::int32_t;

bool IsLeapYear(std::uint16_t year);
// Decodes the 6-byte PackedDateTime at `packed`; nothing is validated.
// Inline, so that the fields stay in registers on their way to ToUnixDate.
inline DateTimeRec UnpackDateTime(const Byte* b) {
  DateTimeRec d;
  d.year = std::uint16_t(1800 + b[0] * 128 + b[1] / 2);
  d.month = std::uint16_t((b[1] % 2) * 8 + b[2] / 32);
  d.day = std::uint16_t(b[2] % 32);
  d.hour = std::uint16_t(b[3] / 8);
  d.minute = std::uint16_t((b[3] % 8) * 8 + b[4] / 32);
  d.second = std::uint16_t((b[4] % 32) * 2 + b[5] / 128);
  return d;
}
// Standard Unix time of the date read as UTC, the low 32 bits of the exact
// value; 0 for a month outside 1 to 12 or a day of 0.
UnixDate ToUnixDate(const DateTimeRec& date);

}  // namespace wm
