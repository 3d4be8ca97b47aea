// STATUS.DAT (the source's main configuration) and CORVANTA.DAT (the
// target's), and the fields carried from the first into the second.
#pragma once

#include <array>
#include <cstddef>

#include "common/bytes.h"
#include "common/record_moves.h"

namespace wm {

inline constexpr std::size_t kSrcConfigSize = 5666;
inline constexpr std::size_t kTgtConfigSize = 6387;

using SrcConfigRec = std::array<Byte, kSrcConfigSize>;
using TgtConfigRec = std::array<Byte, kTgtConfigSize>;

// The installations' directories, counted strings read by the locator.
inline constexpr std::size_t kSrcDataDir = 0;
inline constexpr std::size_t kSrcMsgDir = 320;
inline constexpr std::size_t kTgtDataDir = 0;
inline constexpr std::size_t kTgtMsgDir = 164;

// Fields of CORVANTA.DAT taken from STATUS.DAT, in record order. Every source
// string holds at least as many characters as its target, so each string is
// read up to the target's capacity. Bytes not named here keep what the
// installer wrote (0-368, 524-543, 889-909, 2279, 5917-5918, 5953-6386).
inline constexpr FieldMove kConfigMoves[] = {
    Str(369, 560, 40),
    Str(410, 641, 12),
    Str(423, 654, 30),
    Raw(454, 687, 8),   // 4 x u16: 687, 689, 691, 693
    Raw(462, 760, 8),   // 4 x u16: 760, 762, 764, 766
    // 470, 474: u32 constants
    Raw(478, 695, 1),
    Raw(479, 768, 1),
    Raw(480, 769, 1),
    Str(481, 697, 20),
    Str(502, 718, 20),
    // 523: constant 0
    Str(544, 739, 20),
    Str(565, 772, 8),
    // Twenty Str[20] from 574, 21 bytes apart: 0-14 here, 15 not set,
    // 16 and 17 below, 18 and 19 constants.
    Str(574, 805, 20),
    Str(595, 826, 20),
    Str(616, 847, 20),
    Str(637, 868, 20),
    Str(658, 889, 20),
    Str(679, 910, 20),
    Str(700, 931, 20),
    Str(721, 952, 20),
    Str(742, 973, 20),
    Str(763, 994, 20),
    Str(784, 1015, 20),
    Str(805, 1036, 20),
    Str(826, 1057, 20),
    Str(847, 1078, 20),
    Str(868, 1099, 20),
    Str(910, 1141, 20),
    Str(931, 1162, 20),
    // 952, 973: constants "s50", "s200"
    Raw(994, 1283, 1),
    // 995: constant 5
    Raw(996, 1285, 1),
    Raw(997, 1286, 1),
    // 998-1001: constants 25, 50, 200, 200
    Raw(1002, 1291, 1),
    Raw(1003, 1293, 1),
    Raw(1004, 1294, 1),
    Raw(1005, 1295, 2),
    Raw(1007, 1297, 2),
    Raw(1009, 1299, 1),
    Raw(1010, 770, 1),
    Raw(1011, 1300, 1),
    Raw(1012, 1323, 3),
    Raw(1015, 1327, 6),
    Raw(1021, 1334, 6),
    Raw(1027, 1340, 2),
    Raw(1029, 1344, 2),
    Raw(1031, 1346, 2),
    Raw(1033, 1349, 3),
    // 1036: u16 constant 0
    // 1038-2133: the eight entries (kConfigEntryMoves)
    Str(2134, 2464, 40),
    Str(2175, 2545, 40),
    Str(2216, 2626, 40),
    Raw(2257, 2707, 5),
    Raw(2262, 2712, 1),  // sysop file directory, adjusted afterwards
    Raw(2263, 2713, 1),
    Raw(2264, 2725, 2),
    Raw(2266, 2727, 2),
    Raw(2268, 2761, 1),
    Raw(2269, 2762, 1),
    Raw(2270, 2763, 4),  // flag set, members 64-95
    Raw(2274, 2767, 3),  // flag set, members 0-23
    Raw(2277, 2770, 2),
    Raw(2280, 2772, 1),
    Raw(2281, 2773, 1),
    Raw(2282, 2774, 4),  // flag set, members 64-95
    Raw(2286, 2778, 3),  // flag set, members 0-23
    Str(2289, 2781, 8),
    Str(2298, 2816, 8),
    Raw(2307, 2840, 512),
    Raw(2819, 3352, 512),
    Raw(3331, 3864, 512),
    Raw(3843, 4376, 512),
    Raw(4355, 4888, 512),
    // 4867-5890: the two generated tables
    Str(5891, 5400, 8),
    Raw(5900, 5409, 1),
    Raw(5901, 5410, 1),
    Raw(5902, 5411, 4),
    Raw(5906, 5415, 2),
    Str(5908, 5417, 8),
    Raw(5919, 5428, 8),   // 4 x u16
    Raw(5927, 5436, 10),  // 5 x u16
    // 5937: u16 constant 0
    Raw(5939, 5448, 6),   // 3 x u16
    Raw(5945, 5454, 4),
    Raw(5949, 5458, 4),
};

// The eight 137-byte entries, k = 1 to 8: target 901 + 137k from source
// 1231 + 137k, each field from the same offset of its entry.
inline constexpr int kConfigEntries = 8;
inline constexpr std::size_t kConfigEntrySize = 137;
inline constexpr std::size_t TgtConfigEntry(int k) { return 901 + kConfigEntrySize * k; }
inline constexpr std::size_t SrcConfigEntry(int k) { return 1231 + kConfigEntrySize * k; }

inline constexpr FieldMove kConfigEntryMoves[] = {
    Raw(0, 0, 1),
    Str(1, 1, 3),
    Str(5, 5, 25),
    Str(31, 31, 25),
    Str(57, 57, 25),
    Str(83, 83, 25),
    Str(109, 109, 25),
    Raw(135, 135, 2),
};

// The two generated tables of 256 u16 entries.
inline constexpr std::size_t kIdentityTable = 4867;  // entry k holds k
inline constexpr std::size_t kTenfoldTable = 5379;   // entry k holds 10 k

inline constexpr std::size_t kSysopFileDir = 2262;

}  // namespace wm
