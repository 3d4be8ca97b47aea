// USER.LST (the source's user records) and USERS.DAT (the target's), and the
// fields carried from the first into the second.
#pragma once

#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "common/record_moves.h"

namespace wm {

inline constexpr std::size_t kSrcUserSize = 2089;
inline constexpr std::size_t kTgtUserSize = 2211;

using SrcUserRec = std::array<Byte, kSrcUserSize>;
using TgtUserRec = std::array<Byte, kTgtUserSize>;

// Source fields read apart from the moves.
inline constexpr std::size_t kSrcMacroRecord = 393;  // i32 index into MACRO.LST
inline constexpr std::size_t kSrcUserDate = 584;     // PackedDateTime of the date table
// The message converter takes the text attribute of colour code c from byte
// kSrcColorAttributes + c of the first record.
inline constexpr std::size_t kSrcColorAttributes = 381;

// Fields of USERS.DAT taken from USER.LST, in target order.
inline constexpr FieldMove kUserMoves[] = {
    Str(0, 0, 36),
    Str(37, 37, 36),
    Str(74, 170, 20),
    Str(95, 147, 12),
    Str(108, 160, 8),
    Str(117, 191, 8),
    Str(126, 200, 8),
    Str(135, 74, 30),
    Str(166, 105, 30),
    Str(197, 136, 10),
    StrCut(208, 209, 35, 30),
    StrCut(244, 240, 35, 40),
    StrCut(280, 281, 35, 40),
    StrCut(316, 322, 35, 39),
    Str(352, 397, 8),
    Str(361, 362, 8),
    Raw(370, 410, 3),   // flag set, members 0-23
    Raw(373, 406, 2),   // flag set, members 0-15; member 7 added afterwards
    Raw(375, 413, 4),   // flag set, members 64-95
    Raw(379, 2065, 20), // entries 1-20 of 25; 21-25 are 0
    Raw(404, 169, 1),
    Raw(405, 2055, 4),
    Raw(409, 2012, 4),
    Raw(413, 2016, 4),
    Raw(417, 2061, 2),
    Raw(419, 424, 2),
    Raw(421, 2020, 2),
    Raw(423, 2008, 2),
    Raw(425, 2010, 2),
    Raw(427, 2059, 2),
    Raw(429, 418, 2),
    Raw(431, 420, 2),
    // 433: u16 0
    Raw(435, 2085, 2),
    Raw(437, 2087, 2),
    // 439, 441: u16 0; 443: u8 1
    Raw(444, 391, 1),
    Raw(445, 392, 1),
    Raw(446, 2063, 1),
    Raw(447, 2064, 1),
    Raw(448, 2022, 1),
    Raw(449, 417, 1),
    Raw(450, 2007, 1),
    Raw(451, 408, 1),
    Raw(452, 409, 1),
    // 453-1452: date table; 1453, 1485: flag sets with members 1-250
    Raw(1517, 371, 20),  // colour block
    // 1542-2185: macro texts; 2188-2210: 0
};

inline constexpr std::size_t kTgtFlagsWithMember7 = 373;
inline constexpr std::size_t kTgtDateTable = 453;
inline constexpr int kTgtDateEntries = 250;
inline constexpr std::size_t kTgtMemberSets[] = {1453, 1485};  // members 0-255, 32 bytes
inline constexpr std::size_t kTgtMacroTexts = 1542;            // 4 x Str[160], 161 apart
inline constexpr std::size_t kTgtMacroCapacity = 160;

}  // namespace wm
