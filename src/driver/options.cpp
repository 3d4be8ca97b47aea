#include "driver/options.h"

#include <cstdio>
#include <cstring>

#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/workers.h"

namespace wm {

namespace {

constexpr const char* kVersion = "wm2cv 1.21";

constexpr const char* kUsage =
    "usage: wm2cv [--check] [--drive X=DIR]... [--corvanta DIR] [--wendmoor DIR]\n"
    "             [--yes] [--messages | --no-messages] [--log FILE | --no-log]\n"
    "             [--jobs N] [--no-sync] [-k | --keep-going]\n"
    "\n"
    "Converts the data files of a Wendmoor 2.7 installation into a freshly\n"
    "installed Corvanta 1.00. The program asks for the two directories that\n"
    "hold CORVANTA.DAT and STATUS.DAT; everything else comes from there. An\n"
    "option below answers its question, which is shown as if typed.\n"
    "\n"
    "  --check          rehearse the whole conversion and report everything it\n"
    "                   would meet; nothing is written anywhere\n"
    "  --drive X=DIR    DOS drive X: is the host directory DIR (repeatable).\n"
    "                   Without a mapping C: is the host root /.\n"
    "  --corvanta DIR   the directory that holds CORVANTA.DAT (not asked; one\n"
    "                   without it ends the run with exit code 1)\n"
    "  --wendmoor DIR   the directory that holds STATUS.DAT (the same)\n"
    "  --yes            answer yes to \"Would you like to continue?\"\n"
    "  --messages       convert the message bases (not asked)\n"
    "  --no-messages    leave the message bases out (not asked)\n"
    "  --log FILE       write the log to FILE (default: WM2CV.LOG beside\n"
    "                   CORVANTA.DAT; --check writes one only with --log)\n"
    "  --no-log         write no log\n"
    "  --jobs N         share the work among N workers, 1 to 8 (default: one\n"
    "                   per processor, at most 4; 1 converts one file at a time)\n"
    "  --no-sync        do not wait for the converted files to reach the disk\n"
    "                   before the closing notes (faster; a power cut soon\n"
    "                   after may lose what the notes said was converted)\n"
    "  -k, --keep-going leave a message area, a listing or the users from a\n"
    "                   damaged record on as far as they got, warn, and go on\n"
    "                   (exit code: the first such failure's); with --check,\n"
    "                   rehearse that\n"
    "  -h, --help       this text\n"
    "  --version        the version\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "wm2cv: %s\n\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

int Usage(const char* what, const std::string& arg) {
  return Usage(std::string(what) + " '" + arg + "'");
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

struct Mapping {
  char letter;
  std::string dir;
};

// One X=DIR mapping: "" and `out` filled in, or what is wrong with it.
std::string ParseDrive(const std::string& m, const std::vector<Mapping>& earlier, Mapping& out) {
  const std::string quoted = "--drive '" + m + "': ";
  const std::size_t eq = m.find('=');
  if (m.empty()) return "--drive needs a mapping X=DIR";
  if (eq == std::string::npos)
    return quoted + "no directory given (a mapping is X=DIR, as in C=/srv/board)";
  const std::string drive = m.substr(0, eq);
  if (drive.empty()) return quoted + "no drive letter before '='";
  if (drive.size() == 2 && IsLetter(drive[0]) && drive[1] == ':')
    return quoted + "the drive is written without its colon (" + drive.substr(0, 1) + "=DIR)";
  if (drive.size() != 1 || !IsLetter(drive[0]))
    return quoted + "a drive is one letter, A to Z";
  if (eq + 1 == m.size()) return quoted + "no directory after '='";
  const char letter = Upper(drive[0]);
  for (const Mapping& e : earlier)
    if (e.letter == letter)
      return quoted + "drive " + std::string(1, letter) + ": is already mapped to " + e.dir;
  std::string dir = m.substr(eq + 1);
  int err = 0;
  if (!fs::IsHostDirectory(dir, &err))
    return quoted + dir + " is not a directory (" + std::strerror(err) + ")";
  out = Mapping{letter, std::move(dir)};
  return "";
}

// A number of workers, 1 to kMaxJobs: "" and `out` set, or what is wrong.
constexpr int kMaxJobs = 8;
std::string ParseJobs(const std::string& v, int& out) {
  const std::string quoted = "--jobs '" + v + "': ";
  if (v.empty()) return "--jobs needs a number of workers";
  long n = 0;
  for (char c : v)
    if (c < '0' || c > '9') return quoted + "not a number";
  for (char c : v) {
    n = n * 10 + (c - '0');
    if (n > kMaxJobs) break;
  }
  if (n < 1 || n > kMaxJobs) return quoted + "give 1 to " + std::to_string(kMaxJobs) + " workers";
  out = int(n);
  return "";
}

// True when args[i] is `name`, given as "NAME VALUE" (the value taken, i
// moved past it; none at the end) or as "NAME=VALUE".
bool TakesValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                std::string& value) {
  const std::string& a = args[i];
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (a != name) return false;
  value = i + 1 < args.size() ? args[++i] : std::string();
  return true;
}

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& out) {
  out = Options{};
  out.commandLine = args;
  std::vector<Mapping> drives;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--version") {
      std::printf("%s\n", kVersion);
      return kExitOk;
    }
    std::string value;
    if (TakesValue(args, i, "--drive", value)) {
      Mapping m;
      std::string wrong = ParseDrive(value, drives, m);
      if (!wrong.empty()) return Usage(wrong);
      drives.push_back(std::move(m));
      continue;
    }
    if (TakesValue(args, i, "--jobs", value)) {
      std::string wrong = ParseJobs(value, out.jobs);
      if (!wrong.empty()) return Usage(wrong);
      continue;
    }
    if (a == "--check") { out.check = true; continue; }
    if (a == "--yes") { out.yes = true; continue; }
    if (a == "--messages") { out.messages = true; continue; }
    if (a == "--no-messages") { out.messages = false; continue; }
    if (a == "--no-log") { out.noLog = true; continue; }
    if (a == "--no-sync") { out.noSync = true; continue; }
    if (a == "--keep-going" || a == "-k") { out.keepGoing = true; continue; }
    if (a == "--no-pager") { out.noPager = true; continue; }
    if (a == "--corvanta" || a == "--wendmoor" || a == "--log") {
      if (!hasValue) return Usage(a + (a == "--log" ? " needs a file" : " needs a directory"));
      std::optional<std::string>& slot =
          a == "--corvanta" ? out.corvantaDir : a == "--wendmoor" ? out.wendmoorDir : out.logFile;
      slot = args[++i];
      continue;
    }
    if (a.empty() || a[0] != '-') return Usage("unexpected argument", a);
    return Usage("unknown option", a);
  }
  // Mappings take effect only once the whole line is known to be right.
  for (Mapping& m : drives) dos::MapDrive(m.letter, std::move(m.dir));
  return -1;
}

const char* VersionText() { return kVersion; }

}  // namespace wm
