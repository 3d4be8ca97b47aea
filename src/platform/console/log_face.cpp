#include "platform/console/log_face.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/console/cp437.h"
#include "platform/console/host_text.h"
#include "platform/console/transcript_face.h"

namespace wm {

namespace {

bool Blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

// Writes all of it; the errno of a failure, or 0.
int WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    p += w;
    n -= std::size_t(w);
  }
  return 0;
}

// The open log's descriptor, for a signal handler to end it with its line,
// and the whole lines it holds, to go before that line.
std::atomic<int> g_openFd{-1};
std::atomic<const char*> g_heldData{nullptr};
std::atomic<std::size_t> g_heldSize{0};

}  // namespace

void LogFace::EndFromSignal(const char* line, std::size_t n) {
  const int fd = g_openFd.load();
  if (fd < 0) return;
  const std::size_t held = g_heldSize.exchange(0);
  if (held > 0 && g_heldData.load() != nullptr) WriteAll(fd, g_heldData.load(), held);
  WriteAll(fd, line, n);
}

void LogFace::SetLastLine(std::string_view line) {
  lastLineLen_ = std::min(line.size(), sizeof lastLine_);
  std::memcpy(lastLine_, line.data(), lastLineLen_);
}

LogFace::LogFace(Screen& screen, std::function<void(const std::string& line)> warn)
    : screen_(screen), warn_(std::move(warn)) {
  line_.reserve(8 * Screen::kCols);
  screen_.AddReader(this);
}

LogFace::~LogFace() {
  screen_.RemoveReader(this);
  if (fd_ >= 0) {
    g_openFd.store(-1);
    ::close(fd_);
  }
}

void LogFace::Open(const std::string& hostPath, const std::string& header) {
  if (known_ || dropped_) return;
  // The path first: without the memory for it the log is still to come,
  // its lines kept, rather than known and never opened.
  path_ = hostPath;
  known_ = true;
  fd_ = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail(errno);
  g_heldSize.store(0);
  g_heldData.store(held_);
  g_openFd.store(fd_);
  Out(header.data(), header.size());
  Out("\n", 1);
  const std::string kept = std::move(kept_);
  kept_.clear();
  Out(kept.data(), kept.size());
}

void LogFace::Unwritable(const std::string& hostPath, int error) {
  if (known_ || dropped_) return;
  path_ = hostPath;
  known_ = true;
  Fail(error);
}

void LogFace::Fail(int error) {
  g_openFd.store(-1);
  g_heldSize.store(0);
  heldLen_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dropped_ = true;
  kept_.clear();
  message_ = "The log " + path_ + " cannot be written (" + std::strerror(error) +
             "): the conversion goes on without it.";
  warn_(message_);
}

void LogFace::Out(const char* text, std::size_t n) {
  WriteHeld();
  Write(text, n);
}

void LogFace::WriteHeld() {
  if (heldLen_ == 0) return;
  if (fd_ >= 0) g_heldSize.store(0);
  const std::size_t n = heldLen_;
  heldLen_ = 0;
  Write(held_, n);
}

void LogFace::HoldLines(bool hold) {
  holding_ = hold;
  if (!hold) WriteHeld();
}

void LogFace::Refresh(bool urgent) {
  if (urgent) WriteHeld();
}

void LogFace::Write(const char* text, std::size_t n) {
  if (dropped_) return;
  if (!known_) {
    // Lines before the path is known; without the memory to keep them they
    // are lost, and the run goes on.
    try {
      kept_.append(text, n);
    } catch (const std::bad_alloc&) {
      lost_ = true;
    }
    return;
  }
  if (int err = WriteAll(fd_, text, n)) Fail(err);
}

