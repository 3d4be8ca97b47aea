/*
 * Carries the settings of the source's STATUS.DAT into the installed CORVANTA.DAT. The installed
 * record is read first and the moves, fixed values and tables are laid over it, so bytes that none
 * of them touches keep their installed values. The modem record is read at the start and handed to
 * WriteNodeFile, which runs before the config file is replaced.
 */
#include "convert/config/main_config.h"

#include <string>

#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/config/node_file.h"
#include "convert/tallies.h"
#include "platform/console/console.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// The sysop's file directory may be neither "none" (0) nor the first one.
void CheckSysopFileDirectory(TgtConfigRec& target, const std::string& sourcePath) {
  Byte& dir = target[kSysopFileDir];
  // 0 turns into 255 silently, while 1 also raises a warning; other values stay.
  if (dir == 0) dir = 255;
  if (dir == 1) {
    con::WriteLine("Sysop file directory cannot be your first directory!");
    note::Raise(note::Kind::kWarning,
                "Sysop file directory cannot be your first directory! It is set to none.",
                sourcePath);
    dir = 255;
  }
}

}  // namespace

void ApplyMainConfig(TgtConfigRec& target, const SrcConfigRec& source, const std::string& sourcePath) {
  Byte* t = target.data();
  // The moves come first, so that the fixed values below win over anything copied to the same
  // offsets.
  ApplyMoves(kConfigMoves, t, source.data());
  PutU32(t, 470, 1200);
  PutU32(t, 474, 1200);
  PutU8(t, 523, 0);
  PutStr(t, 952, 20, "s50");
  PutStr(t, 973, 20, "s200");
  PutU8(t, 995, 5);
  PutU8(t, 998, 25);
  PutU8(t, 999, 50);
  PutU8(t, 1000, 200);
  PutU8(t, 1001, 200);
  PutU16(t, 1036, 0);
  for (int k = 1; k <= kConfigEntries; ++k)
    ApplyMoves(kConfigEntryMoves, t + TgtConfigEntry(k), source.data() + SrcConfigEntry(k));
  // Two tables of 16-bit words: entry k holds k in one and 10 * k in the other, at most 2550.
  for (int k = 0; k < 256; ++k) {
    PutU16(t, kIdentityTable + 2 * k, std::uint16_t(k));
    PutU16(t, kTenfoldTable + 2 * k, std::uint16_t(10 * k));
  }
  PutU16(t, 5937, 0);
  // Comes after the moves, so that it judges the value the record will be written with.
  CheckSysopFileDirectory(target, sourcePath);
}

// STATUS.DAT is the one the operator named: it lies in the directory given.
FilePair MainConfigFiles(const Directories& dirs) {
  return {dirs.sourceConfig + "STATUS.DAT", dirs.targetConfig + "CORVANTA.DAT"};
}

void ConvertMainConfig(const Directories& dirs) {
  const SrcModemRec modem = ReadModemRecord(dirs);
  const FilePair files = MainConfigFiles(dirs);

  SrcConfigRec source{};
  fs::File status = fs::File::Open(files.source, kSrcConfigSize);
  status.ReadRecord(source.data());
  status.Close();

  const std::string& configPath = files.target;
  TgtConfigRec target{};
  fs::File installed = fs::File::Open(configPath, kTgtConfigSize);
  installed.ReadRecord(target.data());
  installed.Close();

  ApplyMainConfig(target, source, files.source);
  WriteNodeFile(dirs, modem);

  // The installer's file is replaced in one step, so that a failure leaves
  // it as it was.
  fs::Replacement replacement(configPath, kTgtConfigSize);
  replacement.Target().WriteRecord(target.data());
  replacement.Commit();
  note::Add(tally::kRecords, 1);
}

}  // namespace wm
