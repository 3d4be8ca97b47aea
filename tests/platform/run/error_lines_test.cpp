// Notices as whole lines on the standard error, and the test for whether the
// standard error is the screen's terminal.
#include "platform/run/error_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"
#include "support/fresh_notices.h"

namespace {

std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  return out;
}

TEST(ErrorLines, EachNoticeOneWholeLineWithTheFileItConcerns) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  wm::ErrorLines lines(p[1]);
  wm::note::Notice error;
  error.kind = wm::note::Kind::kRuntimeError;
  error.text = "Runtime error 101 at write " + std::string(90, 'x') + ": No space left on device";
  error.hostPath = "/srv/x";
  lines.OnNotice(error);
  wm::note::Notice stop;
  stop.kind = wm::note::Kind::kStop;
  stop.text = "No more input: conversion stopped.";
  lines.OnNotice(stop);
  wm::note::Notice skipped;
  skipped.kind = wm::note::Kind::kSkipped;
  skipped.text = "OLDAREA File NOT Found. Skipping. (/srv/x)";
  skipped.hostPath = "/srv/x";
  lines.OnNotice(skipped);
  close(p[1]);
  EXPECT_EQ(Drain(p[0]), error.text + " (/srv/x)\n" + stop.text + "\n" + skipped.text + "\n");
  close(p[0]);
}

TEST(ErrorLines, OnlyOneTerminalIsTheSameTerminal) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(wm::SameTerminal(p[0], p[1]));
  int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(wm::SameTerminal(null, null));  // a character device, not a terminal
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
    int a = open(ptsname(master), O_RDWR | O_NOCTTY);
    int b = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(wm::SameTerminal(a, b));
    EXPECT_FALSE(wm::SameTerminal(a, null));
    int other = posix_openpt(O_RDWR | O_NOCTTY);
    if (other >= 0 && grantpt(other) == 0 && unlockpt(other) == 0) {
      int c = open(ptsname(other), O_RDWR | O_NOCTTY);
      EXPECT_FALSE(wm::SameTerminal(a, c));
      close(c);
    }
    if (other >= 0) close(other);
    close(a);
    close(b);
  }
  if (master >= 0) close(master);
  close(null);
  close(p[0]);
  close(p[1]);
}

// Whole lines on the standard error (a pipe here, put in its place) while
// it lives, unless the screen is drawn on that terminal itself.
TEST(ErrorLines, BesideTheScreenUnlessTheStandardErrorIsItsTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  const int savedErr = dup(2);
  ASSERT_GE(savedErr, 0);
  struct Case {
    const char* what;
    bool errOnTty;  // the standard error is the terminal below
    int screenFd;   // -1: the screen is drawn on no terminal
    bool lines;
  };
  const Case cases[] = {
      {"no screen", false, -1, true},
      {"the screen on another terminal", false, tty, true},
      {"the screen on the standard error's terminal", true, tty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const wmtest::FreshNotices fresh;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_GE(dup2(c.errOnTty ? tty : p[1], 2), 0);
    {
      wm::ErrorLinesBesideScreen beside(c.screenFd);
      EXPECT_EQ(wm::ErrorLinesWritten(), c.lines);
      wm::note::Raise(wm::note::Kind::kWarning, "while it lives");
    }
    EXPECT_FALSE(wm::ErrorLinesWritten());
    wm::note::Raise(wm::note::Kind::kWarning, "after it");
    dup2(savedErr, 2);
    close(p[1]);
    EXPECT_EQ(Drain(p[0]), c.lines ? "while it lives\n" : "");
    close(p[0]);
  }
  close(savedErr);
  close(tty);
  close(master);
}

}  // namespace

