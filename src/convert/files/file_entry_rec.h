// SrcFileEntryRec and TgtFileEntryRec: one entry of a .DIR listing, 146
// bytes on both sides. The target takes every source field at its own
// offset except byte 78, which is 0; bytes 136-145 are not carried.
#pragma once

#include <cstddef>

#include "common/record_moves.h"

namespace wm::file_entry {

inline constexpr std::size_t kSize = 146;

inline constexpr FieldMove kMoves[] = {
    Str(0, 0, 12),     // Str[12]
    Str(13, 13, 60),   // Str[60]
    Raw(74, 74, 2),    // u16
    Raw(76, 76, 2),    // u16
                       // 78: u8, 0
    Raw(79, 79, 2),    // u16
    Raw(81, 81, 2),    // u16
    Str(83, 83, 36),   // Str[36]
    Str(120, 120, 8),  // Str[8]
    Raw(129, 129, 2),  // u16
    Raw(131, 131, 4),  // u32
    Raw(135, 135, 1),  // flag set, members 0-7
                       // 136-145: not set
};

// Builds the target entry in `target` from `source`. Every byte the table
// does not set (78, 136-145, the bytes after each string) is zero.
void ConvertEntry(Byte* target, const Byte* source);

}  // namespace wm::file_entry
