#include "convert/misc/record_copies.h"

#include <optional>
#include <string>

#include "convert/area_directory.h"
#include "platform/console/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/record_copy.h"
#include "convert/misc/record_sizes.h"
#include "convert/misc/text_area_rec.h"
#include "platform/console/console.h"

namespace wm {

FilePair TextAreaFiles(const Directories& dirs) {
  return {dirs.sourceData + "GFILES.DAT", dirs.targetData + "TBASES.DAT"};
}

FilePair ExtendedDescriptionFiles(const Directories& dirs) {
  return {dirs.sourceData + "VERBOSE.DAT", dirs.targetData + "EXTENDED.DAT"};
}

FilePair ConferenceFiles(const Directories& dirs) {
  return {dirs.sourceData + "CONFRENC.DAT", dirs.targetData + "CONFRENC.DAT"};
}

// An area whose own directory is not there is said on a row of its own as
// its record is copied; the step is otherwise silent.
void ConvertTextAreas(const Directories& dirs) {
  bool said = false;
  auto check = [&](const std::uint8_t* record, std::int64_t number) {
    std::optional<std::string> missing = CheckAreaDirectory(
        "Text-file area", number, GetStr(record, text_area::kAreaName, text_area::kAreaNameCap),
        GetStr(record, text_area::kAreaDir, text_area::kAreaDirCap));
    if (!missing) return;
    if (con::WhereX() != 1) con::WriteLine();
    con::SetColor(color::kLightRed);
    con::WriteData(*missing);  // names and directories from GFILES.DAT
    con::WriteLine();
    said = true;
  };
  const FilePair files = TextAreaFiles(dirs);
  CopyRecordStep(files.source, files.target, kTextAreaRecSize,
                 "GFILES.DAT not found: no text areas converted.", check);
  // The step's "Done." in the colour the announcement left.
  if (said) con::SetColor(color::kLightCyan);
}

void ConvertExtendedDescriptions(const Directories& dirs) {
  const FilePair files = ExtendedDescriptionFiles(dirs);
  CopyRecordStep(files.source, files.target, kExtDescRecSize,
                 "VERBOSE.DAT not found: no extended file descriptions converted.");
}

// When both data directories are one, the file is its own copy and stays
// as it is.
void ConvertConferences(const Directories& dirs) {
  const FilePair files = ConferenceFiles(dirs);
  CopyRecordStep(files.source, files.target, kConferenceRecSize,
                 "CONFRENC.DAT not found: no conferences converted.");
}

}  // namespace wm
