#include "platform/terminal_face.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/cp437.h"

namespace wm {

namespace {

// State for restoring the terminal, kept where a signal handler can use it.
int g_outFd = -1;
// The sequence that leaves the terminal usable: attributes reset, cursor
// shown, cursor below the contents. Rebuilt whenever the contents change.
char g_leaveSeq[64];
std::atomic<int> g_leaveLen{0};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

void SetLeaveRow(int row) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", row);
  g_leaveLen.store(0);
  std::memcpy(g_leaveSeq, buf, std::size_t(n));
  g_leaveLen.store(n);
}

constexpr int kSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalFace::TerminalFace(Screen& screen, int outFd) : screen_(screen), outFd_(outFd) {
  g_outFd = outFd;
  SetLeaveRow(1);
  Send("\x1b[0m\x1b[H\x1b[2J");
}

TerminalFace::~TerminalFace() { Finish(); }

void TerminalFace::RestoreFromSignal() {
  int n = g_leaveLen.load();
  if (g_outFd >= 0 && n > 0) WriteAll(g_outFd, g_leaveSeq, std::size_t(n));
}

void TerminalFace::Send(const std::string& s) { WriteAll(outFd_, s.data(), s.size()); }

void TerminalFace::Refresh(bool urgent) {
  if (finished_) return;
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
  std::string out;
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
        out += "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
      }
      if (cell.attr != attr) {
        int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
        int fgSgr = fg < 8 ? 30 + kSgr[fg] : 90 + kSgr[fg - 8];
        out += "\x1b[0;" + std::to_string(fgSgr) + ";" + std::to_string(40 + kSgr[bg]) + "m";
        attr = cell.attr;
      }
      AppendCp437(out, cell.ch);
      old = cell;
      curRow = r;
      curCol = c + 1;
    }
  }
  shownValid_ = true;
  int row = screen_.CursorRow(), col = screen_.CursorCol();
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  Send(out);
  int leave = std::max(lastContentRow, row);
  SetLeaveRow(leave < Screen::kRows ? leave : Screen::kRows);
}

void TerminalFace::Finish() {
  if (finished_) return;
  Draw();
  finished_ = true;
  int n = g_leaveLen.load();
  if (n > 0) WriteAll(outFd_, g_leaveSeq, std::size_t(n));
}

}  // namespace wm
