// The keys (host files) every unit of a step has used, for the pipeline's
// question "did an earlier unit use this file?". Kept as bits, not as the
// keys: a fixed filter whose memory does not grow with the units, however
// many a board has. It never answers no for a key it was given; it may, more
// often as the keys grow into the millions, answer yes for one it was not,
// which only makes the pipeline wait as a sequential run would.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace wm {

class SeenKeys {
 public:
  void Add(std::string_view key);
  // False only for a key never added.
  bool MayHave(std::string_view key) const;

 private:
  std::vector<std::uint64_t> bits_;  // made at the first Add
};

}  // namespace wm
