#include "platform/keyboard.h"

#include <unistd.h>

#include <cerrno>

namespace wm {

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
