/*
 * Turns byte counts into text by integer division alone, so fractions are dropped, never rounded
 * up; a negative count is treated as 0.
 */
#include "common/byte_sizes.h"

namespace wm {

namespace {

std::string Bytes(std::uint64_t n, const std::string& digits) { return digits + (n == 1 ? " byte" : " bytes"); }

}  // namespace

std::string ReadableSize(std::int64_t bytes) {
  const std::uint64_t n = bytes < 0 ? 0 : std::uint64_t(bytes);
  if (n < 1000) return Bytes(n, std::to_string(n));
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  std::uint64_t unit = 1;
  for (const char* name : kUnits) {
    unit *= 1000;
    // Dividing by a tenth of the unit avoids n * 10, which could overflow: 5 046 000 gives 50 at
    // MB, hence "5.0 MB".
    const std::uint64_t tenths = n / (unit / 10);
    if (tenths < 100)
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + name;
    if (n / unit < 1000) return std::to_string(n / unit) + " " + name;
  }
  return {};  // not reached: a signed 64-bit count is below 10 EB
}

std::string ExactBytes(std::int64_t bytes) {
  const std::uint64_t n = bytes < 0 ? 0 : std::uint64_t(bytes);
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A space goes in where the digits left are a multiple of three: 1234567 is split before
    // indexes 1 and 4.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ' ';
    grouped += digits[k];
  }
  return Bytes(n, grouped);
}

std::string SizeWithBytes(std::int64_t bytes) {
  if (bytes < 1000) return ReadableSize(bytes);
  return ReadableSize(bytes) + " (" + ExactBytes(bytes) + ")";
}

}  // namespace wm
