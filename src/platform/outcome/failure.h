// A failure as a plain value: what went wrong, with which file, and the exit
// code the run ends with. A wing that meets one throws it; the run alone
// reports it (its line, its notice, its exit code), in the turn a sequential
// run would have reported it.
#pragma once

#include <string>
#include <string_view>

namespace wm {

// DOS runtime error numbers.
namespace rte {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kShortRead = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kOutOfMemory = 203;
}  // namespace rte

struct Failure {
  enum class What : unsigned char { kRuntimeError, kStop, kExit, kOutOfMemory, kInternal };
  What what = What::kExit;
  int code = 0;           // the exit code (the runtime error's number)
  std::string operation;  // a runtime error's operation ("read", "create", ...)
  std::string path;       // the file concerned, as a DOS path
  std::string text;       // a runtime error's reason; a stop's line
  std::string advice;     // a stop's advice
  std::string pathNote;   // a runtime error's words after the path
};

// A runtime error as a value: "Runtime error N at OPERATION PATH: REASON".
inline Failure RuntimeFailure(int number, std::string operation, std::string path, std::string reason,
                              std::string pathNote = {}) {
  return Failure{Failure::What::kRuntimeError, number, std::move(operation), std::move(path),
                 std::move(reason), {}, std::move(pathNote)};
}

// Throws that runtime error, for whoever meets it (the run reports it; its
// exit code is N). A `pathNote` follows the path in the line ("PATH (its new
// version)"); the notice's file stays PATH.
[[noreturn]] void RuntimeError(int number, std::string_view operation, std::string_view path,
                               std::string_view reason, std::string_view pathNote = {});

// The C locale's text for a runtime error number that has no errno behind
// it (100, 203; the file layer passes strerror of the rest).
std::string ReasonFor(int number);

}  // namespace wm
