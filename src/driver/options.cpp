#include "driver/options.h"

#include <cstdio>

#include "driver/program.h"
#include "platform/dos_path.h"
#include "platform/exit.h"

namespace wm {

namespace {

constexpr const char* kVersion = "wm2cv 1.21";

constexpr const char* kUsage =
    "usage: wm2cv [--check] [--drive X=DIR]... [--corvanta DIR] [--wendmoor DIR]\n"
    "             [--yes] [--messages | --no-messages] [--log FILE | --no-log]\n"
    "\n"
    "Converts the data files of a Wendmoor 2.7 installation into a freshly\n"
    "installed Corvanta 1.00. The program asks for the two directories that\n"
    "hold CORVANTA.DAT and STATUS.DAT; everything else comes from there.\n"
    "\n"
    "  --check          rehearse the whole conversion and report everything it\n"
    "                   would meet; nothing is written anywhere\n"
    "  --drive X=DIR    DOS drive X: is the host directory DIR (repeatable).\n"
    "                   Without a mapping C: is the host root /.\n"
    "  --corvanta DIR   the directory that holds CORVANTA.DAT (not asked)\n"
    "  --wendmoor DIR   the directory that holds STATUS.DAT (not asked)\n"
    "  --yes            go on without asking\n"
    "  --messages       convert the message bases (not asked)\n"
    "  --no-messages    leave the message bases out (not asked)\n"
    "  --log FILE       write the log to FILE (default: WM2CV.LOG beside\n"
    "                   CORVANTA.DAT; --check writes one only with --log)\n"
    "  --no-log         write no log\n"
    "  -h, --help       this text\n"
    "  --version        the version\n";

Options g_options;

bool ParseDrive(const std::string& mapping) {
  if (mapping.size() < 3 || mapping[1] != '=') return false;
  char letter = mapping[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  dos::MapDrive(letter, mapping.substr(2));
  return true;
}

int Usage(const char* what, const std::string& arg) {
  std::fprintf(stderr, "wm2cv: %s '%s'\n\n%s", what, arg.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& out) {
  out = Options{};
  out.commandLine = args;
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
    if (a == "--drive" && hasValue && ParseDrive(args[i + 1])) {
      ++i;
      continue;
    }
    if (a.rfind("--drive=", 0) == 0 && ParseDrive(a.substr(8))) continue;
    if (a == "--check") { out.check = true; continue; }
    if (a == "--yes") { out.yes = true; continue; }
    if (a == "--messages") { out.messages = true; continue; }
    if (a == "--no-messages") { out.messages = false; continue; }
    if (a == "--no-log") { out.noLog = true; continue; }
    if ((a == "--corvanta" || a == "--wendmoor" || a == "--log") && hasValue) {
      std::optional<std::string>& slot =
          a == "--corvanta" ? out.corvantaDir : a == "--wendmoor" ? out.wendmoorDir : out.logFile;
      slot = args[++i];
      continue;
    }
    return Usage("unknown option", a);
  }
  return -1;
}

const char* VersionText() { return kVersion; }

int ApplyOptions(const std::vector<std::string>& args) { return ParseOptions(args, g_options); }

const Options& RunOptions() { return g_options; }

}  // namespace wm