// Written through a buffer on the stack: ending a line allocates nothing,
// so the report of a run out of memory still reaches the log.
void LogFace::EndLine() {
  if (!lineOpen_) return;
  std::size_t end = line_.size();
  while (end > 0 && Blank(line_[end - 1].ch)) --end;
  char buf[1024];
  std::size_t used = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const Cell& cell = line_[i];
    if (cell.host == 0 && cell.ch >= 0x20 && cell.ch < 0x7F) {
      // Printable ASCII: its own glyph, one byte.
      if (used + 1 > sizeof buf) {
        Out(buf, used);
        used = 0;
      }
      buf[used++] = char(cell.ch);
      continue;
    }
    // The host's own bytes where the cell holds them, else its glyph.
    char host[4];
    const std::size_t hostLen = UnpackHostBytes(line_[i].host, host);
    const char* glyph = hostLen > 0 ? host : kCp437Utf8[line_[i].ch];
    const std::size_t len = hostLen > 0 ? hostLen : kCp437Utf8Length[line_[i].ch];
    if (used + len > sizeof buf) {
      Out(buf, used);
      used = 0;
    }
    std::memcpy(buf + used, glyph, len);
    used += len;
  }
  if (used + 1 > sizeof buf) {
    Out(buf, used);
    used = 0;
  }
  buf[used++] = '\n';
  line_.clear();
  lineOpen_ = false;
  // Held, after the lines held before it (of a line longer than the
  // buffer, the part not written yet).
  if (!holding_) return Out(buf, used);
  if (heldLen_ + used > sizeof held_) WriteHeld();
  std::memcpy(held_ + heldLen_, buf, used);
  heldLen_ += used;
  if (fd_ >= 0) g_heldSize.store(heldLen_);
}

void LogFace::Rows(int from, int to) {
  for (int r = from; r <= to; ++r) {
    if (!screen_.ContinuesAbove(r)) EndLine();
    if (line_.size() + Screen::kCols > line_.capacity()) {
      // A longer line than ever: without the memory for it, the part so
      // far is written as a line of its own.
      try {
        line_.reserve(2 * line_.capacity() + Screen::kCols);
      } catch (const std::bad_alloc&) {
        EndLine();
      }
    }
    for (int c = 1; c <= Screen::kCols; ++c) line_.push_back(screen_.At(c, r));
    lineOpen_ = true;
  }
}

void LogFace::OnRowScrollOut(int row) {
  if (deaf_) return;
  if (ahead_ > 0) {
    --ahead_;  // written by Aside already
    return;
  }
  Rows(row, row);
  // The row below is still on the screen: when it holds the rest of this
  // line, the line is whole only once that row is written too.
  if (row >= screen_.WindowBottom() || !screen_.ContinuesAbove(row + 1)) EndLine();
}

void LogFace::OnWindowClear() {
  if (deaf_) return;
  Rows(screen_.WindowTop() + ahead_, TranscriptFace::LastWindowRow(screen_));
  ahead_ = 0;
  EndLine();
}

void LogFace::OnWindowSet() {
  if (deaf_) return;
  for (int r = 1; r < screen_.WindowTop(); ++r)
    if (r < aheadTop_ || r >= aheadTop_ + ahead_) Rows(r, r);
  ahead_ = 0;
  EndLine();
}

void LogFace::Aside(std::string_view lines) {
  if (dropped_ || deaf_) return;
  const int top = screen_.WindowTop();
  if (ahead_ == 0) aheadTop_ = top;
  const int cursor = screen_.CursorRow();
  Rows(top + ahead_, cursor - 1);
  EndLine();
  ahead_ = std::max(ahead_, cursor - top);
  Out(lines.data(), lines.size());
}

void LogFace::HearMuted(bool hearing) { screen_.HearWhilePaused(hearing ? this : nullptr); }

void LogFace::Deafen(bool deaf) {
  if (deaf_ == deaf) return;
  deaf_ = deaf;
  if (deaf) return;
  // What the screen shows now was written while the log heard it.
  line_.clear();
  lineOpen_ = false;
  aheadTop_ = screen_.WindowTop();
  ahead_ = std::max(0, screen_.CursorRow() - aheadTop_);
}

void LogFace::Finish() {
  Deafen(false);
  if (!dropped_) OnWindowClear();
  // From here a signal writes no line of its own: this one is the last.
  g_openFd.store(-1);
  if (!dropped_ && known_ && lastLineLen_ > 0) Out(lastLine_, lastLineLen_);
  if (fd_ >= 0) {
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && !dropped_) Fail(errno);
  }
  dropped_ = true;  // a log never opened keeps nothing
  kept_.clear();
}

std::string LogFace::TakeMessage() {
  std::string m;
  m.swap(message_);
  return m;
}

}  // namespace wm
