#include "platform/console/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/console/idle_time.h"

namespace wm {

namespace {

// The modes to restore and the raw modes to put back after a stop, where a
// signal handler can reach them: static for the whole process, as a handler
// is handed nothing, and the terminal's modes are the process's anyway.
struct termios g_savedModes;
struct termios g_rawModes;
int g_rawFd = -1;

// A pipe a signal handler writes a byte into to wake the key reader.
int g_wake[2] = {-1, -1};
// Set with a wake-up when the waiting read is to give kInterruptKey.
std::atomic<bool> g_interrupt{false};

bool InForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

}  // namespace

RawTerminalInput::RawTerminalInput(int fd) {
  if (::tcgetattr(fd, &g_savedModes) != 0) return;
  struct termios raw = g_savedModes;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_rawModes = raw;
  if (::tcsetattr(fd, TCSANOW, &raw) == 0) g_rawFd = fd;
}

RawTerminalInput::~RawTerminalInput() { RestoreFromSignal(); }

void RawTerminalInput::RestoreFromSignal() {
  if (g_rawFd < 0) return;
  ::tcsetattr(g_rawFd, TCSANOW, &g_savedModes);
  g_rawFd = -1;
}

void RawTerminalInput::SuspendFromSignal() {
  if (g_rawFd >= 0 && InForeground(g_rawFd)) ::tcsetattr(g_rawFd, TCSANOW, &g_savedModes);
}

void RawTerminalInput::ResumeFromSignal() {
  if (g_rawFd >= 0 && InForeground(g_rawFd)) ::tcsetattr(g_rawFd, TCSANOW, &g_rawModes);
}

void WakeKeyReaderFromSignal() {
  if (g_wake[1] < 0) return;
  int saved = errno;
  [[maybe_unused]] ssize_t n = ::write(g_wake[1], "w", 1);
  errno = saved;
}

void InterruptKeyWaitFromSignal() {
  g_interrupt.store(true);
  WakeKeyReaderFromSignal();
}

FdKeySource::FdKeySource(int fd, bool terminal) : fd_(fd), terminal_(terminal) {
  g_interrupt.store(false);
  if (terminal_ && g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
    g_wake[0] = g_wake[1] = -1;
}

bool FdKeySource::Pending(int waitMs) {
  if (pos_ < len_) return true;
  if (ended_) return false;
  struct pollfd p {fd_, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, waitMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

void FdKeySource::Discard() {
  if (!terminal_) return;
  pos_ = len_;
  ::tcflush(fd_, TCIFLUSH);
}

std::optional<std::uint8_t> FdKeySource::Next() {
  if (pos_ >= len_) {
    if (ended_) return std::nullopt;
    // Until the bytes come the run waits for the operator.
    const idle::KeyWait waiting;
    // A terminal read waits for the key or for a signal handler's wake-up
    // (a continue after a stop, a resized window), whichever comes first.
    while (terminal_ && g_wake[0] >= 0) {
      struct pollfd p[2] = {{fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
      int n = ::poll(p, 2, -1);
      if (n < 0 && errno != EINTR) break;
      if (n > 0 && (p[1].revents & POLLIN)) {
        char drain[64];
        while (::read(g_wake[0], drain, sizeof drain) > 0) {
        }
        if (g_interrupt.exchange(false)) return kInterruptKey;
      }
      if (n > 0 && p[0].revents != 0) break;
      if (onWake_) onWake_();
    }
    // A terminal delivers a key at a time; a pipe may deliver many.
    ssize_t n;
    do {
      n = ::read(fd_, buf_, terminal_ ? 1 : sizeof buf_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    len_ = int(n);
    pos_ = 0;
  }
  return buf_[pos_++];
}

}  // namespace wm
