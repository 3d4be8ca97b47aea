// Where keys come from: a terminal in raw mode, a pipe or a file, or a
// string in the tests. The console turns these bytes into keys and lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wm {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next byte, or nullopt at the end of the input.
  virtual std::optional<std::uint8_t> Next() = 0;
  // True for a terminal: line ends after Y/N are not swallowed, Ctrl-C
  // interrupts.
  virtual bool IsTerminal() const = 0;
};

// Bytes from a file descriptor (a pipe, a file or a terminal in raw mode).
class FdKeySource : public KeySource {
 public:
  FdKeySource(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}
  std::optional<std::uint8_t> Next() override;
  bool IsTerminal() const override { return terminal_; }

 private:
  int fd_;
  bool terminal_;
  unsigned char buf_[4096];
  int len_ = 0, pos_ = 0;
  bool ended_ = false;
};

// A terminal on the input, set to deliver each key at once without echo
// (Ctrl-C stays a signal) for as long as this lives.
class RawTerminalInput {
 public:
  explicit RawTerminalInput(int fd);
  ~RawTerminalInput();
  RawTerminalInput(const RawTerminalInput&) = delete;
  RawTerminalInput& operator=(const RawTerminalInput&) = delete;
  // Puts the saved modes back; safe in a signal handler.
  static void RestoreFromSignal();
};

// Bytes from a string, as a pipe would deliver them.
class StringKeySource : public KeySource {
 public:
  explicit StringKeySource(std::string keys) : keys_(std::move(keys)) {}
  std::optional<std::uint8_t> Next() override {
    if (pos_ >= keys_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(keys_[pos_++]);
  }
  bool IsTerminal() const override { return false; }

 private:
  std::string keys_;
  std::size_t pos_ = 0;
};

}  // namespace wm
