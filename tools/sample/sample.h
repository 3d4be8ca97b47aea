// The sample installation writer: a realistic Wendmoor 2.7 installation and
// a fresh Corvanta 1.00 one, side by side, for the demo and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
  std::string root;        // host directory holding both installations
  std::string srcData;     // host dirs (made before the writers run)
  std::string srcMsgs;
  std::string srcConfig;   // where STATUS.DAT goes
  std::string tgtData;
  std::string tgtMsgs;
  std::string tgtConfig;   // where CORVANTA.DAT goes
  std::uint32_t seed = 1;
  int scale = 0;           // 0: the small demo installation
};

// Helpers shared by the writers.
void WriteFile(const std::string& hostPath, const Bytes& bytes);
void SetStr(Bytes& rec, std::size_t off, const std::string& text);
void SetU16(Bytes& rec, std::size_t off, std::uint16_t v);
void SetU32(Bytes& rec, std::size_t off, std::uint32_t v);

// One writer per subsystem; main() calls each in turn.
void WriteConfigFiles(const Layout& l);   // STATUS.DAT, CORVANTA.DAT, MODEM/NETWORK/ZLOG.DAT
void WriteStringTable(const Layout& l);   // STRING.DAT
void WriteFileAreas(const Layout& l);     // UPLOADS.DAT, *.DIR, GFILES/VERBOSE/CONFRENC.DAT
void WriteMessageAreas(const Layout& l);  // BOARDS.DAT, *.BRD, *.MIX
void WriteUsers(const Layout& l);         // USER.LST, MACRO.LST, NAMES.LST

}  // namespace sample
