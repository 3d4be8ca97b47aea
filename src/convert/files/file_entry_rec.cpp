#include "convert/files/file_entry_rec.h"

#include <cstring>

namespace wm::file_entry {

// Every entry starts all zero, so the bytes the moves leave alone (78,
// 136-145, those after each string) are zero.
void ConvertEntry(Byte* target, const Byte* source) {
  std::memset(target, 0, kSize);
  ApplyMoves(kMoves, target, source);
}

}  // namespace wm::file_entry
