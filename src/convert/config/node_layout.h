// MODEM.DAT (the source's modem settings) and NODE1.DAT (the target's node
// record), and the fields carried from the first into the second.
#pragma once

#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "common/record_moves.h"

namespace wm {

inline constexpr std::size_t kSrcModemSize = 229;
inline constexpr std::size_t kTgtNodeSize = 275;

using SrcModemRec = std::array<Byte, kSrcModemSize>;
using TgtNodeRec = std::array<Byte, kTgtNodeSize>;

// Fields of NODE1.DAT taken from MODEM.DAT. The string at modem 3 is read up
// to its first 50 characters.
inline constexpr FieldMove kNodeMoves[] = {
    Raw(0, 0, 2),
    Raw(2, 2, 1),
    Str(3, 3, 50),
    Str(54, 84, 40),
    Str(95, 125, 40),
    Str(136, 166, 40),
    Raw(177, 207, 2),
    Raw(179, 209, 2),
    // 181: flag set, members 0-2 of modem 211 (kNodeFlags)
    Raw(182, 212, 1),
    Raw(183, 213, 8),  // block 1: first 8 of its 15 bytes
    Raw(198, 221, 8),  // block 2: first 8 of its 15 bytes
    // 213, 234: constant 0
};

inline constexpr std::size_t kNodeFlags = 181;
inline constexpr std::size_t kModemFlags = 211;
inline constexpr Byte kNodeFlagMembers = 0x07;  // members 0, 1 and 2

}  // namespace wm
