#include "platform/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace wm {

namespace {

// The modes to restore, where a signal handler can reach them.
struct termios g_savedModes;
int g_rawFd = -1;

}  // namespace

RawTerminalInput::RawTerminalInput(int fd) {
  if (::tcgetattr(fd, &g_savedModes) != 0) return;
  struct termios raw = g_savedModes;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) == 0) g_rawFd = fd;
}

RawTerminalInput::~RawTerminalInput() { RestoreFromSignal(); }

void RawTerminalInput::RestoreFromSignal() {
  if (g_rawFd < 0) return;
  ::tcsetattr(g_rawFd, TCSANOW, &g_savedModes);
  g_rawFd = -1;
}

std::optional<std::uint8_t> FdKeySource::Next() {
  if (pos_ >= len_) {
    if (ended_) return std::nullopt;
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
