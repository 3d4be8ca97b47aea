/*
 * Drives a shell in a detached tmux session, one tmux command per action. Run adds the private
 * socket to each command and hands it to Shell, which returns what was printed. Input goes in
 * through send-keys, and the waiting methods poll Screen until a text shows or time runs out. The
 * answering methods wait for each question before typing its answer.
 */
#include "support/tmux_pane.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wmtest {

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  // An empty result can mean that popen failed, that the command failed or that it printed
  // nothing.
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

bool TmuxPane::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxPane::TmuxPane(const std::string& cwd, int cols, int rows)
    : socket_(socketDir_ / "tmux") {
  Run("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
      " -c '" + cwd + "' 'sh'");
  // A status line would take one of the rows asked for.
  Run("set-option -t t status off");
}

// The server must end first: socketDir_, destroyed after this body, holds its socket.
TmuxPane::~TmuxPane() { Run("kill-server"); }

std::string TmuxPane::Run(const std::string& tmuxArgs) {
  return Shell("tmux -S '" + socket_ + "' -f /dev/null " + tmuxArgs + " 2>/dev/null");
}

// The text stands in single quotes in a shell command, so it must hold none itself.
void TmuxPane::Type(const std::string& text) { Run("send-keys -t t -l '" + text + "'"); }
void TmuxPane::Keys(const std::string& keys) { Run("send-keys -t t " + keys); }

std::string TmuxPane::Screen(bool colours) {
  return Run(std::string("capture-pane -t t -p") + (colours ? " -e" : ""));
}

bool TmuxPane::WaitFor(const std::string& text, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

bool TmuxPane::PageToTheEnd(int seconds) {
  // One deadline covers the whole report, however many pages it has.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string screen = Screen();
    if (screen.find("EXIT=") != std::string::npos) return true;
    if (screen.find("-- more --") != std::string::npos) {
      Keys("Space");
      // The key is read once the screen moves on (the next page may end in
      // a prompt of its own at the same place).
      while (Screen() == screen && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return false;
}

void TmuxPane::Start(const std::string& command) {
  // The shell fills in $? once the command has ended: code 0 shows as EXIT=0, while the typed line
  // shows EXIT=$?.
  Type(command + "; echo EXIT=$?");
  Keys("Enter");
}

bool TmuxPane::AnswerUpToTheDirectories(const std::string& target, const std::string& source) {
  if (!WaitFor("continue? [ ]")) return false;
  Keys("y");
  if (!WaitFor("CORVANTA.DAT located? :")) return false;
  Type(target);
  Keys("Enter");
  if (!WaitFor("STATUS.DAT located? :")) return false;
  Type(source);
  Keys("Enter");
  // True means the answer was sent, not that the directory was accepted.
  return true;
}

bool TmuxPane::AnswerTheSourceAndEnd(const std::string& source) {
  if (!WaitFor("STATUS.DAT located? :")) return false;
  Type(source);
  Keys("Enter");
  if (!WaitFor("Convert your message bases? [ ]")) return false;
  Keys("n");
  return PageToTheEnd();
}

bool TmuxPane::TerminalIsSane() {
  Type("stty -a | grep -q -w -e -icanon -e -echo && echo MODES-RAW || echo MODES-SANE");
  Keys("Enter");
  return WaitFor("MODES-SANE", 10);
}

}  // namespace wmtest
