// The FileBases the message pass has taken, each with the number of the
// first area that used it, in 9 to 19 bytes an area: a board of very many
// areas keeps little for them. The table holds a hash of each FileBase,
// not the FileBase: an area whose hash is met asks the caller whether the
// earlier area's FileBase (read again from its record) is the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace wm {

class FileBaseTable {
 public:
  // The first area taken whose FileBase is `fileBase` in any case: its
  // number, once `same(thatArea)` has said so. -1 when there is none, and
  // `area` is then remembered as the first with `fileBase`.
  std::int64_t FirstOrAdd(std::string_view fileBase, std::uint32_t area,
                          const std::function<bool(std::uint32_t)>& same);

  std::size_t Size() const { return count_; }
  // The bytes the table holds.
  std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint32_t tag = 0;   // the hash's upper half
    std::uint32_t area = 0;  // the area's number + 1; 0 is a free slot
  };
  void Grow();

  std::vector<Slot> slots_;  // a power of two of them, at most 7/8 taken: a probe
                             // is a compare of a word, and the bytes matter more
  std::size_t count_ = 0;
};

}  // namespace wm
