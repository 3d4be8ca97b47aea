// The face for a standard output that is not a terminal: the screen's rows
// as plain UTF-8 text, each line written whole once it is final (the rows a
// long line ran over joined, as in the log) and sent as soon as it ends, so
// a reader on a pipe sees the run as it goes. On a terminal that knows no
// escape sequences it also shows the text up to the cursor before each wait
// for a key, so the question is in sight while it is answered.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console/face.h"

namespace wm {

class TranscriptFace : public Face, private ScreenReader {
 public:
  // `sink` receives the text; the default writes to standard output.
  explicit TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink = {});
  // The transcript on the terminal `fd` (TERM=dumb): plain text and
  // backspaces only, the row being typed into shown as it goes.
  static std::unique_ptr<TranscriptFace> OnPlainTerminal(Screen& screen, int fd);
  ~TranscriptFace() override;
  void Refresh(bool urgent) override;
  void Finish() override;
  void HoldLines(bool hold) override;
  // The run is ended by a signal: the lines held for the standard output
  // go out now. Safe in a signal handler.
  static void FlushFromSignal();

  // A row as a line of text: trailing blanks removed, a line end added.
  static std::string RowLine(const Screen& screen, int row);
  // The last row of the window that is not blank (the top row less one when
  // the window is blank): the rows a clear or the end makes final.
  static int LastWindowRow(const Screen& screen);

 private:
  void OnRowScrollOut(int row) override;
  void OnWindowClear() override;
  void OnWindowSet() override;
  void Rows(int from, int to);  // final rows of one event, in order
  void Cells(int row, int from, int to);
  void Glyph(const Cell& c);
  void AppendCell(const Cell& c);
  void EndLine();               // the open line is whole: out with it
  void Send();
  void SendHeld();
  void ShowToCursor();          // the plain terminal's text up to the cursor

  Screen& screen_;
  bool toStdout_;  // the default sink: a signal handler may send held_
  std::function<void(const std::string&)> sink_;
  std::string out_;         // reserved once: writing a line never allocates
  // Whole lines held while holding (reserved as out_), sent before anything
  // else is.
  std::string held_;
  bool holding_ = false;
  int blanks_ = 0;          // blanks held back until something follows them
  bool lineOpen_ = false;
  bool live_ = false;       // on a plain terminal
  // Live: everything before column `shownCol_` + 1 of `shownRow_` in the
  // window (0: nothing) has been written already.
  int shownRow_ = 0;
  int shownCol_ = 0;
};

}  // namespace wm
