// wm2cv-sample DIR [--seed N] [--scale N] [--missing-listings N] [--shape NAME] [--areas N]
// [--force]:
// writes a sample Wendmoor 2.7
// installation (DIR/wendmoor) and a freshly installed Corvanta 1.00
// (DIR/corvanta). The directory strings inside are relative to DIR, so the
// converter is run from DIR. --scale 0 (the default) is the small demo;
// 1 to 100 a large board whose messages grow by 10 000 per step (100 gives
// a million messages and 1.1 GB); a scale past that is a usage error.
// --missing-listings N adds N file areas whose listings are not there.
// --shape NAME makes one part large (see shapes.cpp): a skewed board.
// --areas N adds N message areas of a few messages each (the areas shape,
// counted).

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "sample.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitRefused = 1;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: wm2cv-sample DIR [--seed N] [--scale N] [--missing-listings N] [--shape NAME]\n"
               "                        [--areas N] [--force]\n"
               "Writes a sample Wendmoor 2.7 installation into DIR/wendmoor and a freshly\n"
               "installed Corvanta 1.00 into DIR/corvanta; run the converter from DIR.\n"
               "  --seed N    another sample of the same shape (default 1)\n"
               "  --scale N   0 is the small demo (default); 1 to %d a large board with\n"
               "              N x %d messages\n"
               "  --missing-listings N\n"
               "              N more file areas whose listings (and directories) are\n"
               "              missing: a notice each\n"
               "  --shape NAME\n"
               "              one part made large (more than one may be given):\n",
               sample::kMaxDocumentedScale, sample::kMessagesPerScale);
  for (const sample::Shape& s : sample::kShapes) std::fprintf(to, "                %-9s %s\n", s.name, s.what);
  std::fprintf(to,
               "  --areas N   N more message areas of one to three messages (the areas\n"
               "              shape with a count of its own)\n"
               "  --force     write into DIR even when it is not empty\n"
               "  -h, --help  this text\n");
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "wm2cv-sample: %s\n\n", message.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}

// A whole non-negative number, or -1.
long Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return -1;
  return v;
}

// 1 when `dir` holds anything, 0 when it is empty or not there, -1 when it
// is there but is not a directory.
int HoldsAnything(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return -1;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 1;  // cannot tell: better not to write
  int any = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      any = 1;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// `s` as one word for sh: as it is when nothing in it is special, else quoted.
std::string ShellWord(const std::string& s) {
  bool plain = !s.empty();
  for (char c : s)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./+-:=@%,", c));
  if (plain) return s;
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// How to start the converter that sits beside this program: by its name
// when that is the one the PATH finds (as once both are installed), else by
// its path.
std::string ConverterCommand() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "wm2cv";
  std::string beside(self, std::size_t(n));
  beside.erase(beside.rfind('/') + 1);
  beside += "wm2cv";
  struct stat mine;
  if (::stat(beside.c_str(), &mine) != 0 || ::access(beside.c_str(), X_OK) != 0) return "wm2cv";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    // An empty entry is the current directory.
    const std::string candidate =
        (to == from ? std::string(".") : dirs.substr(from, to - from)) + "/wm2cv";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      // The first one found is the one the shell starts.
      if (st.st_dev == mine.st_dev && st.st_ino == mine.st_ino) return "wm2cv";
      break;
    }
    from = to + 1;
  }
  return ShellWord(beside);
}

// Both installations, each writer in turn; a failure throws.
void Write(sample::Layout& l) {
  l.srcConfig = l.root + "/wendmoor";
  l.srcData = l.root + "/wendmoor/data";
  l.srcMsgs = l.root + "/wendmoor/msgs";
  l.tgtConfig = l.root + "/corvanta";
  l.tgtData = l.root + "/corvanta/data";
  l.tgtMsgs = l.root + "/corvanta/msgs";
  for (const std::string* d : {&l.srcData, &l.srcMsgs, &l.tgtData, &l.tgtMsgs}) sample::MakeDirs(*d);

  sample::WriteConfigFiles(l);
  sample::WriteStringTable(l);
  sample::WriteFileAreas(l);
  sample::WriteMessageAreas(l);
  sample::WriteUsers(l);
}

}  // namespace

int main(int argc, char** argv) {
  sample::Layout l;
  bool force = false;
  bool haveDir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintUsage(stdout);
      return 0;
    }
    if (a == "--force") {
      force = true;
    } else if (a == "--shape") {
      if (i + 1 >= argc || !sample::ApplyShape(l, argv[i + 1]))
        return Usage("--shape needs one of the shapes' names");
      ++i;
    } else if (a == "--seed" || a == "--scale" || a == "--missing-listings" || a == "--areas") {
      const long v = i + 1 < argc ? Number(argv[i + 1]) : -1;
      if (v < 0) return Usage(a + " needs a whole number");
      if (a == "--scale" && v > sample::kMaxDocumentedScale)
        return Usage("--scale must be 0 (the small demo) or 1 to " +
                     std::to_string(sample::kMaxDocumentedScale));
      if (a == "--seed") l.seed = std::uint32_t(v);
      else if (a == "--scale") l.scale = int(v);
      else if (a == "--areas") l.quietAreas = v;
      else l.missingListings = v;
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option '" + a + "'");
    } else if (haveDir) {
      return Usage("unexpected argument '" + a + "' (one directory only)");
    } else {
      l.root = a;
      haveDir = true;
    }
  }
  if (!haveDir) return Usage("no directory given");
  switch (HoldsAnything(l.root)) {
    case -1:
      std::fprintf(stderr, "wm2cv-sample: %s is not a directory\n", l.root.c_str());
      return kExitRefused;
    case 1:
      if (force) break;
      std::fprintf(stderr,
                   "wm2cv-sample: %s is not empty; nothing written (--force writes the sample "
                   "into it all the same)\n",
                   l.root.c_str());
      return kExitRefused;
    default: break;
  }
  try {
    Write(l);
  } catch (const sample::WriteError& e) {
    // A file or directory that cannot be written: one line, no abort.
    std::fprintf(stderr, "wm2cv-sample: %s\n", e.what());
    return kExitRefused;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "wm2cv-sample: out of memory\n");
    return kExitRefused;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wm2cv-sample: %s\n", e.what());
    return kExitRefused;
  }
  std::printf(
      "Wrote a sample Wendmoor 2.7 installation (%s, seed %u) in %s/wendmoor\n"
      "and a freshly installed Corvanta 1.00 in %s/corvanta.\n"
      "To convert it: cd %s && %s, then answer Y, corvanta, wendmoor and Y.\n",
      l.scale == 0 ? "the small demo" : ("scale " + std::to_string(l.scale)).c_str(),
      unsigned(l.seed), l.root.c_str(), l.root.c_str(), ShellWord(l.root).c_str(),
      ConverterCommand().c_str());
  return 0;
}
