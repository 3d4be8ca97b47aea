// The area's rows on the screen.
#include "convert/messages/area_screen.h"

#include <vector>

#include "platform/console/colors.h"
#include "common/directories.h"
#include "platform/console/running_count.h"
#include "convert/users/user_layout.h"
#include "platform/console/console.h"
#include "platform/files/file.h"

namespace wm {

namespace {

// Draws an area's rows at the console's current cursor and colour, which all the functions share.
// Name colours come from a table copied out of the first user record, and a null table leaves only
// the codes out. Notices listed under a finished area go through the same routine as single ones.
constexpr char kColorCode = 3;

}  // namespace

std::string ColorTableFile(const Directories& dirs) { return dirs.sourceData + "USER.LST"; }

std::optional<ColorTable> LoadColorTable(const Directories& dirs) {
  std::optional<fs::File> users = fs::File::TryOpen(ColorTableFile(dirs), kSrcUserSize);
  if (!users) return std::nullopt;
  if (users->SizeRecords() < 1) {
    users->Close();
    return std::nullopt;
  }
  std::vector<Byte> rec(kSrcUserSize);
  users->ReadRecord(rec.data());
  users->Close();
  ColorTable table;
  CopyBytes(table.data(), 0, rec.data(), kSrcColorAttributes, table.size());
  return table;
}

void ShowAreaName(std::string_view name, const ColorTable* colors) {
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != kColorCode) continue;
    con::WriteData(name.substr(runStart, i - runStart));
    if (i + 1 < name.size() && colors != nullptr) {
      // The cast keeps characters above 127 from becoming negative indexes. An entry of 158 gives
      // colour 14 (158 % 16) and background 1 (9 % 8), so the top bit is dropped.
      Byte entry = (*colors)[Byte(name[i + 1])];
      con::SetColor(entry % 16);
      con::SetBackground((entry / 16) % 8);
    }
    ++i;  // the code's character (none when the byte 3 is the last one)
    runStart = i + 1;
  }
  // With byte 3 last in a 3-character name, runStart is 4, past the end, where substr would throw.
  if (runStart < name.size()) con::WriteData(name.substr(runStart));
  con::SetColor(color::kLightBlue);
}

void ShowProgress(int column, std::int64_t number, std::int64_t total) {
  con::SetColor(color::kLightBlue);
  con::GotoXY(column, con::WhereY());
  // Clears the earlier text first, so that a shorter count leaves no old characters behind it.
  con::ClearToEndOfRow();
  WriteRunningCount(number, total, " msgs");
}

void ShowAreaDone(int column, std::string_view fileBase, const std::vector<std::string>& below) {
  con::GotoXY(column, con::WhereY());
  con::ClearToEndOfRow();
  con::SetColor(color::kLightGreen);
  con::WriteLine("Done.");
  if (below.empty()) {
    con::WriteLine();
    return;
  }
  for (const std::string& rest : below) ShowAreaNotice(fileBase, rest);
  // What follows is shown as it is after any area.
  con::SetColor(color::kLightGreen);
  con::WriteLine();
}

void ShowSkipNotice(std::string_view fileBase, std::string_view reason) {
  con::SetColor(color::kLightCyan);
  con::WriteData(fileBase);
  con::SetColor(color::kLightBlue);
  con::WriteLine(reason);
  con::WriteLine();
}

void ShowAreaNotice(std::string_view fileBase, std::string_view rest) {
  // Ends the row only when something stands on it, so consecutive notices have no empty rows
  // between them.
  if (con::WhereX() != 1) con::WriteLine();
  con::SetColor(color::kLightRed);
  con::WriteData(fileBase);
  con::WriteLine(rest);
}

}  // namespace wm
