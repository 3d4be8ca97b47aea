#include "platform/console/transcript_face.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console/cp437.h"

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

// Room for what is sent at once and one row more: emitting a row never
// allocates, so the last report of a run out of memory still gets out.
constexpr std::size_t kSendAt = 1 << 15;
constexpr std::size_t kRowMax = Screen::kCols * 3 + 1;

TranscriptFace::TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink)
    : screen_(screen), sink_(sink ? std::move(sink) : WriteStdout) {
  pending_.reserve(kSendAt + kRowMax);
  screen_.AddReader(this);
}

TranscriptFace::~TranscriptFace() { screen_.RemoveReader(this); }

void TranscriptFace::OnRowScrollOut(int row) { EmitRow(row); }
void TranscriptFace::OnWindowClear() { WindowRows(); }
void TranscriptFace::OnWindowSet() {
  for (int r = 1; r < screen_.WindowTop(); ++r) EmitRow(r);
}

std::string TranscriptFace::RowLine(const Screen& screen, int row) {
  int last = Screen::kCols;
  while (last >= 1 && Blank(screen.At(last, row))) --last;
  std::string out;
  for (int c = 1; c <= last; ++c) AppendCp437(out, screen.At(c, row).ch);
  out += '\n';
  return out;
}

void TranscriptFace::EmitRow(int row) {
  int last = Screen::kCols;
  while (last >= 1 && Blank(screen_.At(last, row))) --last;
  for (int c = 1; c <= last; ++c) pending_ += kCp437Utf8[screen_.At(c, row).ch];
  pending_ += '\n';
  if (pending_.size() >= kSendAt) {
    sink_(pending_);
    pending_.clear();
  }
}

int TranscriptFace::LastWindowRow(const Screen& screen) {
  auto blank = [&screen](int row) {
    for (int c = 1; c <= Screen::kCols; ++c)
      if (!Blank(screen.At(c, row))) return false;
    return true;
  };
  int last = screen.WindowBottom();
  while (last >= screen.WindowTop() && blank(last)) --last;
  return last;
}

void TranscriptFace::WindowRows() {
  const int last = LastWindowRow(screen_);
  for (int r = screen_.WindowTop(); r <= last; ++r) EmitRow(r);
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