namespace {

// What each write on a socket of packets brought: one packet per write.
std::vector<std::string> Packets(int fd) {
  std::vector<std::string> out;
  char buf[8192];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.emplace_back(buf, std::size_t(n));
  return out;
}

// The notices one unit held go to the standard error together, in one
// write of whole lines in the order raised; a notice raised alone is a
// write of its own, and so is each unit's.
TEST(ErrorLines, TheNoticesOfOneUnitGoOutInOneWriteOfWholeLines) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  wmtest::FreshNotices fresh;
  wm::ErrorLines lines(sv[1]);
  wm::note::Listen(&lines);
  wm::note::Raise(wm::note::Kind::kWarning, "alone");
  std::vector<wm::note::Held> held(2);
  for (int unit = 0; unit < 2; ++unit) {
    wm::note::HoldNotices hold(&held[std::size_t(unit)]);
    wm::note::Raise(wm::note::Kind::kWarning, "unit " + std::to_string(unit) + " first");
    wm::note::Raise(wm::note::Kind::kSkipped, "unit " + std::to_string(unit) + " second");
  }
  EXPECT_TRUE(Packets(sv[0]) == std::vector<std::string>{"alone\n"});
  EXPECT_FALSE(wm::note::Releasing());
  wm::note::Release(held[0]);
  wm::note::Release(held[1]);
  EXPECT_FALSE(wm::note::Releasing());
  wm::note::Unlisten(&lines);
  const std::vector<std::string> got = Packets(sv[0]);
  EXPECT_EQ(got, (std::vector<std::string>{"unit 0 first\nunit 0 second\n", "unit 1 first\nunit 1 second\n"}));
  close(sv[0]);
  close(sv[1]);
}

// A signal that ends the run part way through a release still gets every
// line raised before it onto the standard error: the handler writes what
// the release holds so far (the run ends there).
TEST(ErrorLines, ASignalInsideAReleaseWritesTheLinesHeldSoFar) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
  wmtest::FreshNotices fresh;
  wm::ErrorLines lines(sv[1]);
  // Listens after the lines: the handler's flush comes once they hold the
  // second notice.
  struct SignalAtSecond : wm::note::Listener {
    int seen = 0;
    int fd = -1;
    std::vector<std::string> written;
    void OnNotice(const wm::note::Notice&) override {
      if (++seen != 2) return;
      wm::ErrorLines::FlushFromSignal();
      written = Packets(fd);
    }
  } signal;
  signal.fd = sv[0];
  wm::note::Listen(&lines);
  wm::note::Listen(&signal);
  wm::note::Held held;
  {
    wm::note::HoldNotices hold(&held);
    wm::note::Raise(wm::note::Kind::kWarning, "first");
    wm::note::Raise(wm::note::Kind::kSkipped, "second");
    wm::note::Raise(wm::note::Kind::kSkipped, "third");
  }
  wm::note::Release(held);
  wm::note::Unlisten(&signal);
  wm::note::Unlisten(&lines);
  EXPECT_EQ(signal.seen, 3);
  EXPECT_EQ(signal.written, (std::vector<std::string>{"first\nsecond\n"}));
  close(sv[0]);
  close(sv[1]);
}

// The descriptor a stand-in for the run's handler writes its stop line to,
// and whether it has begun.
int g_stopFd = -1;
std::atomic<bool> g_stopBegun{false};

// `count` lines of 61 bytes raised and held (more than a one-page pipe
// holds, and not a whole number of lines to its size): the text they make.
std::string HoldLines(wm::note::Held& held, int count, const char* tail) {
  std::string expected;
  wm::note::HoldNotices hold(&held);
  for (int i = 0; i < count; ++i) {
    char text[80];
    std::snprintf(text, sizeof text, "notice %03d %49.49s", i, tail);
    wm::note::Raise(wm::note::Kind::kSkipped, text);
    expected += std::string(text) + "\n";
  }
  return expected;
}

// What the run's handler does on the standard error before it ends the run
// (the test's returns, and the release goes on after it).
void StopLikeTheRun(int) {
  g_stopBegun.store(true);
  wm::ErrorLines::FlushFromSignal();
  [[maybe_unused]] ssize_t n = write(g_stopFd, "stopped\n", 8);
}

