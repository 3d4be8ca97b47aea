// Sizes as a person reads them: decimal units (1 kB is 1000 bytes), and the
// exact count in groups of three where the bytes themselves matter.
#pragma once

#include <cstdint>
#include <string>

namespace wm {

// "512 bytes", "1 byte", "5.0 MB", "183 MB", "82 GB": below 10 of a unit
// one decimal, from 10 on whole units; rounded down, so that a size never
// reads larger than it is. `bytes` is not negative.
std::string ReadableSize(std::int64_t bytes);

// "183 561 864 bytes", "1 byte".
std::string ExactBytes(std::int64_t bytes);

// "183 MB (183 561 864 bytes)"; below 1000 bytes the count alone, which is
// exact already.
std::string SizeWithBytes(std::int64_t bytes);

}  // namespace wm
