#include "convert/users/user_macros.h"

#include "common/directories.h"
#include "platform/notices.h"

namespace wm {

fs::File& MacroFile::File() {
  if (!file_) {
    file_ = fs::File::TryOpen(SourceDataDir + "macro.lst", kMacroRecSize);
    if (!file_) {
      note::Raise(note::Kind::kMissing,
                  "MACRO.LST not found: the users' macros are left empty.",
                  SourceDataDir + "macro.lst");
      // No source macros: an empty file of the target stands in for it.
      fs::File::Create(TargetDataDir + "macro.lst", kMacroRecSize).Close();
      file_ = fs::File::Open(TargetDataDir + "macro.lst", kMacroRecSize);
    }
    records_ = file_->SizeRecords();
  }
  return *file_;
}

void MacroFile::Close() {
  if (file_) file_->Close();
  file_.reset();
}

SrcMacroRec LoadUserMacros(const SrcUserRec& user, MacroFile& macros, bool* found) {
  SrcMacroRec texts{};  // four empty texts
  const std::int32_t record = GetI32(user.data(), kSrcMacroRecord);
  if (record <= 0) return texts;
  fs::File& file = macros.File();
  if (macros.records_ > record) {
    file.SeekRecord(record);
    file.ReadRecord(texts.data());
    if (found) *found = true;
  }
  return texts;
}

}  // namespace wm
