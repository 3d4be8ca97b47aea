#include "platform/run/error_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/console/host_text.h"
#include "platform/run/exit.h"

namespace wm {

namespace {
int g_errorFd = -1;  // where whole lines go, while an ErrorLines listens
bool g_errorUtf8 = false;  // and whether they are in a UTF-8 locale
// The whole lines held for the standard error during a release, for a
// signal handler: the buffer, and in one word the part of it not written
// yet (its start in the high half, its end in the low), so that a handler
// never sees one bound moved without the other.
std::atomic<const char*> g_pendingData{nullptr};
std::atomic<std::uint64_t> g_pendingSpan{0};

std::uint64_t Span(std::size_t from, std::size_t to) { return std::uint64_t(from) << 32 | to; }
// A release's lines are held in a buffer of this size at least; one that
// would outgrow it is written first, so the buffer the handler may read
// never moves.
constexpr std::size_t kPendingRoom = 1 << 14;

void WriteAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // nowhere to say it: the screen and the log still have it
    p += w;
    left -= std::size_t(w);
  }
}
}  // namespace

ErrorLines::ErrorLines(int fd) : fd_(fd), utf8_(HostIsUtf8()) {
  pending_.reserve(kPendingRoom);
  g_errorFd = fd;
  g_errorUtf8 = utf8_;
}
ErrorLines::~ErrorLines() {
  if (g_errorFd == fd_) {
    g_pendingSpan.store(0);
    g_errorFd = -1;
  }
}

ErrorLinesBesideScreen::ErrorLinesBesideScreen(int screenFd) {
  if (screenFd >= 0 && SameTerminal(STDERR_FILENO, screenFd)) return;
  lines_ = std::make_unique<ErrorLines>(STDERR_FILENO);
  note::Listen(lines_.get());
}

ErrorLinesBesideScreen::~ErrorLinesBesideScreen() {
  if (lines_) note::Unlisten(lines_.get());
}

void WriteWholeLine(int fd, const char* line, std::size_t length) {
  WriteAll(fd, line, length);
  WriteAll(fd, "\n", 1);
}

bool ErrorLinesWritten() { return g_errorFd >= 0; }

void WriteErrorLine(const char* line, std::size_t length) {
  if (g_errorFd >= 0) WriteWholeLine(g_errorFd, line, length);
}

namespace {

// As the transcript and the log have it: a character of the host's text as
// its own bytes, every other byte as its code-page glyph, so a data string
// cannot move a terminal's cursor.
void AppendShown(std::string& out, std::string_view text, bool utf8) {
  AppendHostOrCp437(out, text, utf8);
  out += '\n';
}

}  // namespace

void ErrorLines::OnNotice(const note::Notice& n) {
  line_.clear();
  AppendShown(line_, note::Line(n), utf8_);  // no part of a line is ever written
  // The lines held so far go first rather than the buffer moving under a
  // signal handler; a line longer than the buffer goes alone.
  if (pending_.size() + line_.size() > pending_.capacity()) WritePending();
  if (line_.size() > pending_.capacity()) {
    WriteAll(fd_, line_.data(), line_.size());
    return;
  }
  pending_ += line_;
  if (!note::Releasing()) return WritePending();
  if (g_errorFd == fd_) {
    g_pendingData.store(pending_.data());
    g_pendingSpan.store(Span(0, pending_.size()));
  }
}

void ErrorLines::OnReleased() { WritePending(); }

// A pipe takes a write of at most PIPE_BUF bytes whole or not at all: the
// lines go out in pieces of whole lines no longer than that (a longer line
// alone), the part not written yet published for a signal handler before
// each. A stop signal may come only while the piece waits for room (none of
// it written: the handler writes it and the rest); while it is written the
// signal waits, and the piece counts as written before it comes. So a slow
// reader sees every line whole and once before the stop's line.
void ErrorLines::WritePending() {
  const bool published = g_errorFd == fd_;
  const std::size_t size = pending_.size();
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
  std::size_t from = 0;
  while (from < size) {
    std::size_t to = size;
    if (to - from > PIPE_BUF) {
      const std::size_t last = pending_.rfind('\n', from + PIPE_BUF - 1);
      const std::size_t next = pending_.find('\n', from);
      to = last != std::string::npos && last >= from ? last + 1 : next == std::string::npos ? size : next + 1;
    }
    if (!published) {
      WriteAll(fd_, pending_.data() + from, to - from);
      from = to;
      continue;
    }
    g_pendingSpan.store(Span(from, size));
    if (to - from > PIPE_BUF) {  // a line longer than a pipe takes whole
      WriteAll(fd_, pending_.data() + from, to - from);
    } else {
      pthread_sigmask(SIG_BLOCK, &stops, &before);
      pollfd room{fd_, POLLOUT, 0};
      while (::ppoll(&room, 1, nullptr, &before) < 0 && errno == EINTR) {
      }
      WriteAll(fd_, pending_.data() + from, to - from);
      g_pendingSpan.store(Span(to, size));
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    from = to;
  }
  if (published) g_pendingSpan.store(0);
  pending_.clear();
}

void ErrorLines::FlushFromSignal() {
  const std::uint64_t span = g_pendingSpan.exchange(0);
  const std::size_t from = std::size_t(span >> 32), to = std::size_t(span & 0xffffffffu);
  const char* p = g_pendingData.load();
  const int fd = g_errorFd;
  if (to > from && p != nullptr && fd >= 0) WriteAll(fd, p + from, to - from);
}

void WriteErrorText(std::string_view line) {
  if (g_errorFd < 0) return;
  std::string shown;
  AppendShown(shown, line, g_errorUtf8);
  WriteAll(g_errorFd, shown.data(), shown.size());
}

namespace {

// /dev/tty, which stands for the process's controlling terminal whatever
// device that is.
bool IsDevTty(const struct stat& st) { return major(st.st_rdev) == 5 && minor(st.st_rdev) == 0; }

bool IsControllingTerminal(int fd) {
  pid_t sid = ::tcgetsid(fd);
  return sid != -1 && sid == ::getsid(0);
}

}  // namespace

bool SameTerminal(int a, int b) {
  if (!::isatty(a) || !::isatty(b)) return false;
  struct stat sa {}, sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (!S_ISCHR(sa.st_mode) || !S_ISCHR(sb.st_mode)) return false;
  if (sa.st_rdev == sb.st_rdev) return true;
  if (IsDevTty(sa)) return IsControllingTerminal(b);
  if (IsDevTty(sb)) return IsControllingTerminal(a);
  return false;
}

int ReportOutOfMemoryWithoutConsole() {
  const std::size_t length = sizeof kOutOfMemoryLine - 1;
  WriteWholeLine(STDOUT_FILENO, kOutOfMemoryLine, length);
  // The screen's terminal as the console session would choose it.
  int screenFd = -1;
  bool ownFd = false;
  if (::isatty(STDOUT_FILENO)) {
    screenFd = STDOUT_FILENO;
  } else if (::isatty(STDIN_FILENO)) {
    screenFd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    ownFd = screenFd >= 0;
    if (ownFd) WriteWholeLine(screenFd, kOutOfMemoryLine, length);
  }
  if (screenFd < 0 || !SameTerminal(STDERR_FILENO, screenFd))
    WriteWholeLine(STDERR_FILENO, kOutOfMemoryLine, length);
  if (ownFd) ::close(screenFd);
  return rte::kOutOfMemory;
}

}  // namespace wm
