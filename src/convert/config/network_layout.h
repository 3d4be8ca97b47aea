// NETWORK.DAT of both systems, and the fields carried from the source's into
// the target's.
#pragma once

#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "common/record_moves.h"

namespace wm {

inline constexpr std::size_t kSrcNetworkSize = 228;
inline constexpr std::size_t kTgtNetworkSize = 152;

using SrcNetworkRec = std::array<Byte, kSrcNetworkSize>;
using TgtNetworkRec = std::array<Byte, kTgtNetworkSize>;

// The source strings are read up to the target's capacity.
inline constexpr FieldMove kNetworkMoves[] = {
    Raw(0, 0, 8),  // 4 x u16
    Str(8, 8, 50),
    // 59: constant 0
    Raw(60, 60, 1),
    Raw(61, 61, 1),
    Raw(62, 62, 1),
    // 63, 64: constant 1; 65: constant 0; 66-68 not set; 69: constant 1
    Str(70, 105, 40),
    Str(111, 146, 40),
};

}  // namespace wm
