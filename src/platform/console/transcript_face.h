// The face for a standard output that is not a terminal: each screen row is
// written once, as plain UTF-8 text, when it becomes final.
#pragma once

#include <functional>
#include <string>

#include "platform/console/face.h"

namespace wm {

class TranscriptFace : public Face, private ScreenReader {
 public:
  // `sink` receives the text; the default writes to standard output.
  explicit TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink = {});
  ~TranscriptFace() override;
  void Refresh(bool urgent) override;
  void Finish() override;

  // A row as a line of text: trailing blanks removed, a line end added.
  static std::string RowLine(const Screen& screen, int row);
  // The last row of the window that is not blank (the top row less one when
  // the window is blank): the rows a clear or the end makes final.
  static int LastWindowRow(const Screen& screen);

 private:
  void OnRowScrollOut(int row) override;
  void OnWindowClear() override;
  void OnWindowSet() override;
  void EmitRow(int row);  // written straight into the reserved buffer
  void WindowRows();  // the window's rows from its top to its last non-blank row

  Screen& screen_;
  std::function<void(const std::string&)> sink_;
  std::string pending_;
};

}  // namespace wm