// True while the thread is held up writing to `fd`: in the write, or in
// the wait for room before it.
bool BlockedWriting(pid_t tid, int fd) {
  const std::string text = wmtest::ReadText("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long nr = -1;
  unsigned long first = 0;
  if (std::sscanf(text.c_str(), "%ld %lx", &nr, &first) != 2) return false;
  return (nr == SYS_write && first == unsigned(fd)) || nr == SYS_ppoll;
}

// A release held up by a reader of the standard error that lags (a full
// pipe) when a signal ends the run: the lines before the stop's line are
// every line raised, each whole and once, the stop's line on a line of its
// own. A pipe cuts a longer write where it is full, so the lines go out in
// pieces it takes whole.
TEST(ErrorLines, ASignalWhileAFullPipeHoldsUpAReleaseLeavesEveryLineWholeBeforeTheStop) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_GE(fcntl(p[1], F_SETPIPE_SZ, 4096), 4096);
  ASSERT_LT(fcntl(p[1], F_GETPIPE_SZ), 8192) << "a pipe of one page";
  g_stopFd = p[1];
  g_stopBegun.store(false);
  struct sigaction sa {}, before {};
  sa.sa_handler = StopLikeTheRun;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &before), 0);
  wmtest::FreshNotices fresh;
  wm::ErrorLines lines(p[1]);
  wm::note::Listen(&lines);
  wm::note::Held held;
  const std::string expected = HoldLines(held, 120, "of a unit held up by its reader");
  ASSERT_EQ(expected.size(), 120u * 61u);
  // The signal comes once this thread is held up; then the reader reads on.
  const pid_t self = pid_t(syscall(SYS_gettid));
  const pthread_t writer = pthread_self();
  std::string out;
  std::thread reader([&] {
    for (int k = 0; k < 100000 && !BlockedWriting(self, p[1]); ++k) usleep(100);
    pthread_kill(writer, SIGUSR1);
    // Read only once the handler runs: the write it came into had no room.
    while (!g_stopBegun.load()) usleep(100);
    out = Drain(p[0]);
  });
  wm::note::Release(held);
  wm::note::Unlisten(&lines);
  close(p[1]);
  reader.join();
  close(p[0]);
  sigaction(SIGUSR1, &before, nullptr);
  const std::size_t stop = out.find("stopped\n");
  ASSERT_NE(stop, std::string::npos) << "the signal never came";
  EXPECT_EQ(out.substr(0, stop), expected);
}


// The reader frees room just as the stop comes: the piece held up may be
// written whole before the signal is taken. Every line is still there once
// before the stop's line, none twice. Many rounds, as the moment varies.
TEST(ErrorLines, AStopAsTheReaderMakesRoomWritesNoLineTwice) {
  struct sigaction sa {}, before {};
  sa.sa_handler = StopLikeTheRun;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &sa, &before), 0);
  const pid_t self = pid_t(syscall(SYS_gettid));
  const pthread_t writer = pthread_self();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_GE(fcntl(p[1], F_SETPIPE_SZ, 4096), 4096);
    g_stopFd = p[1];
    g_stopBegun.store(false);
    wmtest::FreshNotices fresh;
    wm::ErrorLines lines(p[1]);
    wm::note::Listen(&lines);
    wm::note::Held held;
    const std::string expected = HoldLines(held, 600, "of a unit whose reader reads on");
    std::string out;
    std::thread reader([&] {
      for (int k = 0; k < 100000 && !BlockedWriting(self, p[1]); ++k) usleep(100);
      char buf[4096];
      const ssize_t n = read(p[0], buf, sizeof buf);
      if (n > 0) out.append(buf, std::size_t(n));
      if (round % 2 == 1) usleep(50);
      pthread_kill(writer, SIGTERM);
      out += Drain(p[0]);
    });
    wm::note::Release(held);
    wm::note::Unlisten(&lines);
    while (!g_stopBegun.load()) usleep(100);  // a stop after the release: its line last
    close(p[1]);
    reader.join();
    close(p[0]);
    const std::size_t stop = out.find("stopped\n");
    ASSERT_NE(stop, std::string::npos) << "the signal never came";
    // The lines before the stop's: the first of the unit's, each whole and
    // once (a stop during the release may come before the last are held).
    const std::string before = out.substr(0, stop);
    ASSERT_GE(before.size(), 4096u);
    ASSERT_EQ(before, expected.substr(0, before.size()));
    ASSERT_EQ(before.back(), '\n');
  }
  sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
