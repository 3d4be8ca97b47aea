// The limit of open files and the workers it leaves room for: the most
// workers whose descriptors are free, the room they need covering every
// unit the line lets weigh and every twin a worker may join with, the free
// descriptors counted under the soft limit, the soft limit raised.
#include "platform/run/open_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/run/unit_pipeline.h"

namespace {

using wm::DescriptorsBeyondOneWorker;
using wm::DescriptorsNeeded;
using wm::WorkersThatFit;

TEST(OpenFiles, TheWorkersThatFitAreTheMostWhoseDescriptorsAreFree) {
  constexpr std::int64_t kPlenty = std::numeric_limits<std::int64_t>::max();
  for (int n = 2; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(WorkersThatFit(8, DescriptorsNeeded(n)), n);
    EXPECT_EQ(WorkersThatFit(8, DescriptorsNeeded(n) - 1), n - 1);
    EXPECT_EQ(WorkersThatFit(n, kPlenty), n);
  }
  EXPECT_EQ(WorkersThatFit(1, kPlenty), 1);
  EXPECT_EQ(WorkersThatFit(8, 0), 1);
}

TEST(OpenFiles, TheRoomForWorkersHoldsEveryUnitWeighingAndTheTwinsOfEveryWorker) {
  EXPECT_EQ(DescriptorsBeyondOneWorker(1), 0);
  for (int n = 2; n <= 8; ++n) {
    SCOPED_TRACE(n);
    // An area's four files for each unit the line lets weigh, and for the
    // unit at work on each worker a source and a target twin of every
    // worker that may join it on a range.
    const auto weighing = std::int64_t(wm::UnitPipeline::WeighingBoundFor(n));
    EXPECT_GE(weighing, n);
    EXPECT_GE(DescriptorsBeyondOneWorker(n), 4 * weighing + 2 * n * n);
    EXPECT_GT(DescriptorsBeyondOneWorker(n), DescriptorsBeyondOneWorker(n - 1));
    EXPECT_GT(DescriptorsNeeded(n), DescriptorsBeyondOneWorker(n));
  }
}

// The fds this process has open, as /proc lists them, and the highest.
std::vector<int> OpenFds() {
  std::vector<int> fds;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return fds;
  const int own = dirfd(d);
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.push_back(std::atoi(e->d_name));
  closedir(d);
  return fds;
}

class OpenFilesSoftLimit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was_), 0); }
  void TearDown() override {
    for (int fd : extra_) close(fd);
    setrlimit(RLIMIT_NOFILE, &was_);
  }
  rlimit was_{};
  std::vector<int> extra_;
};

TEST_F(OpenFilesSoftLimit, TheSpareDescriptorsAreTheFdsFreeUnderIt) {
  std::vector<int> open = OpenFds();
  if (open.empty()) GTEST_SKIP() << "no /proc/self/fd to count with";
  int highest = 0;
  for (int fd : open) highest = std::max(highest, fd);
  rlimit low = was_;
  low.rlim_cur = rlim_t(highest + 21);
  ASSERT_LE(low.rlim_cur, was_.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::int64_t free = std::int64_t(low.rlim_cur) - std::int64_t(open.size());
  EXPECT_EQ(wm::SpareDescriptors(1000), free);
  // Counted no further than asked.
  EXPECT_EQ(wm::SpareDescriptors(3), 3);
  for (int k = 0; k < 5; ++k) extra_.push_back(fcntl(0, F_DUPFD_CLOEXEC, 0));
  EXPECT_EQ(wm::SpareDescriptors(1000), free - 5);
}

TEST_F(OpenFilesSoftLimit, IsRaisedToTheHardLimit) {
  if (was_.rlim_max == RLIM_INFINITY || was_.rlim_max < 64) GTEST_SKIP() << "no hard limit to raise it to";
  rlimit low = was_;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  wm::RaiseOpenFilesLimit();
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, was_.rlim_max);
  EXPECT_EQ(now.rlim_max, was_.rlim_max);
}

}  // namespace
