// One message area converted in-process from whole damaged files: an area
// name, a USER.LST (left out when empty), a .MIX and a .BRD. The walk is
// followed independently through the .BRD to know how it must end and what
// each target header and the .DAT must hold.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "convert/messages/area_messages.h"
#include "convert/messages/message_records.h"
#include "convert/messages/message_text.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

namespace {

using wmfuzz::Bytes;

constexpr std::size_t kAreaSize = 272;
constexpr std::size_t kHeader = 344;
constexpr std::size_t kIndex = 25;
constexpr std::size_t kTarget = 326;

std::int32_t I32(const Bytes& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
                      (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24));
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | (b[at + 1] << 8)); }

// What the walk must leave: the ending and, per message, its header record.
struct Expected {
  int code = -1;
  std::int64_t stopAt = 0;  // the message number of a damaged header
  Bytes hdr;
  Bytes dat;
};

Expected Walk(const Bytes& mix, const Bytes& brd) {
  Expected e;
  const std::int64_t brdSize = std::int64_t(brd.size());
  std::vector<std::uint8_t> lines(wm::MaxConvertedSize(0xFFFF));
  std::int64_t position = 0, number = 0;
  std::size_t indexRead = 0;
  while (position < brdSize) {
    ++number;
    // The .MIX is read while it has bytes left; a part-record is a short read.
    if (indexRead * kIndex < mix.size()) {
      if (mix.size() - indexRead * kIndex < kIndex) {
        e.code = wm::rte::kShortRead;
        return e;
      }
      ++indexRead;
    }
    if (brdSize - position < std::int64_t(kHeader)) {
      e.code = wm::rte::kShortRead;
      return e;
    }
    Bytes header(brd.begin() + position, brd.begin() + position + std::int64_t(kHeader));
    const std::int64_t textPos = I32(header, 0);
    const std::uint16_t textLen = U16(header, 4);
    if (textPos < 0) {
      e.code = wm::kExitStopped;
      e.stopAt = number;
      return e;
    }
    Bytes target(kTarget, 0xEE);
    wm::FillTargetHeader(target.data(), header.data(),
                         indexRead == 0 ? nullptr : mix.data() + (indexRead - 1) * kIndex);
    const std::uint32_t pos = std::uint32_t(1 + e.dat.size());
    for (int b = 0; b < 4; ++b) target[244 + b] = std::uint8_t(pos >> (8 * b));

    const std::int64_t textAt = position + std::int64_t(kHeader);
    const std::size_t delivered = std::size_t(std::min<std::int64_t>(textLen, brdSize - textAt));
    wm::ConvertedText c = wm::ConvertMessageText({brd.data() + textAt, delivered}, lines.data());
    e.dat.insert(e.dat.end(), lines.begin(), lines.begin() + std::int64_t(c.bytes));
    target[248] = std::uint8_t(c.textSize);
    target[249] = std::uint8_t(c.textSize >> 8);
    e.hdr.insert(e.hdr.end(), target.begin(), target.end());

    const std::int64_t next = textPos + textLen;
    if (next <= position) {
      e.code = wm::kExitStopped;
      e.stopAt = number;
      return e;
    }
    position = next;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> parts = wmfuzz::Split(data, size, 4);
  const Bytes& name = parts[0];
  const Bytes& users = parts[1];
  const Bytes& mix = parts[2];
  const Bytes& brd = parts[3];

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  if (!users.empty()) s.Put("src/data/USER.LST", users);
  s.Put("src/msgs/AREA.MIX", mix);
  s.Put("src/msgs/AREA.BRD", brd);

  // The area record as the definitions step leaves it: the name's length
  // byte as the input gives it (a damaged one counts as 40).
  Bytes area(kAreaSize, 0);
  for (std::size_t i = 0; i < name.size() && i < 41; ++i) area[i] = name[i];
  const char base[] = "AREA";
  area[41] = 4;
  std::memcpy(&area[42], base, 4);

  const int code = wmfuzz::RunStep([&](wm::Run& run) { wm::ConvertAreaMessages(run, area.data()); });

  const Expected want = Walk(mix, brd);
  FUZZ_CHECK(code == want.code);
  if (code == wm::kExitStopped) {
    wmfuzz::CheckEnding(code, {wm::kExitStopped},
                        "AREA.BRD: message " + std::to_string(want.stopAt) + " has a damaged header.");
  } else {
    wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
    if (code == -1) FUZZ_CHECK(wmfuzz::ScreenHas("Done."));
  }
  FUZZ_CHECK(s.Get("tgt/msgs/AREA.HDR") == want.hdr);
  FUZZ_CHECK(s.Get("tgt/msgs/AREA.DAT") == want.dat);
  return 0;
}
