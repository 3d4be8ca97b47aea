#include <cstdio>

#include "driver/program.h"
#include "platform/dos_path.h"
#include "platform/exit.h"

namespace wm {

namespace {

constexpr const char* kVersion = "wm2cv 1.21";

constexpr const char* kUsage =
    "usage: wm2cv [--drive X=DIR]...\n"
    "\n"
    "Converts the data files of a Wendmoor 2.7 installation into a freshly\n"
    "installed Corvanta 1.00. The program asks for the two directories that\n"
    "hold CORVANTA.DAT and STATUS.DAT; everything else comes from there.\n"
    "\n"
    "  --drive X=DIR  DOS drive X: is the host directory DIR (repeatable).\n"
    "                 Without a mapping C: is the host root /.\n"
    "  --help         this text\n"
    "  --version      the version\n";

bool ParseDrive(const std::string& mapping) {
  if (mapping.size() < 3 || mapping[1] != '=') return false;
  char letter = mapping[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  dos::MapDrive(letter, mapping.substr(2));
  return true;
}

}  // namespace

int ApplyOptions(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    if (a == "--version") {
      std::printf("%s\n", kVersion);
      return kExitOk;
    }
    if (a == "--drive" && i + 1 < args.size() && ParseDrive(args[i + 1])) {
      ++i;
      continue;
    }
    if (a.rfind("--drive=", 0) == 0 && ParseDrive(a.substr(8))) continue;
    std::fprintf(stderr, "wm2cv: unknown option '%s'\n\n%s", a.c_str(), kUsage);
    return kExitUsage;
  }
  return -1;
}

}  // namespace wm
