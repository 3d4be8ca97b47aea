// STATUS.DAT, the installer's CORVANTA.DAT and MODEM.DAT as whole damaged
// files. The first byte says which of them are missing (bits 0, 1, 2); the
// rest is split into the three files. The record function is checked on
// the records as the files give them (zero-padded), then the whole step runs.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/config/main_config.h"
#include "convert/config/node_file.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

namespace {

using wmfuzz::Bytes;

// Bytes of CORVANTA.DAT the conversion never sets.
constexpr std::size_t kKept[][2] = {{0, 369},     {524, 544},   {889, 910},
                                    {2279, 2280}, {5917, 5919}, {5953, 6387}};

void CheckApplied(const wm::TgtConfigRec& before, const wm::TgtConfigRec& after) {
  for (auto [from, to] : kKept)
    FUZZ_CHECK(std::memcmp(before.data() + from, after.data() + from, to - from) == 0);
  for (const wm::FieldMove& m : wm::kConfigMoves) {
    if (m.kind != wm::FieldMove::kStr) continue;
    wmfuzz::CheckStr(after.data(), m.to, m.size, false);
    // A shorter string leaves the old characters behind its length.
    const std::size_t end = std::size_t(m.to) + 1 + m.size;
    const std::size_t from = std::size_t(m.to) + 1 + after[m.to];
    FUZZ_CHECK(std::memcmp(before.data() + from, after.data() + from, end - from) == 0);
  }
  FUZZ_CHECK(after[wm::kSysopFileDir] != 0 && after[wm::kSysopFileDir] != 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const unsigned missing = data[0];
  std::vector<Bytes> parts = wmfuzz::Split(data + 1, size - 1, 3);
  const Bytes& status = parts[0];
  const Bytes& installed = parts[1];
  const Bytes& modem = parts[2];

  wm::SrcConfigRec source{};
  wm::TgtConfigRec target{};
  std::copy_n(status.begin(), std::min(status.size(), source.size()), source.begin());
  std::copy_n(installed.begin(), std::min(installed.size(), target.size()), target.begin());
  wm::TgtConfigRec applied = target;
  wmfuzz::BeginStep();
  wm::ApplyMainConfig(applied, source, wm::MainConfigFiles(wmfuzz::ScratchRun().dirs).source);
  CheckApplied(target, applied);

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  if (!(missing & 1)) s.Put("src/STATUS.DAT", status);
  if (!(missing & 2)) s.Put("tgt/CORVANTA.DAT", installed);
  if (!(missing & 4)) s.Put("src/data/MODEM.DAT", modem);
  const int code = wmfuzz::RunStep(wm::ConvertMainConfig);

  // The files are read in this order: MODEM.DAT, STATUS.DAT, CORVANTA.DAT.
  int want = -1;
  if (missing & 4) want = wm::kExitStopped;
  else if (modem.size() < wm::kSrcModemSize) want = wm::rte::kShortRead;
  else if (missing & 1) want = wm::rte::kFileNotFound;
  else if (status.size() < wm::kSrcConfigSize) want = wm::rte::kShortRead;
  else if (missing & 2) want = wm::rte::kFileNotFound;
  else if (installed.size() < wm::kTgtConfigSize) want = wm::rte::kShortRead;
  FUZZ_CHECK(code == want);
  wmfuzz::CheckEnding(code, {-1, wm::kExitStopped, wm::rte::kFileNotFound, wm::rte::kShortRead},
                      "Error finding MODEM.DAT");

  if (code == -1) {
    const Bytes written = s.Get("tgt/CORVANTA.DAT");
    FUZZ_CHECK(written == Bytes(applied.begin(), applied.end()));
    wm::SrcModemRec m{};
    std::memcpy(m.data(), modem.data(), m.size());
    const wm::TgtNodeRec node = wm::BuildNodeRecord(m);
    FUZZ_CHECK(s.Get("tgt/data/NODE1.DAT") == Bytes(node.begin(), node.end()));
  } else {
    // Any stop leaves the installer's file as it was, and no temporary.
    if (!(missing & 2)) FUZZ_CHECK(s.Get("tgt/CORVANTA.DAT") == installed);
    FUZZ_CHECK(!s.Has("tgt/data/NODE1.DAT"));
  }
  return 0;
}
