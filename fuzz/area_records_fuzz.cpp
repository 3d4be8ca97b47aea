// BOARDS.DAT as a whole damaged file: each whole record built on its own
// (into buffers that held different bytes before, which must not show), and
// the file through the definitions step.
#include <cstdint>
#include <cstring>

#include "convert/messages/area_definitions.h"
#include "fuzz_env.h"

namespace {

constexpr std::size_t kSrc = 223;
constexpr std::size_t kTgt = 272;

// The target's counted strings and their capacities.
constexpr std::size_t kStrings[][2] = {{0, 40},   {41, 8},   {50, 40},  {91, 20},
                                       {112, 20}, {133, 20}, {154, 20}, {178, 20}, {203, 50}};

void CheckRecord(const std::uint8_t* t, const std::uint8_t* s) {
  for (auto [off, cap] : kStrings) wmfuzz::CheckStr(t, off, cap, true);
  FUZZ_CHECK(t[133] == 4 && std::memcmp(t + 134, "s200", 4) == 0);
  FUZZ_CHECK(t[154] == 4 && std::memcmp(t + 155, "s255", 4) == 0);
  FUZZ_CHECK((t[199] & 0x60) == 0x60 && (t[199] & 0x8C) == 0 && (t[200] & ~0x18) == 0);
  FUZZ_CHECK(t[201] <= 2 && t[202] == 0);
  FUZZ_CHECK(t[254] == 1);
  wmfuzz::CheckZero(t, 266, kTgt);
  // A length above its capacity counts as the capacity: the string at 160
  // holds at most 51, cut to 50.
  std::size_t len160 = s[160] > 51 ? 51 : s[160];
  FUZZ_CHECK(t[203] == (len160 > 50 ? 50 : len160));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + kSrc <= size; at += kSrc) {
    std::uint8_t a[kTgt], b[kTgt];
    std::memset(a, 0xFF, kTgt);
    std::memset(b, 0x00, kTgt);
    wm::BuildMsgAreaRecord(a, data + at);
    wm::BuildMsgAreaRecord(b, data + at);
    FUZZ_CHECK(std::memcmp(a, b, kTgt) == 0);
    CheckRecord(a, data + at);
  }

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/BOARDS.DAT", wmfuzz::Bytes(data, data + size));
  const int code = wmfuzz::RunStep(wm::ConvertAreaDefinitions);
  wmfuzz::CheckEnding(code, {-1});
  // The partial tail is not a record.
  const wmfuzz::Bytes areas = s.Get("tgt/data/MBASES.DAT");
  FUZZ_CHECK(areas.size() == size / kSrc * kTgt);
  for (std::size_t k = 0; k < size / kSrc; ++k) {
    std::uint8_t want[kTgt];
    wm::BuildMsgAreaRecord(want, data + k * kSrc);
    FUZZ_CHECK(std::memcmp(want, areas.data() + k * kTgt, kTgt) == 0);
  }
  return 0;
}
