// The face that writes the run's log: the rows of the screen model as they
// become final, like the transcript, but with the rows that a long text ran
// over joined into the one line it was. Each line is written as soon as it
// is whole, so a run that is killed leaves its log up to that point.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/face.h"

namespace wm {

class LogFace : public Face, private ScreenReader {
 public:
  // `warn` is given the line that says the log cannot be written, once, for
  // the run to raise as a warning.
  LogFace(Screen& screen, std::function<void(const std::string& line)> warn);
  ~LogFace() override;

  // Opens the log at `hostPath` for appending (created when missing) and
  // writes `header` and then the lines kept until now. A log that cannot be
  // opened or written is dropped; TakeMessage tells why, once.
  void Open(const std::string& hostPath, const std::string& header);
  bool IsOpen() const { return fd_ >= 0; }
  // The log at `hostPath` cannot be had (`error` is the errno why): dropped.
  void Unwritable(const std::string& hostPath, int error);

  // True while the log has lost no line: open (or its path not known yet,
  // the lines kept) and never failed.
  bool Whole() const { return !dropped_ && !lost_; }
  // Lines for the log alone (UTF-8, each ending with a line end), after
  // every line shown so far: the window's rows above the cursor are written
  // first, and not again when they scroll out. Given at the start of a row.
  void Aside(std::string_view lines);

  // For a text written twice, first into the log and then on the screen:
  // while hearing, the log is told of the screen's rows though the console
  // is muted; while deaf, it is told of nothing. Once it hears again, the
  // window's rows on the screen down to the cursor count as written.
  void HearMuted(bool hearing);
  void Deafen(bool deaf);
  // The line the log ends with, said by Finish after the last rows (at most
  // kLastLineMax bytes, its line end included); copied, nothing allocated.
  static constexpr std::size_t kLastLineMax = 120;
  void SetLastLine(std::string_view line);
  // The run is ended by a signal: `line` (its line end included) goes to the
  // log that is open, as its last line. Safe in a signal handler.
  static void EndFromSignal(const char* line, std::size_t n);

  void Refresh(bool urgent) override;
  void HoldLines(bool hold) override;
  // Writes the window's last rows and the last line, and closes the log.
  void Finish() override;
  std::string TakeMessage() override;

 private:
  void OnRowScrollOut(int row) override;
  void OnWindowClear() override;
  void OnWindowSet() override;

  void Rows(int from, int to);  // rows of one event, in order
  void EndLine();               // the open line is whole: out with it
  void Out(const char* text, std::size_t n);  // after the lines held
  void Write(const char* text, std::size_t n);
  void WriteHeld();
  void Fail(int error);

  Screen& screen_;
  std::function<void(const std::string& line)> warn_;
  int fd_ = -1;
  bool known_ = false;    // the path has been given
  bool dropped_ = false;  // failed, or finished: nothing more is written
  bool lost_ = false;     // a line kept before the path was known went missing
  std::string path_;
  std::string kept_;      // lines before the path was known
  std::vector<Cell> line_;  // the row cells of the line being joined
  bool lineOpen_ = false;
  // The first rows of the window from `aheadTop_` on, written by Aside
  // before their time: skipped when they scroll out or the window clears.
  int ahead_ = 0;
  int aheadTop_ = 1;
  std::string message_;
  bool deaf_ = false;
  char lastLine_[kLastLineMax];
  std::size_t lastLineLen_ = 0;
  // Whole lines held while holding (see Face::HoldLines); a signal's last
  // line goes after them.
  bool holding_ = false;
  char held_[4096];
  std::size_t heldLen_ = 0;
};

}  // namespace wm
