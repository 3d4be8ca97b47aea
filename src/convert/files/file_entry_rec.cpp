#include "convert/files/file_entry_rec.h"

#include <cstring>

namespace wm::file_entry {

void ConvertEntry(Byte* target, const Byte* source) {
  std::memset(target, 0, kSize);
  ApplyMoves(kMoves, target, source);
}

}  // namespace wm::file_entry
