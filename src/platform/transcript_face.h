// The face for a standard output that is not a terminal: each screen row is
// written once, as plain UTF-8 text, when it becomes final.
#pragma once

#include <functional>
#include <string>

#include "platform/face.h"

namespace wm {

class TranscriptFace : public Face {
 public:
  // `sink` receives the text; the default writes to standard output.
  explicit TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink = {});
  ~TranscriptFace() override;
  void Refresh(bool urgent) override;
  void Finish() override;

  static std::string RowLine(const Screen& screen, int row);

 private:
  void EmitRow(int row);
  void WindowRows();  // the window's rows from its top to its last non-blank row

  Screen& screen_;
  std::function<void(const std::string&)> sink_;
  std::string pending_;
};

}  // namespace wm
