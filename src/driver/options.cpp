/*
 * Turns the command line into an Options value or an exit code: a result of 0 or more ends the
 * process with it, -1 lets the run go on. ParseOptions passes the words through getopt_long in one
 * loop, where helpers check a value and return a message, empty when it is right; the first
 * mistake goes to standard error and ends the scan. Drive mappings wait in a local list until the
 * last check has passed, so a refused line maps nothing. CheckAnswersGiven judges the filled
 * Options and therefore comes after it.
 */
#include "driver/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/workers.h"

// The build sets the version from the project's one, its only place.
#ifndef WM2CV_VERSION
#error "WM2CV_VERSION is set by the build (CMakeLists.txt)"
#endif

namespace wm {

namespace {

constexpr const char* kVersion = "wm2cv " WM2CV_VERSION;

// The limit of 8 workers and the defaults of 4 and 8 stand here as plain text, so a change to
// kMaxJobs or to the default worker counts has to be made here too.
constexpr const char* kUsage =
    "usage: wm2cv [--check] [--drive X=DIR]... [--corvanta DIR] [--wendmoor DIR]\n"
    "             [--yes] [--messages | --no-messages] [--log FILE | --no-log]\n"
    "             [-j N | --jobs N] [--no-sync] [-k | --keep-going] [--no-pager]\n"
    "\n"
    "Converts the data files of a Wendmoor 2.7 installation into a freshly\n"
    "installed Corvanta 1.00. The program asks for the two directories that\n"
    "hold CORVANTA.DAT and STATUS.DAT; everything else comes from there. An\n"
    "option below answers its question, which is shown as if typed. With the\n"
    "input not a terminal, either every answer is an option or none is.\n"
    "An option's value follows it or an '=' (--log FILE, --log=FILE).\n"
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
    "  -j, --jobs N     share the work among N workers, 1 to 8 (default: one\n"
    "                   per processor, at most 4, with --check 8; 1 converts\n"
    "                   one file at a time)\n"
    "  --no-sync        do not wait for the converted files to reach the disk\n"
    "                   before the closing notes (faster; a power cut soon\n"
    "                   after may lose what the notes said was converted)\n"
    "  -k, --keep-going leave a message area, a listing or the users from a\n"
    "                   damaged record on as far as they got, warn, and go on\n"
    "                   (exit code: the first such failure's); with --check,\n"
    "                   rehearse that\n"
    "  --no-pager       show the summary whole, never stopping at \"-- more --\"\n"
    "  -h, --help       this text\n"
    "  -V, --version    the version\n";

// A mistake on the command line: what is wrong and where to read more, not
// the whole text.
int Usage(const std::string& message) {
  // The message quotes the user's own words, so it goes in as an argument and a '%' in it prints
  // as it is.
  std::fprintf(stderr, "wm2cv: %s\nTry 'wm2cv --help'.\n", message.c_str());
  return kExitUsage;
}

int Usage(const char* what, const std::string& arg) {
  return Usage(std::string(what) + " '" + arg + "'");
}

// Plain ASCII ranges: the locale has no say, and a byte above 127, negative where char is signed,
// is no letter.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

struct Mapping {
  char letter;
  std::string dir;
};

// One X=DIR mapping: "" and `out` filled in, or what is wrong with it.
std::string ParseDrive(const std::string& m, const std::vector<Mapping>& earlier, Mapping& out) {
  const std::string quoted = "--drive '" + m + "': ";
  // The first '=' splits the mapping, so a directory may hold more of them: C=/srv/a=b maps C to
  // /srv/a=b.
  const std::size_t eq = m.find('=');
  if (m.empty()) return "--drive needs a mapping X=DIR";
  if (eq == std::string::npos)
    return quoted + "no directory given (a mapping is X=DIR, as in C=/srv/board)";
  const std::string drive = m.substr(0, eq);
  if (drive.empty()) return quoted + "no drive letter before '='";
  // C:=/srv would fail the one-letter test below as well; caught first, it gets the message that
  // shows the right form.
  if (drive.size() == 2 && IsLetter(drive[0]) && drive[1] == ':')
    return quoted + "the drive is written without its colon (" + drive.substr(0, 1) + "=DIR)";
  if (drive.size() != 1 || !IsLetter(drive[0]))
    return quoted + "a drive is one letter, A to Z";
  if (eq + 1 == m.size()) return quoted + "no directory after '='";
  const char letter = Upper(drive[0]);
  // Both letters are in upper case by now, so c=/a followed by C=/b counts as the same drive
  // twice.
  for (const Mapping& e : earlier)
    if (e.letter == letter)
      return quoted + "drive " + std::string(1, letter) + ": is already mapped to " + e.dir;
  std::string dir = m.substr(eq + 1);
  int err = 0;
  if (!fs::IsHostDirectory(dir, &err))
    return quoted + dir + " is not a directory (" + std::strerror(err) + ")";
  // Reached after every test has passed; a refused mapping leaves `out` as it was.
  out = Mapping{letter, std::move(dir)};
  return "";
}

// A number of workers, 1 to kMaxJobs: "" and `out` set, or what is wrong.
constexpr int kMaxJobs = 8;
std::string ParseJobs(const std::string& v, int& out) {
  const std::string quoted = "--jobs '" + v + "': ";
  if (v.empty()) return "--jobs needs a number of workers";
  long n = 0;
  // All characters are checked before any is counted, so 99x is "not a number" rather than out of
  // range; a sign or a blank fails here too.
  for (char c : v)
    if (c < '0' || c > '9') return quoted + "not a number";
  for (char c : v) {
    n = n * 10 + (c - '0');
    // Stopping above the limit keeps a long row of digits from overflowing: 123 gives 1, then 12,
    // and ends there. Leading zeros do no harm, 08 is 8.
    if (n > kMaxJobs) break;
  }
  if (n < 1 || n > kMaxJobs) return quoted + "give 1 to " + std::to_string(kMaxJobs) + " workers";
  out = int(n);
  return "";
}

// The options getopt_long reads: the long ones by name (a unique prefix of
// a name is taken for it, as the C library does), the single letters by
// their letter.
enum OptionId : int {
  // An option with a single letter has that letter as its id, so -j and --jobs reach the same
  // case. The long-only ids start at 256, above any character, and so cannot meet a letter or the
  // '?' and ':' that getopt_long returns.
  kHelp = 'h',
  kShowVersion = 'V',
  kJobs = 'j',
  kKeepGoing = 'k',
  kCheck = 256,
  kDrive,
  kCorvanta,
  kWendmoor,
  kYes,
  kMessages,
  kNoMessages,
  kLog,
  kNoLog,
  kNoSync,
  kNoPager,
};

// With a null flag getopt_long returns the last field, the id. The row of nulls ends the table for
// it and for the loops below, which stop at a null name.
const option kLongOptions[] = {
    {"check", no_argument, nullptr, kCheck},
    {"drive", required_argument, nullptr, kDrive},
    {"corvanta", required_argument, nullptr, kCorvanta},
    {"wendmoor", required_argument, nullptr, kWendmoor},
    {"yes", no_argument, nullptr, kYes},
    {"messages", no_argument, nullptr, kMessages},
    {"no-messages", no_argument, nullptr, kNoMessages},
    {"log", required_argument, nullptr, kLog},
    {"no-log", no_argument, nullptr, kNoLog},
    {"jobs", required_argument, nullptr, kJobs},
    {"no-sync", no_argument, nullptr, kNoSync},
    {"keep-going", no_argument, nullptr, kKeepGoing},
    {"no-pager", no_argument, nullptr, kNoPager},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kShowVersion},
    {nullptr, 0, nullptr, 0},
};

// '+': the options stop at the first argument that is none (every such one
// is a mistake, said in the order given); ':': a missing value is told
// apart from an unknown option.
constexpr const char* kShortOptions = "+:hVj:k";

const option* OptionWithId(int id) {
  for (const option* o = kLongOptions; o->name; ++o)
    if (o->val == id) return o;
  return nullptr;
}

// The id must be in kLongOptions: the row found is used without a test for null.
std::string LongName(int id) { return std::string("--") + OptionWithId(id)->name; }

// What a value-taking option says when its value is missing or empty.
std::string NeedsValue(int id) {
  // The drive and jobs texts match what ParseDrive and ParseJobs say of an empty value, so --jobs
  // at the end of the line and --jobs= read alike.
  switch (id) {
    case kDrive: return "--drive needs a mapping X=DIR";
    case kJobs: return "--jobs needs a number of workers";
    case kLog: return "--log needs a file";
    default: return LongName(id) + " needs a directory";
  }
}

// The mistake getopt_long met in `arg` (returned '?', with `id` its optopt).
std::string Mistake(const std::string& arg, int id) {
  // optopt holds the option's id when a long one was given a value it does not take (--yes=1), the
  // letter when a short one is unknown, and 0 when a long name is unknown or ambiguous.
  if (id != 0 && OptionWithId(id)) return LongName(id) + " takes no value";
  if (id != 0) return "unknown option '-" + std::string(1, char(id)) + "'";
  // A long one: unknown, or a prefix of more than one name.
  std::string name = arg.substr(2);
  // A value after '=' is no part of the name: --c=1 is looked up as c.
  name = name.substr(0, name.find('='));
  std::string candidates;
  int matches = 0;
  for (const option* o = kLongOptions; o->name; ++o)
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      // The count before this match picks the separator. For --c the list becomes "--check,
      // --corvanta" and the count 2, which makes it ambiguous.
      candidates += (matches++ ? ", --" : "--") + std::string(o->name);
    }
  if (matches > 1) return "option '--" + name + "' is ambiguous (" + candidates + ")";
  return "unknown option '--" + name + "'";
}

}  // namespace

