// Notices as whole lines on the standard error, for when the standard error
// is not the terminal the screen is drawn on: a piped or redirected run
// still has every runtime error, stop and notice in one line each.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/run/notices.h"

namespace wm {

class ErrorLines : public note::Listener {
 public:
  explicit ErrorLines(int fd = 2);
  ~ErrorLines() override;
  // Its line, written at once, or with the others of a release together.
  void OnNotice(const note::Notice& n) override;
  void OnReleased() override;
  // From a signal handler that ends the run: the whole lines of a release
  // not written yet, so that none raised before the signal is lost.
  static void FlushFromSignal();

 private:
  void WritePending();

  int fd_;
  bool utf8_;            // the locale's, when the lines began
  std::string pending_;  // whole lines not written yet (never reallocated while held)
  std::string line_;     // the line being made
};

// While it lives, every notice is a whole line on the standard error too,
// unless that is the terminal the screen is drawn on (`screenFd`, -1 when
// the screen is drawn on none).
class ErrorLinesBesideScreen {
 public:
  explicit ErrorLinesBesideScreen(int screenFd);
  ~ErrorLinesBesideScreen();
  ErrorLinesBesideScreen(const ErrorLinesBesideScreen&) = delete;
  ErrorLinesBesideScreen& operator=(const ErrorLinesBesideScreen&) = delete;

 private:
  std::unique_ptr<ErrorLines> lines_;
};

// A line of the program's own (no data in it) to the standard error, when
// whole lines go there; allocates nothing, for the report of a run out of
// memory, which cannot be raised as a notice.
void WriteErrorLine(const char* line, std::size_t length);

// A line of the program's that names files (their bytes shown as the
// screen shows them) to the standard error, when whole lines go there.
void WriteErrorText(std::string_view line);

// The same to a descriptor of the caller's choice, whoever listens.
void WriteWholeLine(int fd, const char* line, std::size_t length);

// True while every notice goes to the standard error as a line.
bool ErrorLinesWritten();

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b);

// Out of memory before the console is open, or while it opens: the line of
// runtime error 203 where the console would have put it, written straight
// out without allocating: the standard output (the screen or the
// transcript), the terminal the screen would be drawn on when that is
// another, and the standard error unless it is that terminal. Returns 203.
int ReportOutOfMemoryWithoutConsole();

}  // namespace wm
