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
DateTimeRec UnpackDateTime(const Byte* packed);
// Standard Unix time of the date read as UTC, the low 32 bits of the exact
// value; 0 for a month outside 1 to 12 or a day of 0.
UnixDate ToUnixDate(const DateTimeRec& date);

}  // namespace wm