int ParseOptions(const std::vector<std::string>& args, Options& out) {
  // Values of an earlier call are dropped first. After a mistake `out` may be partly filled, so it
  // counts only when the result is -1.
  out = Options{};
  out.commandLine = args;
  // The line as getopt_long takes it, a program name first.
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back("wm2cv");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not grow or change until the scan
  // is over.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = int(words.size());
  // A fresh scan each call (0 starts getopt over, its state included), and
  // no messages of its own: the mistakes are said here.
  optind = 0;
  opterr = 0;

  std::vector<Mapping> drives;
  bool messagesGiven = false, noMessagesGiven = false;
  for (;;) {
    // optind is 0 before the first call, which begins at word 1. Within grouped letters such as
    // -kx it stays on the same word, and '+' keeps the words in their order, so `at` indexes
    // `words` correctly for the messages.
    const int at = optind == 0 ? 1 : optind;  // the word being read
    const int id = ::getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (id == -1) break;
    // optarg is null for an option without a value, and a string cannot be built from null.
    const std::string value = optarg ? optarg : "";
    switch (id) {
      // Help and version end the scan at once: a mistake after them goes unread, one before them
      // has already been reported.
      case kHelp: std::fputs(kUsage, stdout); return kExitOk;
      case kShowVersion: std::printf("%s\n", kVersion); return kExitOk;
      case ':': return Usage(NeedsValue(optopt));
      case '?': return Usage(Mistake(words[std::size_t(at)], optopt));
      case kDrive: {
        Mapping m;
        std::string wrong = ParseDrive(value, drives, m);
        if (!wrong.empty()) return Usage(wrong);
        drives.push_back(std::move(m));
        break;
      }
      case kJobs: {
        // A repeated option overwrites the earlier value, so -j 2 -j 4 gives 4; the same holds for
        // the directories and the log file.
        std::string wrong = ParseJobs(value, out.jobs);
        if (!wrong.empty()) return Usage(wrong);
        break;
      }
      case kCorvanta:
      case kWendmoor:
      case kLog:
        // getopt_long accepts --log= as a value of no characters, so the empty one is refused
        // here.
        if (value.empty()) return Usage(NeedsValue(id));
        (id == kCorvanta ? out.corvantaDir : id == kWendmoor ? out.wendmoorDir : out.logFile) = value;
        break;
      case kCheck: out.check = true; break;
      case kYes: out.yes = true; break;
      // out.messages keeps just the later of the two answers; the separate flags remember that
      // both were given, whatever their order, for the check after the loop.
      case kMessages: out.messages = true; messagesGiven = true; break;
      case kNoMessages: out.messages = false; noMessagesGiven = true; break;
      case kNoLog: out.noLog = true; break;
      case kNoSync: out.noSync = true; break;
      case kKeepGoing: out.keepGoing = true; break;
      case kNoPager: out.noPager = true; break;
      default: return Usage("unknown option", words[std::size_t(at)]);
    }
  }
  // The scan also ends at the first word that is no option, leaving optind on it: in "foo --yes",
  // foo is reported and --yes is not read.
  if (optind < argc) return Usage("unexpected argument", words[std::size_t(optind)]);
  if (messagesGiven && noMessagesGiven)
    return Usage("--messages and --no-messages contradict each other");
  if (out.logFile && out.noLog) return Usage("--log and --no-log contradict each other");
  // Mappings take effect only once the whole line is known to be right.
  for (Mapping& m : drives) dos::MapDrive(m.letter, std::move(m.dir));
  return -1;
}

int CheckAnswersGiven(const Options& options, bool inputIsTerminal) {
  // Just the options that answer a question count here; --log or --jobs alone leaves the questions
  // to be read from the input.
  const bool any = options.yes || options.corvantaDir || options.wendmoorDir || options.messages;
  if (inputIsTerminal || !any) return -1;
  std::vector<std::string> missing;
  if (!options.yes) missing.push_back("--yes");
  if (!options.corvantaDir) missing.push_back("--corvanta DIR");
  if (!options.wendmoorDir) missing.push_back("--wendmoor DIR");
  if (!options.messages) missing.push_back("--messages (or --no-messages)");
  if (missing.empty()) return -1;
  std::string list = missing[0];
  // The last item is joined with "and", those before it with commas: three missing ones read "a, b
  // and c". At least one answer was given, so no more than three can be missing.
  for (std::size_t k = 1; k < missing.size(); ++k)
    list += (k + 1 == missing.size() ? " and " : ", ") + missing[k];
  return Usage("missing " + list +
               ": the input is not a terminal and some answers are options, so each question"
               " needs its option");
}

// The text is a literal and stays valid for the whole process; the caller must not free it.
const char* VersionText() { return kVersion; }

}  // namespace wm
