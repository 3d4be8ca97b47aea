#include "platform/console/transcript_face.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/console/cp437.h"
#include "platform/console/host_text.h"

namespace wm {

namespace {

void WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a closed pipe: the transcript is lost, the run goes on
    p += w;
    n -= std::size_t(w);
  }
}

void WriteStdout(const std::string& s) { WriteAll(STDOUT_FILENO, s); }

// The whole lines held for the standard output, for a signal handler.
std::atomic<const char*> g_heldData{nullptr};
std::atomic<std::size_t> g_heldSize{0};

bool Blank(const Cell& c) { return c.ch == ' ' || c.ch == 0; }

}  // namespace

// What is sent at most at once; a longer line goes out in parts. Room for
// one character more: emitting never allocates, so the last report of a run
// out of memory still gets out.
constexpr std::size_t kSendAt = 1 << 12;
constexpr std::size_t kGlyphMax = 8;

TranscriptFace::TranscriptFace(Screen& screen, std::function<void(const std::string&)> sink)
    : screen_(screen), toStdout_(!sink), sink_(sink ? std::move(sink) : WriteStdout) {
  out_.reserve(kSendAt + kGlyphMax);
  held_.reserve(kSendAt + kGlyphMax);
  screen_.AddReader(this);
}

std::unique_ptr<TranscriptFace> TranscriptFace::OnPlainTerminal(Screen& screen, int fd) {
  auto face = std::make_unique<TranscriptFace>(screen, [fd](const std::string& s) { WriteAll(fd, s); });
  face->live_ = true;
  return face;
}

TranscriptFace::~TranscriptFace() {
  screen_.RemoveReader(this);
  if (toStdout_) g_heldSize.store(0);
}

void TranscriptFace::FlushFromSignal() {
  std::size_t n = g_heldSize.exchange(0);
  const char* p = g_heldData.load();
  while (n > 0 && p != nullptr) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a closed output: the lines are lost
    p += w;
    n -= std::size_t(w);
  }
}

void TranscriptFace::HoldLines(bool hold) {
  holding_ = hold;
  if (!hold) SendHeld();
}

void TranscriptFace::OnRowScrollOut(int row) {
  Rows(row, row);
  // The row below is still on the screen: when it holds the rest of this
  // line, the line is whole only once that row is written too.
  if (row >= screen_.WindowBottom() || !screen_.ContinuesAbove(row + 1)) EndLine();
  if (shownRow_ > row) --shownRow_;  // the rows below move up
}

void TranscriptFace::OnWindowClear() {
  Rows(screen_.WindowTop(), LastWindowRow(screen_));
  // Blanks shown on a row that held nothing else: the terminal's line ends.
  if (shownRow_ != 0) lineOpen_ = true;
  shownRow_ = 0;
  EndLine();
}

void TranscriptFace::OnWindowSet() {
  if (screen_.WindowTop() <= 1) return;
  Rows(1, screen_.WindowTop() - 1);
  EndLine();
}

std::string TranscriptFace::RowLine(const Screen& screen, int row) {
  int last = Screen::kCols;
  while (last >= 1 && Blank(screen.At(last, row))) --last;
  std::string out;
  for (int c = 1; c <= last; ++c) AppendCp437(out, screen.At(c, row).ch);
  out += '\n';
  return out;
}

void TranscriptFace::SendHeld() {
  if (held_.empty()) return;
  if (toStdout_) g_heldSize.store(0);
  sink_(held_);
  held_.clear();
}

void TranscriptFace::Send() {
  SendHeld();
  if (out_.empty()) return;
  sink_(out_);
  out_.clear();
}

void TranscriptFace::Glyph(const Cell& c) {
  if (Blank(c)) {
    ++blanks_;
    return;
  }
  for (; blanks_ > 0; --blanks_) {
    if (out_.size() + 1 > kSendAt) Send();
    out_ += ' ';
  }
  if (out_.size() + kGlyphMax > kSendAt) Send();
  AppendCell(c);
}

