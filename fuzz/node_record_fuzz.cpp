// MODEM.DAT as a whole damaged file: its first record into the node record
// (built twice, on targets that held different bytes), and the file through
// the read and the write of NODE1.DAT.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/config/node_file.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  wm::SrcModemRec modem{};
  std::copy_n(data, std::min(size, modem.size()), modem.begin());
  const wm::TgtNodeRec node = wm::BuildNodeRecord(modem);
  for (auto [off, cap] : {std::pair<std::size_t, std::size_t>{3, 50}, {54, 40}, {95, 40}, {136, 40}})
    wmfuzz::CheckStr(node.data(), off, cap, true);
  FUZZ_CHECK((node[181] & ~0x07) == 0);
  wmfuzz::CheckZero(node.data(), 191, 198);
  wmfuzz::CheckZero(node.data(), 206, 236);
  wmfuzz::CheckZero(node.data(), 235, wm::kTgtNodeSize);

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/MODEM.DAT", wmfuzz::Bytes(data, data + size));
  const int code =
      wmfuzz::RunStep([](const wm::Directories& d) { wm::WriteNodeFile(d, wm::ReadModemRecord(d)); });
  FUZZ_CHECK(code == (size < wm::kSrcModemSize ? wm::rte::kShortRead : -1));
  wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
  if (code == -1) FUZZ_CHECK(s.Get("tgt/data/NODE1.DAT") == wmfuzz::Bytes(node.begin(), node.end()));
  else FUZZ_CHECK(!s.Has("tgt/data/NODE1.DAT"));
  return 0;
}
