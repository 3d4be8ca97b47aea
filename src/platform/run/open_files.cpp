#include "platform/run/open_files.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>

#include "platform/run/unit_pipeline.h"

namespace wm {

namespace {

// What a run with one worker holds beyond the files open at its start, at
// its worst, with room to spare: a unit's files (an area's four), the
// step's own (its record files, a replacement's temporary), a directory
// opened to flush it. Measured: 8 on the boards of the benchmark.
constexpr std::int64_t kOneWorkerMost = 16;
// What a unit that weighs on the line may hold: an area's .BRD, .MIX, .HDR
// and .DAT, a replacement's temporary beside its target, a range of users'
// three twins.
constexpr std::int64_t kFilesAUnitHolds = 5;
// What a unit at work may hold more: a source and a target twin for each
// worker that joins it on a range of its file (a listing converted in
// ranges; an area's chunks read ahead take two).
constexpr std::int64_t kTwinsAWorkerJoinsWith = 2;

// The fds looked at, at most: past them any not looked at count as open,
// which only gives fewer workers than might fit.
constexpr std::int64_t kFdsLookedAt = 65536;

}  // namespace

void RaiseOpenFilesLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  rlimit raised = lim;
  raised.rlim_cur = lim.rlim_max;
  // An unlimited hard limit cannot be the soft one (the kernel caps open
  // files at fs.nr_open): the soft limit stays as it is then.
  ::setrlimit(RLIMIT_NOFILE, &raised);
}

std::int64_t DescriptorsBeyondOneWorker(int workers) {
  if (workers <= 1) return 0;
  const auto n = std::int64_t(workers);
  const auto weighing = std::int64_t(UnitPipeline::WeighingBoundFor(workers));
  // Every unit weighing holds its files; up to one unit a worker is at
  // work, and each may be joined by every worker.
  return kFilesAUnitHolds * weighing + n * kTwinsAWorkerJoinsWith * n;
}

std::int64_t DescriptorsNeeded(int workers) { return kOneWorkerMost + DescriptorsBeyondOneWorker(workers); }

int WorkersThatFit(int wanted, std::int64_t spare) {
  for (int n = wanted; n > 1; --n)
    if (DescriptorsNeeded(n) <= spare) return n;
  return 1;
}

std::int64_t SpareDescriptors(std::int64_t enough) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return enough;
  const std::int64_t limit = std::int64_t(std::min<rlim_t>(lim.rlim_cur, rlim_t(kFdsLookedAt)));
  // Each fd from 0 up that is not open is one more that may be opened.
  std::int64_t spare = 0;
  for (int fd = 0; fd < limit && spare < enough; ++fd)
    if (::fcntl(fd, F_GETFD) == -1) ++spare;
  return spare;
}

}  // namespace wm
