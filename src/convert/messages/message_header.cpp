// A target message header from a source header and its index record.
#include <cstring>

#include "common/dates.h"
#include "common/record_moves.h"
#include "convert/messages/message_records.h"

namespace wm {

namespace {

// One 122-byte block (the sender's, then the addressee's). The source's
// second string goes to the target twice, around the first one.
constexpr FieldMove kBlockMoves[] = {
    Raw(tgt_msg::kBlockByte, src_msg::kBlockByte, 1),
    Raw(tgt_msg::kBlockWord, src_msg::kBlockWord, 2),
    Str(tgt_msg::kBlockStr3, src_msg::kBlockSecondStr, 36),
    Str(tgt_msg::kBlockStr40, src_msg::kBlockFirstStr, 36),
    Str(tgt_msg::kBlockStr77, src_msg::kBlockSecondStr, 36),
};

constexpr FieldMove kHeaderMoves[] = {
    StrCut(tgt_msg::kStr260, src_msg::kStr252, 40, src_msg::kStr252Cap),
    Str(tgt_msg::kStr301, src_msg::kStr324, 19),
};

constexpr FieldMove kIndexMoves[] = {
    Raw(tgt_msg::kByte256, src_index::kByte20, 1),
    Raw(tgt_msg::kWord258, src_index::kWord12, 2),
};

// Members 1 and 4 of the flag set at 257, always.
constexpr Byte kHeaderFlags = 0x12;

}  // namespace

int FillTargetHeader(Byte* target, const Byte* header, const Byte* index) {
  std::memset(target, 0, tgt_msg::kSize);
  int cuts = ApplyMoves(kBlockMoves, target + tgt_msg::kBlockA, header + src_msg::kBlockA);
  cuts += ApplyMoves(kBlockMoves, target + tgt_msg::kBlockB, header + src_msg::kBlockB);
  cuts += ApplyMoves(kHeaderMoves, target, header);
  PutU8(target, tgt_msg::kFlags257, kHeaderFlags);
  if (index == nullptr) return cuts;  // an all-zero index record: date 0 too
  ApplyMoves(kIndexMoves, target, index);
  std::uint16_t word4 = GetU16(index, src_index::kWord4);
  PutU16(target, tgt_msg::kWord250, word4 == 0xFFFF ? 0 : word4);
  PutI32(target, tgt_msg::kDate, ToUnixDate(UnpackDateTime(index + src_index::kDate)));
  return cuts;
}

int CountHeaderCuts(const Byte* header) {
  return CountCuts(kBlockMoves, header + src_msg::kBlockA) +
         CountCuts(kBlockMoves, header + src_msg::kBlockB) + CountCuts(kHeaderMoves, header);
}

}  // namespace wm
