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
  // True when another byte arrives within `waitMs` milliseconds (an escape
  // sequence goes on; a lone Esc does not).
  virtual bool Pending(int waitMs) = 0;
  // Drops the keys typed ahead and not read yet. A pipe or a file keeps
  // them: there they are the answers.
  virtual void Discard() {}
};

// What a terminal read gives in place of a key when the run's interrupt
// came while it waited for one (see InterruptKeyWaitFromSignal): Ctrl-C,
// which a terminal in raw mode never sends as a byte (it stays a signal).
inline constexpr std::uint8_t kInterruptKey = 0x03;

// Bytes from a file descriptor (a pipe, a file or a terminal in raw mode).
class FdKeySource : public KeySource {
 public:
  FdKeySource(int fd, bool terminal);
  std::optional<std::uint8_t> Next() override;
  bool IsTerminal() const override { return terminal_; }
  bool Pending(int waitMs) override;
  // A terminal's input is flushed, with the bytes read and not yet taken.
  void Discard() override;
  // Called while a terminal read waits, each time a signal handler woke it
  // (WakeKeyReaderFromSignal), so the screen can be redrawn before the key.
  void SetOnWake(void (*onWake)()) { onWake_ = onWake; }

 private:
  int fd_;
  bool terminal_;
  void (*onWake_)() = nullptr;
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
  // The same for a stop (Ctrl-Z): the saved modes go back, and Resume puts
  // the raw modes on again after the continue. Both are safe in a signal
  // handler and leave a terminal alone while the process is in the
  // background.
  static void SuspendFromSignal();
  static void ResumeFromSignal();
};

// Wakes a terminal read that waits for a key; safe in a signal handler.
void WakeKeyReaderFromSignal();
// Wakes it with kInterruptKey as its key; safe in a signal handler.
void InterruptKeyWaitFromSignal();

// Bytes from a string, as a pipe would deliver them.
class StringKeySource : public KeySource {
 public:
  explicit StringKeySource(std::string keys) : keys_(std::move(keys)) {}
  std::optional<std::uint8_t> Next() override {
    if (pos_ >= keys_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(keys_[pos_++]);
  }
  bool IsTerminal() const override { return false; }
  bool Pending(int) override { return pos_ < keys_.size(); }

 private:
  std::string keys_;
  std::size_t pos_ = 0;
};

}  // namespace wm
