// What "Time taken" counts: the conversion's own work from its first step
// on, not the time its last question waited for an answer nor the time it
// was stopped meanwhile. The waits here are seconds long and the small
// demo converts in a fraction of one, so the margins are wide; what is
// checked is what the figure counts, not how fast the conversion is.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/binary.h"
#include "support/fixture.h"
#include "support/tree.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The message-base question is asked within the steps, after STRING.DAT
// and BOARDS.DAT are converted: its answer comes this much later.
constexpr int kAnswerLateSeconds = 4;

// The seconds "Time taken: 0.03 s" gives, or a value no run gives.
double TimeTaken(const std::string& out) {
  const std::string head = "Time taken: ";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return -1000;
  return std::strtod(out.c_str() + at + head.size(), nullptr);
}

TEST(TimeTaken, LeavesOutTheWaitForALateAnswer) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  const std::string script = "(printf 'Y\\ncorvanta\\nwendmoor\\n'; sleep " +
                             std::to_string(kAnswerLateSeconds) + "; printf 'Y\\n') | exec " +
                             wmtest::ShellQuote(WM2CV_BINARY);
  const auto began = std::chrono::steady_clock::now();
  const wmtest::ProcessResult r = wmtest::RunProcess({"sh", "-c", script}, dir.path(), "", 120);
  const auto wall = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The answer did come late, within the steps: the run lasted the wait.
  ASSERT_GE(wall, std::chrono::seconds(kAnswerLateSeconds));
  ASSERT_NE(r.out.find("Convert your message bases? [Y]"), std::string::npos) << r.out;
  const double taken = TimeTaken(r.out);
  EXPECT_GE(taken, 0.0) << r.out;
  EXPECT_LT(taken, kAnswerLateSeconds / 2.0) << r.out;
}

// One character of /proc/PID/stat: R, S, T (stopped), ...
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Ctrl-Z while the question waits, `fg` a few seconds later, then the
// answer: the stop is left out once, not twice (a time below zero) and not
// at all (a time of seconds).
TEST(TimeTaken, LeavesOutAStopOnceWhileTheQuestionWaits) {
  wmtest::TempDir dir;
  wmtest::WriteSample(dir.path());
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  // A process group of its own under this one: a group the system stops
  // (it does not stop an orphaned one).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  char* argv[] = {const_cast<char*>(WM2CV_BINARY), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, WM2CV_BINARY, &fa, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(out);
  ASSERT_EQ(rc, 0);
  signal(SIGPIPE, SIG_IGN);
  const std::string first = "Y\ncorvanta\nwendmoor\n";
  ASSERT_EQ(write(in[1], first.data(), first.size()), ssize_t(first.size()));
  // The first steps take a fraction of this; then the question waits.
  std::this_thread::sleep_for(1s);
  kill(pid, SIGTSTP);
  bool stopped = false;
  for (int k = 0; k < 100 && !stopped; ++k) {
    stopped = StateOf(pid) == 'T';
    if (!stopped) std::this_thread::sleep_for(50ms);
  }
  if (stopped) std::this_thread::sleep_for(std::chrono::seconds(kAnswerLateSeconds));
  kill(pid, SIGCONT);
  ASSERT_EQ(write(in[1], "Y\n", 2), 2);
  close(in[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(stopped) << "the program was not stopped by SIGTSTP";
  ASSERT_TRUE(WIFEXITED(status));
  const std::string transcript = wmtest::ReadText(dir / "out.txt");
  ASSERT_EQ(WEXITSTATUS(status), 0) << transcript;
  const double taken = TimeTaken(transcript);
  EXPECT_GE(taken, 0.0) << transcript;
  EXPECT_LT(taken, kAnswerLateSeconds / 2.0) << transcript;
}

}  // namespace
