// What every fuzz target shares: a scratch installation tree that the
// process reuses from input to input, the in-process run of one conversion
// step, the split of one input into several files and the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "convert/run.h"
#include "platform/run/exit.h"

namespace wmfuzz {

using Bytes = std::vector<std::uint8_t>;

// Aborts with the message, so libFuzzer records the input as a crash.
[[noreturn]] void Fail(const std::string& what);
#define FUZZ_CHECK(cond)                                                         \
  do {                                                                           \
    if (!(cond)) ::wmfuzz::Fail(std::string(__FILE__ ":") + std::to_string(__LINE__) + \
                                ": " #cond);                                     \
  } while (0)

// The scratch tree, emptied for every input:
//   src/ (where STATUS.DAT is), src/data/, src/msgs/, tgt/ (where
//   CORVANTA.DAT is), tgt/data/, tgt/msgs/
// with the run's six directory strings pointing there (relative paths) and
// drive C: mapped to its root, so no path the data can name leaves it.
class Scratch {
 public:
  // The tree, fresh for this input.
  static Scratch& Fresh();
  void Put(const std::string& rel, const Bytes& bytes) const;
  Bytes Get(const std::string& rel) const;
  bool Has(const std::string& rel) const;
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

 private:
  Scratch();
  ~Scratch();
  std::string root_;
};

// The run the steps are given, its directories those of the scratch tree.
wm::Run& ScratchRun();

// Makes the console, the lookup cache and the operation count fresh.
void BeginStep();
// Runs one step in-process (given the scratch run, or its directories, when
// it takes either): -1 when it returns, else the exit code it ended the
// program with.
template <typename Step>
int RunStep(Step step) {
  BeginStep();
  try {
    // At a catch point, as the run runs a step: its failure reported there.
    wm::ReportingFailures([&] {
      if constexpr (std::is_invocable_v<Step&, wm::Run&>)
        step(ScratchRun());
      else if constexpr (std::is_invocable_v<Step&, const wm::Directories&>)
        step(ScratchRun().dirs);
      else
        step();
    });
  } catch (const wm::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// Every row of the screen model, joined by line ends.
std::string ScreenText();
bool ScreenHas(std::string_view text);

// An ending that is allowed: -1 (the step returned), an orderly stop whose
// message is on the screen, or a runtime error with its report.
void CheckEnding(int code, std::initializer_list<int> allowed, std::string_view stopMessage = {});

// Splits one input into `count` files: every part but the last is preceded
// by its length as a u16 (cut to what is left); the last takes the rest.
std::vector<Bytes> Split(const std::uint8_t* data, std::size_t size, std::size_t count);

// `size` bytes from `data` at `at`, zero-padded where the input ends.
Bytes Take(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t n);

// A counted string field of capacity `cap` at `off`: its length is at most
// the capacity and, when `zeroTail`, every byte after its characters is 0.
void CheckStr(const std::uint8_t* rec, std::size_t off, std::size_t cap, bool zeroTail);
void CheckZero(const std::uint8_t* rec, std::size_t from, std::size_t to);  // [from, to)

}  // namespace wmfuzz
