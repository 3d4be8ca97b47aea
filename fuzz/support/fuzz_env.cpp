/*
 * Gives the fuzz targets a scratch directory tree on disk, a run whose directories point into it,
 * and checks that abort when one fails. A target calls Fresh, which empties the tree and replaces
 * the run, then puts its input files, runs a step and compares what Get and the screen show. The
 * tree's root and the current run are shared by the whole process, so nothing here is for parallel
 * use.
 */
#include "fuzz_env.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "driver/steps.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/files/file_notices.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/file_sink.h"
#include "support/fixture.h"

namespace wmfuzz {

namespace {

// Parents stand before their children, because Fresh makes them one by one with plain mkdir.
constexpr const char* kDirs[] = {"src", "src/data", "src/msgs", "tgt", "tgt/data", "tgt/msgs"};

std::string g_root;
void RemoveRoot() {
  if (!g_root.empty()) wmtest::RemoveTree(g_root);
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "wm2cv fuzz check failed: %s\nscreen:\n%s\n", what.c_str(),
               ScreenText().c_str());
  // abort runs no atexit handlers, so the tree of a failing input stays on disk.
  std::abort();
}

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/wm2cv-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp overwrites the X's in place, hence the writable, null-ended copy.
  if (!mkdtemp(buf.data())) Fail("mkdtemp " + tmpl);
  root_ = buf.data();
  g_root = root_;
  std::atexit(RemoveRoot);
}

Scratch::~Scratch() = default;

namespace {

// The run of the current input, made anew for each (its notice stream
// current while it lives); as long as the process at the most.
std::unique_ptr<wm::Run>& CurrentRun() {
  // Starts with a run already in place, so ScratchRun can be used before the first Fresh. The
  // holder is never deleted, so the last run is not destroyed at exit.
  static auto* run = new std::unique_ptr<wm::Run>(new wm::Run());
  return *run;
}

}  // namespace

wm::Run& ScratchRun() { return *CurrentRun(); }

Scratch& Scratch::Fresh() {
  static Scratch* scratch = new Scratch();  // lives until the atexit removal
  const std::string& root = scratch->root_;
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") wmtest::RemoveTree(root + "/" + n);
    }
    closedir(d);
  }
  for (const char* dir : kDirs) mkdir((root + "/" + dir).c_str(), 0755);
  wm::dos::ClearDriveMap();
  wm::dos::MapDrive('C', root);
  wm::dos::SetCurrentDirectory(root);
  wm::dos::ForgetCache();
  // The run before ends first, so that its stream stops being current
  // before the new run's becomes so.
  CurrentRun().reset();
  CurrentRun() = std::make_unique<wm::Run>();
  wm::Run& run = ScratchRun();
  run.dirs = {"src\\", "src\\data\\", "src\\msgs\\", "tgt\\", "tgt\\data\\", "tgt\\msgs\\"};
  run.fixedFiles = wm::FixedFilesOfTheRun();
  return *scratch;
}

void Scratch::Put(const std::string& rel, const Bytes& bytes) const {
  std::ofstream f(Host(rel), std::ios::binary | std::ios::trunc);
  if (!f) Fail("cannot write " + Host(rel));
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The file was written past the wm::dos layer, so what that layer remembers of lookups must go.
  wm::dos::ForgetCache();
}

Bytes Scratch::Get(const std::string& rel) const {
  std::ifstream f(Host(rel), std::ios::binary);
  // A missing file is a failed check, not an empty result; ask Has first where absence is allowed.
  if (!f) Fail("cannot read " + Host(rel));
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Scratch::Has(const std::string& rel) const {
  struct stat st;
  return lstat(Host(rel).c_str(), &st) == 0;
}

void BeginStep() {
  wm::ResetConsole();
  wm::dos::ForgetCache();
  wm::fs::ResetOperationCount();
  wm::fs::SetSink(&wm::RunFileSink());
}

// Rows follow each other with nothing between them, so a message that wraps at the last column is
// still found whole.
std::string ScreenText() {
  const wm::Screen& s = wm::con::ScreenModel();
  std::string text;
  for (int row = 1; row <= wm::Screen::kRows; ++row)
    for (int col = 1; col <= wm::Screen::kCols; ++col) text += char(s.At(col, row).ch);
  return text;
}

bool ScreenHas(std::string_view text) { return ScreenText().find(text) != std::string::npos; }

void CheckEnding(int code, std::initializer_list<int> allowed, std::string_view stopMessage) {
  bool ok = false;
  for (int a : allowed) ok = ok || a == code;
  if (!ok) Fail("unexpected ending " + std::to_string(code));
  // Tested before the runtime errors, since this ending needs its own message; allowing it without
  // giving a stopMessage fails.
  if (code == wm::kExitStopped) {
    if (stopMessage.empty() || !ScreenHas(stopMessage))
      Fail("orderly stop without its message: " + std::string(stopMessage));
  } else if (code >= 2) {
    if (!ScreenHas("Runtime error " + std::to_string(code) + " at "))
      Fail("runtime error " + std::to_string(code) + " without its report");
  }
}

// With count 3, the bytes 2 0 A B 9 0 C give AB, then C (length 9 cut to the 1 byte left), then an
// empty last part.
std::vector<Bytes> Split(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<Bytes> parts;
  std::size_t at = 0;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    std::size_t len = 0;
    if (at + 2 <= size) {
      len = std::size_t(data[at]) | (std::size_t(data[at + 1]) << 8);
      at += 2;
    } else {
      // A single byte left over cannot hold a length; it is dropped and the remaining parts are
      // empty.
      at = size;
    }
    if (len > size - at) len = size - at;
    parts.emplace_back(data + at, data + at + len);
    at += len;
  }
  parts.emplace_back(data + at, data + size);
  return parts;
}

Bytes Take(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t n) {
  Bytes b(n, 0);
  for (std::size_t i = 0; i < n && at + i < size; ++i) b[i] = data[at + i];
  return b;
}

void CheckStr(const std::uint8_t* rec, std::size_t off, std::size_t cap, bool zeroTail) {
  if (rec[off] > cap)
    Fail("string at " + std::to_string(off) + " holds " + std::to_string(rec[off]) +
         " characters, capacity " + std::to_string(cap));
  // For capacity 40 at offset 50 and length 3, bytes 54 to 90 must be zero.
  if (zeroTail) CheckZero(rec, off + 1 + rec[off], off + 1 + cap);
}

void CheckZero(const std::uint8_t* rec, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (rec[i] != 0) Fail("byte " + std::to_string(i) + " is not zero");
}

}  // namespace wmfuzz
