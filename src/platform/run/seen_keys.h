// The keys (host files) every unit of a step has used, for the pipeline's
// question "did an earlier unit use this file?". Kept as 64-bit hashes, not
// as the keys, in a table whose memory grows with the keys only up to a
// budget (1 MiB, some 65 000 keys); past it, as a fixed filter of bits
// whose memory no longer grows, however many units a board has. It never
// answers no for a key it was given. Within the budget it answers yes for
// another key only when their hashes agree; past it, more often as the keys
// grow into the millions, which only makes the pipeline wait as a
// sequential run would.
#pragma once

#include <cstddef>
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
  void Put(std::uint64_t hash);
  void SetBits(std::uint64_t hash);
  bool HasBits(std::uint64_t hash) const;

  std::vector<std::uint64_t> slots_;  // the table: open addressing, 0 an empty slot
  std::size_t count_ = 0;
  std::vector<std::uint64_t> bits_;  // the filter, once the table has outgrown the budget
};

}  // namespace wm
