#include "platform/console/terminal_face.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/cp437.h"

namespace wm {

namespace {

// State for restoring the terminal, kept where a signal handler can use it:
// static for the whole process, as a handler is handed nothing, and there
// is one terminal to put back however many faces a run makes.
int g_outFd = -1;
// The sequence that leaves the terminal usable: attributes reset, cursor
// shown, cursor below the contents. Rebuilt whenever the contents change.
char g_leaveSeq[64];
std::atomic<int> g_leaveLen{0};
// Set by a signal handler: what the terminal shows is no longer known.
std::atomic<bool> g_redraw{false};

constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J";

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

void SetLeave(const char* seq, int n) {
  g_leaveLen.store(0);
  std::memcpy(g_leaveSeq, seq, std::size_t(n));
  g_leaveLen.store(n);
}

void SetLeaveRow(int row) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", row);
  SetLeave(buf, n);
}

constexpr int kSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool ColourWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v == nullptr || *v == '\0';
}

}  // namespace

TerminalFace::TerminalFace(Screen& screen, int outFd)
    : screen_(screen), outFd_(outFd), colour_(ColourWanted()) {
  g_outFd = outFd;
  g_redraw.store(false);
  SetLeaveRow(1);
  Put(kClear);
  Flush();
}

TerminalFace::~TerminalFace() {
  Finish();
  g_outFd = -1;
}

void TerminalFace::RestoreFromSignal() {
  int n = g_leaveLen.load();
  if (g_outFd >= 0 && n > 0) WriteAll(g_outFd, g_leaveSeq, std::size_t(n));
}

void TerminalFace::RedrawFromSignal() { g_redraw.store(true); }

void TerminalFace::Put(const char* s, std::size_t n) {
  if (outLen_ + n > out_.size()) Flush();
  std::memcpy(out_.data() + outLen_, s, n);
  outLen_ += n;
}

void TerminalFace::Put(const char* s) { Put(s, std::strlen(s)); }

void TerminalFace::PutNumber(int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  Put(buf, std::size_t(len));
}

void TerminalFace::Flush() {
  WriteAll(outFd_, out_.data(), outLen_);
  outLen_ = 0;
}

bool TerminalFace::WindowTooSmall() const {
  struct winsize ws {};
  if (::ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
  return ws.ws_col < 80 || ws.ws_row < 24;
}

void TerminalFace::Refresh(bool urgent) {
  if (finished_ || held_) return;
  if (g_redraw.load(std::memory_order_relaxed) && g_redraw.exchange(false)) {
    // Whatever the terminal shows now, the next draw sends all of it; while
    // the window is too small nothing is drawn and the run goes on.
    tooSmall_ = WindowTooSmall();
    shownValid_ = false;
    urgent = true;
  }
  if (tooSmall_) return;
  if (!urgent) {
    // Look at the clock only now and then: refreshing is cheap, asking the
    // time for every write of a large conversion is not.
    if ((++calls_ & 3) != 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(33)) return;
  }
  Draw();
}

void TerminalFace::Draw() {
  last_ = std::chrono::steady_clock::now();
  if (!shownValid_) Put(kClear);
  int curRow = -1, curCol = -1;
  int attr = -1;
  int lastContentRow = 0;
  for (int r = 1; r <= Screen::kRows; ++r) {
    for (int c = 1; c <= Screen::kCols; ++c) {
      const Cell& cell = screen_.At(c, r);
      if (cell.ch != ' ' && cell.ch != 0) lastContentRow = r;
      Cell& old = shown_[r - 1][c - 1];
      if (shownValid_ && old.ch == cell.ch && old.attr == cell.attr) continue;
      if (r != curRow || c != curCol) {
        Put("\x1b[");
        PutNumber(r);
        Put(";");
        PutNumber(c);
        Put("H");
      }
      if (colour_ && cell.attr != attr) {
        int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
        Put("\x1b[0;");
        PutNumber(fg < 8 ? 30 + kSgr[fg] : 90 + kSgr[fg - 8]);
        Put(";");
        PutNumber(40 + kSgr[bg]);
        Put("m");
        attr = cell.attr;
      }
      Put(kCp437Utf8[cell.ch]);
      old = cell;
      curRow = r;
      curCol = c + 1;
    }
  }
  shownValid_ = true;
  int row = screen_.CursorRow(), col = screen_.CursorCol();
  Put("\x1b[");
  PutNumber(row);
  Put(";");
  PutNumber(col);
  Put("H");
  Flush();
  int leave = std::max(lastContentRow, row);
  SetLeaveRow(leave < Screen::kRows ? leave : Screen::kRows);
}

void TerminalFace::DrawPlain() {
  int last = 0;
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c)
      if (screen_.At(c, r).ch != ' ' && screen_.At(c, r).ch != 0) last = r;
  Put(kClear);
  for (int r = 1; r <= last; ++r) {
    int end = Screen::kCols;
    while (end >= 1 && (screen_.At(end, r).ch == ' ' || screen_.At(end, r).ch == 0)) --end;
    for (int c = 1; c <= end; ++c) Put(kCp437Utf8[screen_.At(c, r).ch]);
    Put("\r\n");
  }
  Flush();
  SetLeave("\x1b[0m\x1b[?25h", 10);
}

void TerminalFace::Finish() {
  if (finished_) return;
  if (g_redraw.exchange(false)) {
    tooSmall_ = WindowTooSmall();
    shownValid_ = false;
  }
  // In a window still too small the screen's rows go out as lines, so the
  // last of them stay readable above the shell's prompt. A held terminal
  // keeps what it shows.
  if (held_)
    Flush();
  else if (tooSmall_)
    DrawPlain();
  else
    Draw();
  finished_ = true;
  int n = g_leaveLen.load();
  if (n > 0) WriteAll(outFd_, g_leaveSeq, std::size_t(n));
}

}  // namespace wm
