/*
 * Turns screen rows into lines of text. A row scrolled out, the window's rows on a clear and the
 * rows above a window just set go through RowLine and Emit into pending_. The sink gets that text
 * in blocks, on an urgent refresh, or in Finish, which first adds the rows still in the window.
 * The destructor hands nothing over, so Finish has to run before it.
 */
#include "platform/transcript_face.h"

#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"

namespace wm {

namespace {

void WriteStdout(const std::string& s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t w = ::write(1, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a closed pipe: the transcript is lost, the run goes on
    p += w;
    n -= std::size_t(w);
  }
}

bool Blank(const Cell& c) { return c.ch == ' ' || c.ch == 0; }

}  // namespace

TranscriptFace::TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink)
    : screen_(screen), sink_(sink ? std::move(sink) : WriteStdout) {
  screen_.AddReader(this);
}

TranscriptFace::~TranscriptFace() { screen_.RemoveReader(this); }

void TranscriptFace::OnRowScrollOut(int row) { Emit(RowLine(screen_, row)); }
void TranscriptFace::OnWindowClear() { WindowRows(); }
void TranscriptFace::OnWindowSet() {
  for (int r = 1; r < screen_.WindowTop(); ++r) Emit(RowLine(screen_, r));
}

std::string TranscriptFace::RowLine(const Screen& screen, int row) {
  // A wholly blank row ends at last = 0 and gives "\n" alone, which LastWindowRow compares with.
  int last = Screen::kCols;
  while (last >= 1 && Blank(screen.At(last, row))) --last;
  std::string out;
  for (int c = 1; c <= last; ++c) AppendCp437(out, screen.At(c, row).ch);
  out += '\n';
  return out;
}

void TranscriptFace::Emit(const std::string& text) {
  pending_ += text;
  if (pending_.size() >= 1 << 15) {
    sink_(pending_);
    pending_.clear();
  }
}

int TranscriptFace::LastWindowRow(const Screen& screen) {
  int last = screen.WindowBottom();
  while (last >= screen.WindowTop() && RowLine(screen, last) == "\n") --last;
  return last;
}

void TranscriptFace::WindowRows() {
  // For an empty window this is one less than its top, so the loop emits nothing.
  int last = LastWindowRow(screen_);
  for (int r = screen_.WindowTop(); r <= last; ++r) Emit(RowLine(screen_, r));
}

void TranscriptFace::Refresh(bool urgent) {
  if (urgent && !pending_.empty()) {
    sink_(pending_);
    pending_.clear();
  }
}

void TranscriptFace::Finish() {
  WindowRows();
  if (!pending_.empty()) sink_(pending_);
  pending_.clear();
}

}  // namespace wm
