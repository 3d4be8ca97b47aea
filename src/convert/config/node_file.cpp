/*
 * Carries modem settings into a node record in two calls: one reads the record and closes its
 * file, the other builds the target record in memory and writes it.
 */
#include "convert/config/node_file.h"

#include <optional>

#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"

namespace wm {

FilePair NodeFiles(const Directories& dirs) {
  return {dirs.sourceData + "MODEM.DAT", dirs.targetData + "NODE1.DAT"};
}

SrcModemRec ReadModemRecord(const Directories& dirs) {
  const std::string path = NodeFiles(dirs).source;
  std::optional<fs::File> modemFile = fs::File::TryOpen(path, kSrcModemSize);
  if (!modemFile) {
    con::WriteLine("Error finding MODEM.DAT");
    // This call must not return, since modemFile is dereferenced below without another check.
    StopConversion("Error finding MODEM.DAT", path,
                   "restore MODEM.DAT from a backup");
  }
  SrcModemRec modem{};
  modemFile->ReadRecord(modem.data());
  modemFile->Close();
  return modem;
}

TgtNodeRec BuildNodeRecord(const SrcModemRec& modem) {
  TgtNodeRec node{};
  // The 15-byte block at 183 gets 8 bytes, 183-190; 191-197 stay 0 from the initialiser.
  ApplyMoves(kNodeMoves, node.data(), modem.data());
  // The mask drops bits 3-7: 0x0D becomes 0x05.
  node[kNodeFlags] = modem[kModemFlags] & kNodeFlagMembers;
  node[213] = 0;
  node[234] = 0;
  return node;
}

void WriteNodeFile(const Directories& dirs, const SrcModemRec& modem) {
  const TgtNodeRec node = BuildNodeRecord(modem);
  fs::File nodeFile = fs::File::Create(NodeFiles(dirs).target, kTgtNodeSize);
  nodeFile.WriteRecord(node.data());
  nodeFile.Close();
}

}  // namespace wm
