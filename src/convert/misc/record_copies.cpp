#include "convert/misc/record_copies.h"

#include <optional>
#include <string>

#include "common/area_directory.h"
#include "common/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "common/record_copy.h"
#include "convert/misc/record_sizes.h"
#include "convert/misc/text_area_rec.h"
#include "platform/console.h"

namespace wm {

// An area whose own directory is not there is said on a row of its own as
// its record is copied; the step is otherwise silent.
void ConvertTextAreas() {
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
  CopyRecordStep(SourceDataDir + "GFILES.DAT", TargetDataDir + "TBASES.DAT", kTextAreaRecSize,
                 "GFILES.DAT not found: no text areas converted.", check);
  // The step's "Done." in the colour the announcement left.
  if (said) con::SetColor(color::kLightCyan);
}

void ConvertExtendedDescriptions() {
  CopyRecordStep(SourceDataDir + "VERBOSE.DAT", TargetDataDir + "EXTENDED.DAT", kExtDescRecSize,
                 "VERBOSE.DAT not found: no extended file descriptions converted.");
}

// When both data directories are one, the file is its own copy and stays
// as it is.
void ConvertConferences() {
  CopyRecordStep(SourceDataDir + "CONFRENC.DAT", TargetDataDir + "CONFRENC.DAT",
                 kConferenceRecSize, "CONFRENC.DAT not found: no conferences converted.");
}

}  // namespace wm
