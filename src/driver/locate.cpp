#include "driver/locate.h"

#include <algorithm>
#include <vector>

#include "platform/console/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/config/main_config_layout.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"

namespace wm {

namespace {

constexpr std::size_t kMaxDir = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The answer as a directory: blanks around it are not part of it, an answer
// that names the file itself stands for the file's directory, and a
// backslash is added unless it ends in one.
std::string AsDirectory(std::string answer, std::string_view file) {
  while (!answer.empty() && IsBlank(answer.back())) answer.pop_back();
  std::size_t lead = 0;
  while (lead < answer.size() && IsBlank(answer[lead])) ++lead;
  answer.erase(0, lead);
  std::size_t cut = answer.find_last_of("\\/");
  std::size_t nameAt = cut != std::string::npos           ? cut + 1
                       : answer.size() >= 2 && answer[1] == ':' ? 2
                                                                : 0;
  if (nameAt < answer.size() && dos::UpperAscii(answer.substr(nameAt)) == dos::UpperAscii(file)) {
    answer.erase(nameAt);
    if (answer.empty()) return ".\\";
  }
  if (answer.empty() || answer.back() != '\\') answer += '\\';
  return answer;
}

// The host path a DOS path stands for, as far as its directories exist and
// as written from there on.
std::string HostPathFor(std::string dosPath) {
  std::string rest;
  for (;;) {
    dos::Resolved r = dos::Resolve(dosPath);
    if (r.error == 0) {
      if (rest.empty()) return r.host;
      return r.host + (!r.host.empty() && r.host.back() == '/' ? "" : "/") + rest;
    }
    while (!dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/')) dosPath.pop_back();
    std::size_t cut = dosPath.find_last_of("\\/");
    if (cut == std::string::npos) return {};
    std::string name = dosPath.substr(cut + 1);
    rest = rest.empty() ? name : name + "/" + rest;
    dosPath.erase(cut + 1);
  }
}

// What a failed answer looked at: a drive letter without a mapping, or the
// host file it was looking for.
std::string WhereItLooked(const std::string& answer, const std::string& dosPath) {
  std::size_t lead = 0;
  while (lead < answer.size() && IsBlank(answer[lead])) ++lead;
  const std::string a = answer.substr(lead);
  if (a.size() >= 2 && a[1] == ':' && dos::Resolve(a.substr(0, 2)).error != 0) {
    const std::string d(1, dos::UpperAscii(a.substr(0, 1))[0]);
    return "Drive " + d + ": is not mapped; map it with --drive " + d + "=DIR";
  }
  const std::string host = HostPathFor(dosPath);
  return "Looked for " + (host.empty() ? dosPath : host);
}

// A text that fits one row of the window: a long one keeps its end.
std::string OneRow(const std::string& text) {
  const std::size_t width = std::size_t(con::ScreenModel().WindowRight() -
                                        con::ScreenModel().WindowLeft());  // one short of it
  if (text.size() <= width) return text;
  return "..." + text.substr(text.size() - (width - 3));
}

// Clears the `n` window rows below the cursor's and leaves the cursor where it was.
void ClearRowsBelow(int n) {
  const Screen& s = con::ScreenModel();
  const int height = s.WindowBottom() - s.WindowTop() + 1;
  const int x = con::WhereX(), y = con::WhereY();
  for (int k = 1; k <= n && y + k <= height; ++k) {
    con::GotoXY(1, y + k);
    con::ClearToEndOfRow();
  }
  con::GotoXY(x, y);
}

// Asks until `file` opens in the directory typed. A failed answer leaves the
// message two rows below the question and what was looked at on the row
// under it; the question is asked again on its own row, and once answered
// the rows of the failures are cleared. An answer given as an option is
// shown as if typed, and one that fails ends the run: nobody is there to try
// again.
std::string AskForDirectory(std::string_view question, std::string_view file, int questionColor,
                            int answerColor, const std::optional<std::string>& given,
                            std::string_view option) {
  const Screen& screen = con::ScreenModel();
  const int width = screen.WindowRight() - screen.WindowLeft() + 1;
  int dirty = 0;  // rows below the question's first row that a failure wrote
  for (;;) {
    con::SetColor(questionColor);
    con::Write(question);
    con::SetColor(answerColor);
    std::string answer;
    if (given) {
      answer = *given;
      con::WriteHost(answer);  // typed as an option: the host's text
      con::WriteLine();
    } else {
      answer = con::ReadLine();
    }
    // The rows the question and its answer took, the empty one after a row
    // filled to its end included: the cursor is on the row after them.
    const int used = int(question.size() + answer.size()) / width + 1;
    const std::string dir = AsDirectory(answer, file);
    const std::string path = dir + std::string(file);
    if (std::optional<fs::File> f = fs::File::TryOpen(path)) {
      f->Close();
      ClearRowsBelow(dirty - used);
      return dir;
    }
    const std::string where = WhereItLooked(answer, path);
    con::SetColor(color::kLightRed);
    con::WriteLine();
    con::ClearToEndOfRow();
    con::WriteLine("File NOT found, please try again.");
    con::ClearToEndOfRow();
    con::WriteHost(OneRow(where));  // a path of this machine
    con::WriteLine();
    if (given)
      StopConversion("File NOT found, please try again. " + where, path,
                     "give " + std::string(option) + " the directory that holds " +
                         std::string(file));
    dirty = std::max(dirty, used + 2);
    const int top = con::WhereY() - (used + 3);
    for (int k = used - 1; k >= 0; --k) {
      con::GotoXY(1, top + k);
      con::ClearToEndOfRow();
    }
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

void LocateInstallations(Run& run) {
  Directories& dirs = run.dirs;
  con::WriteLine();
  dirs.targetConfig =
      AskForDirectory("Where is your copy of CORVANTA.DAT located? : ", "CORVANTA.DAT",
                      color::kLightBlue, color::kLightCyan, run.options.corvantaDir, "--corvanta");
  con::WriteLine();
  con::WriteLine();
  con::ClearToEndOfRow();
  con::WriteLine();
  con::GotoXY(1, con::WhereY() - 2);

  dirs.sourceConfig =
      AskForDirectory("Where is your copy of STATUS.DAT located? : ", "STATUS.DAT",
                      color::kLightCyan, color::kLightBlue, run.options.wendmoorDir, "--wendmoor");
  con::WriteLine();
  con::WriteLine();
  con::WriteLine();
  con::GotoXY(1, con::WhereY() - 2);
  con::ClearToEndOfRow();

  std::vector<Byte> target = ReadFirstRecord(dirs.targetConfig + "CORVANTA.DAT", kTgtConfigSize);
  dirs.targetData = GetStr(target.data(), kTgtDataDir, kMaxDir);
  dirs.targetMsg = GetStr(target.data(), kTgtMsgDir, kMaxDir);

  std::vector<Byte> source = ReadFirstRecord(dirs.sourceConfig + "STATUS.DAT", kSrcConfigSize);
  dirs.sourceData = GetStr(source.data(), kSrcDataDir, kMaxDir);
  dirs.sourceMsg = GetStr(source.data(), kSrcMsgDir, kMaxDir);
}

bool FileExists(std::string_view path) { return dos::FileExists(path); }

}  // namespace wm
