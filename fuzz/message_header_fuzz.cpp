// A .BRD header and a .MIX record into a target header: built twice into
// buffers that held different bytes, with the index record and without one.
#include <cstdint>
#include <cstring>

#include "convert/messages/message_records.h"
#include "fuzz_env.h"

namespace {

constexpr std::size_t kHeader = 344;
constexpr std::size_t kIndex = 25;
constexpr std::size_t kTgt = 326;

void Build(std::uint8_t* out, const std::uint8_t* header, const std::uint8_t* index) {
  std::uint8_t other[kTgt];
  std::memset(out, 0xFF, kTgt);
  std::memset(other, 0x5A, kTgt);
  wm::FillTargetHeader(out, header, index);
  wm::FillTargetHeader(other, header, index);
  FUZZ_CHECK(std::memcmp(out, other, kTgt) == 0);
  for (std::size_t block : {std::size_t(0), std::size_t(122)}) {
    for (std::size_t str : {3, 40, 77}) wmfuzz::CheckStr(out, block + str, 36, true);
    wmfuzz::CheckZero(out, block + 114, block + 122);
    // The second copy is the first one's twin.
    FUZZ_CHECK(std::memcmp(out + block + 3, out + block + 77, 37) == 0);
  }
  wmfuzz::CheckStr(out, 260, 40, true);
  wmfuzz::CheckStr(out, 301, 19, true);
  FUZZ_CHECK(out[257] == 0x12);
  wmfuzz::CheckZero(out, 244, 250);  // TextPos and TextSize are the walk's
  wmfuzz::CheckZero(out, 321, kTgt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const wmfuzz::Bytes header = wmfuzz::Take(data, size, 0, kHeader);
  const wmfuzz::Bytes index = wmfuzz::Take(data, size, kHeader, kIndex);
  std::uint8_t with[kTgt], without[kTgt];
  Build(with, header.data(), index.data());
  Build(without, header.data(), nullptr);
  // Without an index record the index fields are those of an all-zero one.
  wmfuzz::CheckZero(without, 250, 257);
  wmfuzz::CheckZero(without, 258, 260);
  FUZZ_CHECK(std::memcmp(with, without, 250) == 0);
  FUZZ_CHECK(std::memcmp(with + 260, without + 260, kTgt - 260) == 0);
  const std::uint16_t word4 = std::uint16_t(index[4] | (index[5] << 8));
  FUZZ_CHECK((with[250] | (with[251] << 8)) == (word4 == 0xFFFF ? 0 : word4));
  return 0;
}
