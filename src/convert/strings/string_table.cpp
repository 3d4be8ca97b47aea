// STRING.DAT: the source's prompt slots carried to the same offsets of the
// target's longer table, with the target's new prompts given default texts.
#include "convert/strings/string_table.h"

#include <array>
#include <vector>

#include "common/counted_string.h"
#include "common/directories.h"
#include "common/record_moves.h"
#include "convert/tallies.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

constexpr std::size_t kSrcStringTableSize = 3263;
constexpr std::size_t kTgtStringTableSize = 3809;
constexpr std::uint16_t kSlot = 80;  // every prompt slot is a Str[80]

// Slots and single bytes carried over unchanged in position.
constexpr FieldMove kCarried[] = {
    Str(81, 81, kSlot),     Str(162, 162, kSlot),   Str(243, 243, kSlot),
    Raw(324, 324, 1),
    Str(325, 325, kSlot),   Str(406, 406, kSlot),   Str(487, 487, kSlot),
    Str(568, 568, kSlot),   Str(649, 649, kSlot),   Str(730, 730, kSlot),
    Str(811, 811, kSlot),   Str(892, 892, kSlot),   Str(973, 973, kSlot),
    Str(1054, 1054, kSlot), Str(1135, 1135, kSlot), Str(1216, 1216, kSlot),
    Raw(1297, 1297, 1),
    Str(1298, 1298, kSlot), Str(1379, 1379, kSlot), Str(1460, 1460, kSlot),
    Str(1541, 1541, kSlot),
    Str(1703, 1703, kSlot), Str(1784, 1784, kSlot),
    Str(1946, 1946, kSlot), Str(2027, 2027, kSlot), Str(2108, 2108, kSlot),
    Str(2189, 2189, kSlot), Str(2270, 2270, kSlot), Str(2351, 2351, kSlot),
    Str(2432, 2432, kSlot), Str(2513, 2513, kSlot), Str(2594, 2594, kSlot),
    Str(2675, 2675, kSlot), Str(2756, 2756, kSlot), Str(2837, 2837, kSlot),
    Str(2918, 2918, kSlot), Str(2999, 2999, kSlot),
};

struct DefaultText {
  std::uint16_t offset;
  std::string_view text;
};

// The target's new prompts.
constexpr DefaultText kDefaults[] = {
    {0, "\x03\x04[\x03\x05" "Anonymous\x03\x04]"},
    {1622, "\x03\x05" "C\x03\x04ontinue, \x03\x05R\x03\x04" "ead msgs, \x03\x05Q\x03\x04uit? "},
    {1865, "\x03\x04Protocol (\x03\x03?\x03\x04=\x03\x03List\x03\x04) :"},
    {3080, "\x03\x04" "Batch Download Flagging - "},
    {3161, "^4[^5@Y^4]@M^4Begin reading at [^51^4-^5@W^4] (^5Q^4=^5Quit^4): "},
    {3242, "^4[^5@Y^4]@M^4Begin scanning at [^51^4-^5@W^4] (^5Q^4=^5Quit^4): "},
    {3323, "^4Press [^5Enter^4] to use defaults:"},
    {3404, "^4[= ^5Global Newscan Beginning^4 =]"},
    {3485, "^4[= ^5Global Newscan Completed^4 =]"},
};

}  // namespace

FilePair StringTableFiles(const Directories& dirs) {
  return {dirs.sourceData + "string.dat", dirs.targetData + "STRING.DAT"};
}

void UpdateStringTable(const Directories& dirs) {
  const FilePair files = StringTableFiles(dirs);
  std::optional<fs::File> source = fs::File::TryOpen(files.source, kSrcStringTableSize);
  if (!source) {
    const std::string text = "Error accessing " + dirs.sourceData + "STRING.DAT";
    con::Write("Error accessing ");
    con::WriteData(dirs.sourceData);  // a directory string from STATUS.DAT
    con::WriteLine("STRING.DAT");
    StopConversion(text, files.source, "restore STRING.DAT from a backup");
  }
  std::vector<Byte> src(kSrcStringTableSize);
  source->ReadRecord(src.data());
  // Read whole and closed before the target is made: the two may be one file.
  source->Close();

  std::vector<Byte> tgt(kTgtStringTableSize, 0);
  for (const DefaultText& d : kDefaults) PutStr(tgt.data(), d.offset, kSlot, d.text);
  ApplyMoves(kCarried, tgt.data(), src.data());

  fs::File target = fs::File::Create(files.target, kTgtStringTableSize);
  target.WriteRecord(tgt.data());
  target.Close();
  note::Add(tally::kRecords, 1);
}

}  // namespace wm
