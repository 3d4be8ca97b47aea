/*
 * Fetches macro texts by the record number in the user's own record; the step opens the file once
 * and each range of users reads through a twin.
 */
#include "convert/users/user_macros.h"

#include "common/directories.h"
#include "platform/run/notices.h"

namespace wm {

FilePair MacroFiles(const Directories& dirs) {
  return {dirs.sourceData + "macro.lst", dirs.targetData + "macro.lst"};
}

MacroReader OpenMacroSource(const Directories& dirs) {
  MacroReader r;
  r.path = MacroFiles(dirs).source;
  r.file = fs::File::TryOpen(r.path, kMacroRecSize);
  if (r.file) r.records = r.file->SizeRecords();
  return r;
}

MacroReader TwinOf(const MacroReader& source) {
  MacroReader r;
  r.path = source.path;
  if (source.file) r.file = source.file->Twin();
  // missingSaid is not carried over: each twin raises its own notice, and UserRange::ShowWorked
  // keeps only the first.
  r.records = source.records;
  return r;
}

SrcMacroRec LoadUserMacros(const SrcUserRec& user, MacroReader& macros, bool* found) {
  SrcMacroRec texts{};  // four empty texts
  const std::int32_t record = GetI32(user.data(), kSrcMacroRecord);
  if (record <= 0) return texts;
  if (!macros.file) {
    if (!macros.missingSaid) {
      macros.missingSaid = true;
      note::Raise(note::Kind::kMissing, kMacroFileMissing, macros.path);
    }
    return texts;
  }
  // Numbers count from 0: of 5 records, 4 is the last read and 5 gives empty texts.
  if (macros.records > record) {
    macros.file->SeekRecord(record);
    macros.file->ReadRecord(texts.data());
    if (found) *found = true;
  }
  return texts;
}

}  // namespace wm
