// A scratch pair of installations for running one conversion step directly:
// a run whose six directory strings point into a fresh temporary tree, the
// console fresh and no fault armed.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/directories.h"
#include "convert/run.h"
#include "driver/steps.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/console/face.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "support/fixture.h"

namespace wmtest {

class StepEnv {
 public:
  // kNested: data in src\data\ and tgt\data\, messages in src\msgs\ and
  // tgt\msgs\ (all four made). kFlat: data directly in src\ and tgt\,
  // only those two made (the message directories' names are set all the
  // same).
  enum class Tree { kNested, kFlat };

  explicit StepEnv(Tree tree = Tree::kNested) {
    wm::ResetConsole();
    wm::fs::ResetOperationCount();
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir_.path());
    const bool flat = tree == Tree::kFlat;
    if (flat)
      for (const char* d : {"src", "tgt"}) MakeDirs(dir_ / d);
    else
      for (const char* d : {"src/data", "src/msgs", "tgt/data", "tgt/msgs"}) MakeDirs(dir_ / d);
    wm::Directories& d = run.dirs;
    d.sourceConfig = "src\\";
    d.sourceData = flat ? "src\\" : "src\\data\\";
    d.sourceMsg = "src\\msgs\\";
    d.targetConfig = "tgt\\";
    d.targetData = flat ? "tgt\\" : "tgt\\data\\";
    d.targetMsg = "tgt\\msgs\\";
    run.fixedFiles = wm::FixedFilesOfTheRun();
    current_ = this;
  }
  ~StepEnv() {
    current_ = previous_;
    wm::fs::InjectFault(0, wm::fs::FaultKind::DiskFull);
    wm::dos::ForgetCache();
  }

  // Host path of a file under the tree, e.g. Host("src/data/MODEM.DAT").
  std::string Host(const std::string& rel) const { return dir_ / rel; }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }
  const std::string& path() const { return dir_.path(); }
  // Files written behind the program's back: its name lookup starts afresh.
  void Put(const std::string& rel, const Bytes& bytes) const {
    WriteFile(Host(rel), bytes);
    wm::dos::ForgetCache();
  }
  Bytes Get(const std::string& rel) const { return ReadFile(Host(rel)); }
  bool Has(const std::string& rel) const { return Exists(Host(rel)); }

  // The run the steps are given: its directories may be changed freely.
  wm::Run run;
  wm::Directories& dirs = run.dirs;
  // The steps from now on share their work among `n` workers, as a run
  // with --jobs n does (one: no pool, everything in turn).
  void UseWorkers(int n) { run.workers = n > 1 ? std::make_unique<wm::WorkerPool>(n) : nullptr; }

  // The one that lives now (RunStep gives a step its run).
  static StepEnv& Current() { return *current_; }

 private:
  TempDir dir_;
  StepEnv* previous_ = current_;  // the one this one stands in for while it lives
  static inline StepEnv* current_ = nullptr;
};

// Runs one step as the run does, its failure reported where it ends (given
// the run of the StepEnv that lives now, or its directories, when it takes
// either); the exit code it ended the program with, or -1 when it returned
// normally.
template <typename Step>
int RunStep(Step step) {
  try {
    wm::ReportingFailures([&] {
      if constexpr (std::is_invocable_v<Step&, wm::Run&>)
        step(StepEnv::Current().run);
      else if constexpr (std::is_invocable_v<Step&, const wm::Directories&>)
        step(StepEnv::Current().run.dirs);
      else
        step();
    });
  } catch (const wm::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// Row text of the console screen (absolute row, trailing blanks removed).
inline std::string ScreenRow(int row) { return wm::con::ScreenModel().RowText(row); }
inline int ScreenAttr(int col, int row) { return wm::con::ScreenModel().At(col, row).attr; }

// The first offset at which two byte strings differ, or -1.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return a.size() == b.size() ? -1 : long(a.size() < b.size() ? a.size() : b.size());
}

// A record of `size` bytes with a pattern that differs from byte to byte.
inline Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
  return b;
}

}  // namespace wmtest
