// BOARDS.DAT (the source's message areas) and MBASES.DAT (the target's).
#pragma once

#include <cstddef>

namespace wm {

// SrcBoardRec, one message area of BOARDS.DAT.
namespace src_board {
inline constexpr std::size_t kSize = 223;
inline constexpr std::size_t kAreaName = 0;      // Str[40]
inline constexpr std::size_t kFileBase = 41;     // Str[8]
inline constexpr std::size_t kStr50 = 50;        // Str[40]
inline constexpr std::size_t kStr91 = 91;        // Str[20]
inline constexpr std::size_t kStr112 = 112;      // Str[20]
inline constexpr std::size_t kStr133 = 133;      // Str[20]
inline constexpr std::size_t kWord154 = 154;     // u16
inline constexpr std::size_t kByte156 = 156;     // u8
inline constexpr std::size_t kAreaFlags = 157;   // flag set, members 0-7
inline constexpr std::size_t kAreaKind = 158;    // u8
inline constexpr std::size_t kStr160 = 160;      // length byte + up to 51 characters
inline constexpr std::size_t kStr160Cap = 51;
inline constexpr std::size_t kByte212 = 212;     // u8
inline constexpr std::size_t kByte213 = 213;     // u8
inline constexpr std::size_t kByte214 = 214;     // u8
inline constexpr std::size_t kWord215 = 215;     // u16
inline constexpr std::size_t kWord217 = 217;     // u16
inline constexpr std::size_t kWord219 = 219;     // u16
inline constexpr std::size_t kWord221 = 221;     // u16
}  // namespace src_board

// TgtMsgAreaRec, one message area of MBASES.DAT.
namespace tgt_area {
inline constexpr std::size_t kSize = 272;
inline constexpr std::size_t kAreaName = 0;      // Str[40]
inline constexpr std::size_t kAreaNameCap = 40;
inline constexpr std::size_t kFileBase = 41;     // Str[8]
inline constexpr std::size_t kFileBaseCap = 8;
inline constexpr std::size_t kStr50 = 50;        // Str[40]
inline constexpr std::size_t kStr91 = 91;        // Str[20]
inline constexpr std::size_t kStr112 = 112;      // Str[20]
inline constexpr std::size_t kStr133 = 133;      // Str[20], always "s200"
inline constexpr std::size_t kStr154 = 154;      // Str[20], always "s255"
inline constexpr std::size_t kWord175 = 175;     // u16
inline constexpr std::size_t kByte177 = 177;     // u8
inline constexpr std::size_t kStr178 = 178;      // Str[20]
inline constexpr std::size_t kAreaFlags = 199;   // flag set, members 0-15
inline constexpr std::size_t kAreaKind = 201;    // u16
inline constexpr std::size_t kStr203 = 203;      // Str[50]
inline constexpr std::size_t kByte254 = 254;     // u8, always 1
inline constexpr std::size_t kByte255 = 255;     // u8
inline constexpr std::size_t kByte256 = 256;     // u8
inline constexpr std::size_t kByte257 = 257;     // u8
inline constexpr std::size_t kWord258 = 258;     // u16
inline constexpr std::size_t kWord260 = 260;     // u16
inline constexpr std::size_t kWord262 = 262;     // u16
inline constexpr std::size_t kWord264 = 264;     // u16
}  // namespace tgt_area

}  // namespace wm
