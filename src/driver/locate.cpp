#include "driver/locate.h"

#include <vector>

#include "common/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/config/main_config_layout.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/file.h"

namespace wm {

namespace {

constexpr std::size_t kMaxDir = 255;

// The answer as a directory: a backslash added unless it ends in one.
std::string AsDirectory(std::string answer) {
  if (answer.empty() || answer.back() != '\\') answer += '\\';
  return answer;
}

// Asks until `file` opens in the directory typed. A failed answer leaves the
// message two rows below the question, which is asked again on its own row.
std::string AskForDirectory(std::string_view question, std::string_view file, int questionColor,
                            int answerColor) {
  for (;;) {
    con::SetColor(questionColor);
    con::Write(question);
    con::SetColor(answerColor);
    std::string dir = AsDirectory(con::ReadLine());
    if (std::optional<fs::File> f = fs::File::TryOpen(dir + std::string(file))) {
      f->Close();
      return dir;
    }
    con::SetColor(color::kLightRed);
    con::WriteLine();
    con::WriteLine("File NOT found, please try again.");
    con::GotoXY(1, con::WhereY() - 3);
    con::ClearToEndOfRow();
  }
}

// Record 0 of a configuration file.
std::vector<Byte> ReadFirstRecord(const std::string& path, std::size_t size) {
  std::vector<Byte> rec(size);
  fs::File f = fs::File::Open(path, size);
  f.ReadRecord(rec.data());
  f.Close();
  return rec;
}

}  // namespace

void LocateInstallations() {
  con::WriteLine();
  TargetConfigDir = AskForDirectory("Where is your copy of CORVANTA.DAT located? : ",
                                    "CORVANTA.DAT", color::kLightBlue, color::kLightCyan);
  con::WriteLine();
  con::WriteLine();
  con::ClearToEndOfRow();
  con::WriteLine();
  con::GotoXY(1, con::WhereY() - 2);

  SourceConfigDir = AskForDirectory("Where is your copy of STATUS.DAT located? : ", "STATUS.DAT",
                                    color::kLightCyan, color::kLightBlue);
  con::WriteLine();
  con::WriteLine();
  con::WriteLine();
  con::GotoXY(1, con::WhereY() - 2);
  con::ClearToEndOfRow();

  std::vector<Byte> target = ReadFirstRecord(TargetConfigDir + "CORVANTA.DAT", kTgtConfigSize);
  TargetDataDir = GetStr(target.data(), kTgtDataDir, kMaxDir);
  TargetMsgDir = GetStr(target.data(), kTgtMsgDir, kMaxDir);

  std::vector<Byte> source = ReadFirstRecord(SourceConfigDir + "STATUS.DAT", kSrcConfigSize);
  SourceDataDir = GetStr(source.data(), kSrcDataDir, kMaxDir);
  SourceMsgDir = GetStr(source.data(), kSrcMsgDir, kMaxDir);
}

bool FileExists(std::string_view path) { return dos::FileExists(path); }

}  // namespace wm