// A cell's character in UTF-8: the host's own bytes where it holds them.
void TranscriptFace::AppendCell(const Cell& c) {
  if (c.host == 0 && c.ch >= 0x20 && c.ch < 0x7F) {
    out_ += char(c.ch);  // printable ASCII: its own glyph
  } else if (c.host != 0) {
    char bytes[4];
    out_.append(bytes, UnpackHostBytes(c.host, bytes));
  } else {
    out_.append(Cp437Glyph(c.ch));
  }
}

void TranscriptFace::Cells(int row, int from, int to) {
  for (int c = from; c <= to; ++c) Glyph(screen_.At(c, row));
}

void TranscriptFace::Rows(int from, int to) {
  for (int r = from; r <= to; ++r) {
    int first = 1;
    if (shownRow_ != 0 && r <= shownRow_) {
      // Shown on a plain terminal already, with every line end before it.
      if (r < shownRow_) {
        lineOpen_ = false;
        continue;
      }
      first = shownCol_ + 1;
      shownRow_ = 0;
    } else if (!screen_.ContinuesAbove(r)) {
      EndLine();
    }
    Cells(r, first, Screen::kCols);
    lineOpen_ = true;
  }
}

void TranscriptFace::EndLine() {
  blanks_ = 0;
  if (!lineOpen_) return;
  lineOpen_ = false;
  if (out_.size() + 1 > kSendAt) Send();
  out_ += '\n';
  if (!holding_) return Send();
  // Held: after the lines held before it, or alone once they are sent.
  if (held_.size() + out_.size() > held_.capacity()) SendHeld();
  if (out_.size() > held_.capacity()) return Send();
  held_ += out_;
  out_.clear();
  if (toStdout_) {
    g_heldData.store(held_.data());
    g_heldSize.store(held_.size());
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

void TranscriptFace::ShowToCursor() {
  const int row = screen_.CursorRow(), col = screen_.CursorCol();
  if (row < screen_.WindowTop() || row > screen_.WindowBottom()) return;
  // Back above what is shown: the text there is written once it is final.
  if (shownRow_ != 0 && row < shownRow_) return;
  if (shownRow_ == row && col - 1 < shownCol_) {
    // Taken back (Backspace): over the cells again, as they are now.
    Send();  // room for them, nothing allocated
    const int back = shownCol_ - (col - 1);
    for (int i = 0; i < back; ++i) out_ += '\b';
    for (int c = col; c <= shownCol_; ++c) AppendCell(screen_.At(c, row));
    for (int i = 0; i < back; ++i) out_ += '\b';
    shownCol_ = col - 1;
    Send();
    return;
  }
  // From where the shown text ends (the window's top when nothing is) to
  // the cursor, the rows in between written as the transcript writes them.
  int r = shownRow_ != 0 && shownRow_ <= row ? shownRow_ : screen_.WindowTop();
  int first = shownRow_ == r ? shownCol_ + 1 : 1;
  for (; r < row; ++r, first = 1) {
    if (r != shownRow_ && !screen_.ContinuesAbove(r)) EndLine();
    Cells(r, first, Screen::kCols);
    lineOpen_ = true;
  }
  if (r != shownRow_ && !screen_.ContinuesAbove(r)) EndLine();
  Cells(row, first, col - 1);
  for (; blanks_ > 0; --blanks_) {
    if (out_.size() + 1 > kSendAt) Send();
    out_ += ' ';
  }
  lineOpen_ = true;
  shownRow_ = row;
  shownCol_ = col - 1;
  Send();
}

void TranscriptFace::Refresh(bool urgent) {
  if (urgent) SendHeld();
  if (urgent && live_) ShowToCursor();
}

void TranscriptFace::Finish() {
  OnWindowClear();
  Send();
}

}  // namespace wm
