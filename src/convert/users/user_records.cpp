#include "convert/users/user_records.h"

#include <cstdint>
#include <string>

#include "common/colors.h"
#include "common/counted_string.h"
#include "common/dates.h"
#include "common/directories.h"
#include "common/progress.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/notices.h"

namespace wm {

namespace {

// Members 1 to 250 of a 32-byte set of members 0-255.
void AddMembers1To250(Byte* set) {
  set[0] |= 0xFE;
  for (int i = 1; i <= 30; ++i) set[i] |= 0xFF;
  set[31] |= 0x07;
}

void ShowProgress(std::int64_t number, std::int64_t total) {
  con::GotoXY(1, con::WhereY());
  con::ClearToEndOfRow();
  con::SetColor(color::kLightBlue);
  con::Write("Converting user number ");
  WriteRunningCount(number, total, " Users");
}

}  // namespace

TgtUserRec BuildUserRecord(const SrcUserRec& source, const SrcMacroRec& macros, int* cuts) {
  TgtUserRec target{};
  Byte* t = target.data();
  int cut = ApplyMoves(kUserMoves, t, source.data());
  t[kTgtFlagsWithMember7] |= 0x80;
  PutU16(t, 433, 0);
  PutU16(t, 439, 0);
  PutU16(t, 441, 0);
  PutU8(t, 443, 1);

  const UnixDate date = ToUnixDate(UnpackDateTime(source.data() + kSrcUserDate));
  for (int k = 0; k < kTgtDateEntries; ++k) PutI32(t, kTgtDateTable + 4 * k, date);
  for (std::size_t set : kTgtMemberSets) AddMembers1To250(t + set);

  for (int k = 0; k < kMacroTexts; ++k)
    cut += MoveStr(t, kTgtMacroTexts + (kTgtMacroCapacity + 1) * k, kTgtMacroCapacity,
                   macros.data(), (kMacroTextCapacity + 1) * k, kMacroTextCapacity);
  if (cuts) *cuts = cut;
  return target;
}

void ConvertUsers() {
  con::WriteLine();
  fs::File users = fs::File::Open(SourceDataDir + "user.lst", kSrcUserSize);
  fs::File converted = fs::File::Create(TargetDataDir + "users.dat", kTgtUserSize);
  MacroFile macros;

  const std::int64_t total = users.SizeRecords();
  std::int64_t count = 0;
  SrcUserRec source{};
  while (!users.AtEnd()) {
    users.ReadRecord(source.data());
    bool withMacros = false;
    const SrcMacroRec texts = LoadUserMacros(source, macros, &withMacros);
    int cuts = 0;
    const TgtUserRec target = BuildUserRecord(source, texts, &cuts);
    ShowProgress(++count, total);
    converted.WriteRecord(target.data());
    if (withMacros) note::Add(note::Tally::kMacros);
    if (cuts > 0)
      note::Cut("USER.LST record " + std::to_string(count) + ": " + std::to_string(cuts) +
                    (cuts == 1 ? " text" : " texts") + " cut to fit the target's fields.",
                SourceDataDir + "user.lst");
  }
  note::Add(note::Tally::kUsers, count);
  users.Close();
  converted.Close();
  macros.Close();

  con::Write(" ... ");
  con::SetColor(color::kLightGreen);
}

}  // namespace wm
