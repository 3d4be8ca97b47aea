// The limit of open files (ulimit -n) and the workers it leaves room for.
// Workers hold more files at once than one worker does (the units that run
// ahead, the twins through which helpers read and write ranges of a file),
// so where the limit is tight a run gets as many workers as fit, down to
// one: a board that converts with one worker converts with any --jobs, and
// the same, since the number of workers changes nothing but the speed.
#pragma once

#include <cstdint>

namespace wm {

// Raises the soft limit of open files to the hard limit, where it is lower
// and the system lets it (as a shell's `ulimit -n hard` would).
void RaiseOpenFilesLimit();

// The most descriptors a run with `workers` workers holds beyond what a run
// with one worker holds at its worst: 0 for one worker.
std::int64_t DescriptorsBeyondOneWorker(int workers);

// The descriptors a run of `workers` workers needs free at its start: what
// one worker's run may hold, with room to spare, and the workers' more.
std::int64_t DescriptorsNeeded(int workers);

// The most workers, up to `wanted`, whose run needs no more than `spare`
// free descriptors; at least one.
int WorkersThatFit(int wanted, std::int64_t spare);

// The descriptors that may still be opened under the soft limit, counted
// no further than `enough` (so the count costs a look at a few fds only).
std::int64_t SpareDescriptors(std::int64_t enough);

}  // namespace wm
