// NETWORK.DAT as a whole damaged file: its first record into the target's
// (checked field by field for what any record must give), and the file
// through the network step.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/config/network_config.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wm::SrcNetworkRec source{};
  std::copy_n(data, std::min(size, source.size()), source.begin());
  const wm::TgtNetworkRec target = wm::BuildNetworkRecord(source);
  wmfuzz::CheckStr(target.data(), 8, 50, true);
  wmfuzz::CheckStr(target.data(), 70, 40, true);
  wmfuzz::CheckStr(target.data(), 111, 40, true);
  FUZZ_CHECK(target[59] == 0 && target[63] == 1 && target[64] == 1 && target[65] == 0 &&
             target[69] == 1);
  wmfuzz::CheckZero(target.data(), 66, 69);

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/NETWORK.DAT", wmfuzz::Bytes(data, data + size));
  const int code = wmfuzz::RunStep(wm::ConvertNetworkConfig);
  FUZZ_CHECK(code == (size < wm::kSrcNetworkSize ? wm::rte::kShortRead : -1));
  wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
  if (code == -1)
    FUZZ_CHECK(s.Get("tgt/data/NETWORK.DAT") == wmfuzz::Bytes(target.begin(), target.end()));
  else
    FUZZ_CHECK(!s.Has("tgt/data/NETWORK.DAT"));
  return 0;
}
