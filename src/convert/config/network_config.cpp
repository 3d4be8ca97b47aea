/*
 * Rebuilds one fixed-size network record in the target's layout: the record is read whole into
 * memory, converted there and written to a newly created file. If the source can't be opened, the
 * step shows a message, raises a notice and returns before any target is created.
 */
#include "convert/config/network_config.h"

#include <optional>
#include <string>

#include "convert/tallies.h"
#include "platform/console/colors.h"
#include "common/directories.h"
#include "platform/console/console.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

TgtNetworkRec BuildNetworkRecord(const SrcNetworkRec& source) {
  TgtNetworkRec target{};
  // The record starts all zero, so bytes set by neither the table nor the lines below, such as
  // 66-68, go out as 0.
  ApplyMoves(kNetworkMoves, target.data(), source.data());
  target[59] = 0;
  target[63] = 1;
  target[64] = 1;
  target[65] = 0;
  target[69] = 1;
  return target;
}

FilePair NetworkFiles(const Directories& dirs) {
  return {dirs.sourceData + "NETWORK.DAT", dirs.targetData + "NETWORK.DAT"};
}

void ConvertNetworkConfig(const Directories& dirs) {
  const FilePair files = NetworkFiles(dirs);
  std::optional<fs::File> sourceFile = fs::File::TryOpen(files.source, kSrcNetworkSize);
  if (!sourceFile) {
    con::SetColor(color::kLightRed);
    con::WriteLine();
    const std::string rest = "NETWORK.DAT file NOT found, skipping conversion.";
    const std::string text = dirs.sourceData + rest;
    con::WriteData(dirs.sourceData);  // a directory string from STATUS.DAT
    con::WriteLine(rest);
    con::WriteLine();
    note::Raise(note::Kind::kMissing, text, files.source);
    return;
  }
  // The source is read and closed before the target is created: with one
  // data directory for both systems they are the same file.
  SrcNetworkRec source{};
  sourceFile->ReadRecord(source.data());
  sourceFile->Close();

  const TgtNetworkRec target = BuildNetworkRecord(source);
  fs::File targetFile = fs::File::Create(files.target, kTgtNetworkSize);
  targetFile.WriteRecord(target.data());
  targetFile.Close();
  // Reached only once the target is written and closed, so a skipped step adds nothing to this
  // tally.
  note::Add(tally::kRecords, 1);
}

}  // namespace wm
