// Notices as whole lines on the standard error, and the test for whether the
// standard error is the screen's terminal.
#include "platform/run/error_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace
