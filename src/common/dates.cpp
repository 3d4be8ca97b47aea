#include "common/dates.h"

namespace wm {

bool IsLeapYear(std::uint16_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

namespace {

// Days from 1970-01-01 to the first day of the given month (proleptic
// Gregorian calendar), negative before 1970.
std::int64_t DaysFromEpoch(std::int64_t year, int month) {
  // The classic civil-from-days inverse, with March as the first month.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  int mp = (month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

UnixDate ToUnixDate(const DateTimeRec& date) {
  if (date.month < 1 || date.month > 12 || date.day == 0) return 0;
  std::int64_t seconds = DaysFromEpoch(date.year, date.month) * 86400 +
                         std::int64_t(date.day - 1) * 86400 + std::int64_t(date.hour) * 3600 +
                         std::int64_t(date.minute) * 60 + std::int64_t(date.second);
  return UnixDate(std::uint32_t(std::uint64_t(seconds)));
}

}  // namespace wm
