// Notices as whole lines on the standard error, for when the standard error
// is not the terminal the screen is drawn on: a piped or redirected run
// still has every runtime error, stop and notice in one line each.
#pragma once

#include <cstddef>

#include "platform/run/notices.h"

namespace wm {

class ErrorLines : public note::Listener {
 public:
  explicit ErrorLines(int fd = 2);
  ~ErrorLines() override;
  void OnNotice(const note::Notice& n) override;

 private:
  int fd_;
};

// A line of the program's own (no data in it) to the standard error, when
// whole lines go there; allocates nothing, for the report of a run out of
// memory, which cannot be raised as a notice.
void WriteErrorLine(const char* line, std::size_t length);

// The same to a descriptor of the caller's choice, whoever listens.
void WriteWholeLine(int fd, const char* line, std::size_t length);

// True while every notice goes to the standard error as a line.
bool ErrorLinesWritten();

// True when both descriptors are the same terminal device.
bool SameTerminal(int a, int b);

}  // namespace wm
