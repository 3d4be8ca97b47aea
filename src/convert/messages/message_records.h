// The message base files: the source's .BRD (headers and texts) and .MIX
// (index), the target's .HDR (headers) and .DAT (texts as counted lines).
#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace wm {

// SrcMsgHeaderRec: the header in front of every text of a .BRD.
namespace src_msg {
inline constexpr std::size_t kSize = 344;
inline constexpr std::size_t kTextPos = 0;       // i32
inline constexpr std::size_t kTextLen = 4;       // u16
inline constexpr std::size_t kBlockA = 8;        // 122-byte block
inline constexpr std::size_t kBlockB = 130;      // 122-byte block
inline constexpr std::size_t kStr252 = 252;      // length byte + up to 71 characters
inline constexpr std::size_t kStr252Cap = 71;
inline constexpr std::size_t kStr324 = 324;      // Str[19]
// Inside a block.
inline constexpr std::size_t kBlockByte = 0;     // u8
inline constexpr std::size_t kBlockWord = 1;     // u16
inline constexpr std::size_t kBlockFirstStr = 48;   // Str[36]
inline constexpr std::size_t kBlockSecondStr = 85;  // Str[36]
}  // namespace src_msg

// SrcMsgIndexRec: one record of a .MIX per message of the .BRD.
namespace src_index {
inline constexpr std::size_t kSize = 25;
inline constexpr std::size_t kWord4 = 4;         // i16
inline constexpr std::size_t kWord12 = 12;       // u16
inline constexpr std::size_t kDate = 14;         // PackedDateTime
inline constexpr std::size_t kByte20 = 20;       // u8
}  // namespace src_index

// TgtMsgHeaderRec: one record of a .HDR per message.
namespace tgt_msg {
inline constexpr std::size_t kSize = 326;
inline constexpr std::size_t kBlockA = 0;        // 122-byte block
inline constexpr std::size_t kBlockB = 122;      // 122-byte block
inline constexpr std::size_t kTextPos = 244;     // i32, 1-based position in the .DAT
inline constexpr std::size_t kTextSize = 248;    // u16
inline constexpr std::size_t kWord250 = 250;     // u16
inline constexpr std::size_t kDate = 252;        // UnixDate
inline constexpr std::size_t kByte256 = 256;     // u8
inline constexpr std::size_t kFlags257 = 257;    // flag set, members 0-7
inline constexpr std::size_t kWord258 = 258;     // u16
inline constexpr std::size_t kStr260 = 260;      // Str[40]
inline constexpr std::size_t kStr301 = 301;      // Str[19]
// Inside a block.
inline constexpr std::size_t kBlockByte = 0;     // u8
inline constexpr std::size_t kBlockWord = 1;     // u16
inline constexpr std::size_t kBlockStr3 = 3;     // Str[36]
inline constexpr std::size_t kBlockStr40 = 40;   // Str[36]
inline constexpr std::size_t kBlockStr77 = 77;   // Str[36]
}  // namespace tgt_msg

// Fills a target header (all kSize bytes, unset ones zero) from a source
// header and the current index record; `index` is null when the area's
// .MIX has given no record, and then counts as an all-zero record whose
// date is 0. TextPos and TextSize are set separately. Returns the number
// of texts cut to fit their target fields.
int FillTargetHeader(Byte* target, const Byte* header, const Byte* index);
// The number FillTargetHeader returns for a source header, nothing filled:
// for a target that keeps only its size.
int CountHeaderCuts(const Byte* header);

}  // namespace wm
