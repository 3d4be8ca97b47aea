// The text of one message as the target stores it: counted lines without
// the echomail control information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"

namespace wm {

// The most bytes ConvertMessageText writes for a text of `n` bytes: every
// stored character comes from a text byte and no stored line is empty.
constexpr std::size_t MaxConvertedSize(std::size_t n) { return 2 * n; }

struct ConvertedText {
  std::size_t bytes = 0;        // bytes written to the output
  std::uint16_t textSize = 0;   // the sum of the stored lines' lengths
  std::size_t lines = 0;        // counted lines stored (a long line's pieces each count)
};

// Converts a message text into counted lines (a length byte 1..255 and the
// characters) written to `out`, which has room for MaxConvertedSize bytes.
//  - 13 and 0x8D end a line and are stored as its last character (13);
//    10 ends a line and is not stored.
//  - A byte 1 starts a control line: it and everything up to its 13 are
//    left out (the 13 stays). Without a 13 the line ends with the text.
//  - A line that begins with "SEEN-BY:" ends the message: neither it nor
//    anything after it is stored.
//  - A line longer than 255 characters goes out in pieces of 255; a 13
//    that arrives when a piece is full ends the line and is dropped.
ConvertedText ConvertMessageText(std::span<const Byte> text, Byte* out);

// What ConvertMessageText gives for `text`, its bytes not written: for a
// target that keeps only its size. A line costs one look for the byte
// that ends it, whatever its length.
ConvertedText MeasureMessageText(std::span<const Byte> text);

}  // namespace wm
