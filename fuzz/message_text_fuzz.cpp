// Message texts into counted lines, checked against a plain byte-by-byte
// rendering of the rules: the converted bytes must match it exactly and fit
// the output buffer the pass gives (exactly MaxConvertedSize bytes here, so
// a write past it is caught).
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/messages/message_text.h"
#include "fuzz_env.h"

namespace {

using wmfuzz::Bytes;

// The rules one byte at a time: 13 and 0x8D end a line and are stored as
// 13, 10 ends a line unstored, a byte 1 drops everything up to its 13 (or
// to the end, keeping what came before it), lines go out in pieces of 255
// with a 13 dropped when its piece is full, and a line whose first piece
// begins with "SEEN-BY:" ends the message.
struct Reference {
  Bytes out;
  std::uint32_t textSize = 0;

  void Store(const Bytes& piece) {
    if (piece.empty()) return;
    out.push_back(std::uint8_t(piece.size()));
    out.insert(out.end(), piece.begin(), piece.end());
    textSize += std::uint32_t(piece.size());
  }

  Reference(const std::uint8_t* src, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      Bytes piece;
      bool firstPiece = true;
      for (;;) {
        if (i == n) break;
        std::uint8_t b = src[i++];
        if (b == 0x8D) b = 13;
        if (b == 1) {
          const void* cr = std::memchr(src + i, 13, n - i);
          if (cr == nullptr) {
            i = n;
            break;
          }
          i = std::size_t(static_cast<const std::uint8_t*>(cr) - src) + 1;
          b = 13;
        }
        if (b == 10) break;
        if (b == 13) {
          if (piece.size() < 255) piece.push_back(13);
          break;
        }
        if (piece.size() == 255) {
          Store(piece);
          piece.clear();
          firstPiece = false;
        }
        piece.push_back(b);
        if (firstPiece && piece.size() == 8 && std::memcmp(piece.data(), "SEEN-BY:", 8) == 0)
          return;
      }
      Store(piece);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF) return -1;  // TextLen is a u16
  const std::size_t room = wm::MaxConvertedSize(size);
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
  wm::ConvertedText got = wm::ConvertMessageText({data, size}, out.get());
  FUZZ_CHECK(got.bytes <= room);

  Reference want(data, size);
  FUZZ_CHECK(got.bytes == want.out.size());
  FUZZ_CHECK(got.bytes == 0 || std::memcmp(out.get(), want.out.data(), got.bytes) == 0);
  FUZZ_CHECK(got.textSize == std::uint16_t(want.textSize));
  FUZZ_CHECK(want.textSize <= size);
  return 0;
}
