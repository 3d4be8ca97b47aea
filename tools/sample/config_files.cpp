// STATUS.DAT of the source and CORVANTA.DAT as the target's installer
// leaves it: the main configuration records with their directories.
#include "sample.h"

namespace sample {

void WriteConfigFiles(const Layout& l) {
  Bytes status(5666, 0);
  SetStr(status, 0, "wendmoor\\data\\");
  SetStr(status, 320, "wendmoor\\msgs\\");
  WriteFile(l.srcConfig + "/STATUS.DAT", status);

  Bytes corvanta(6387, 0);
  SetStr(corvanta, 0, "corvanta\\data\\");
  SetStr(corvanta, 164, "corvanta\\msgs\\");
  WriteFile(l.tgtConfig + "/CORVANTA.DAT", corvanta);
}

}  // namespace sample
