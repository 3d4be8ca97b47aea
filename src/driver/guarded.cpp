#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "driver/program.h"
#include "driver/run_log.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/run/open_files.h"

namespace wm {

namespace {

// A fault of the program itself, not of the files: said plainly, and the run
// still ends through the normal way out (terminal restored, temporaries gone).
int InternalError(const char* what) {
  if (con::WhereX() != 1) con::WriteLine();
  con::Write("Internal error: ");
  con::Write(what);
  con::WriteLine();
  return kExitInternal;
}

// The workers when --jobs is not given: one per processor, at most 4 for a
// conversion (more were no faster: the creates made in order and the
// writes are its limit), at most 8 for a rehearsal, which writes nothing
// and whose work, measuring the texts, is what the workers share (at scale
// 100 it took 0.57 of the conversion with 4, 0.36 with 8).
int DefaultJobs(bool rehearsal) { return DefaultWorkerCount(rehearsal ? 8 : 4); }

}  // namespace

int RunGuarded(Run& run) {
  // The log lasts until the way out has been reported, so that its line is
  // in the log too; even setting it up may run out of memory.
  std::optional<RunLogScope> log;
  // A failed allocation anywhere, even in a report of something else, ends
  // as runtime error 203; its report allocates nothing.
  try {
    log.emplace(run.options);
    // One pool for the whole run; its threads start with the first step
    // that shares out its work. Under a tight limit of open files, as many
    // workers as the files still free leave room for (the log is open).
    const int wanted = run.options.jobs > 0 ? run.options.jobs : DefaultJobs(run.options.check);
    const int jobs = WorkersThatFit(wanted, SpareDescriptors(DescriptorsNeeded(wanted)));
    if (jobs > 1) run.workers = std::make_unique<WorkerPool>(jobs);
    try {
      // What no step reported (the dialogue, the checks before the steps,
      // the last sync) is reported here, the log still open.
      ReportingFailures([&] { RunConversion(run); });
    } catch (const ProgramExit& e) {
      EndRunLog(run, RunEnd::kExited, e.code);
      return e.code;
    }
  } catch (const std::bad_alloc&) {
    const int code = ReportOutOfMemory();
    EndRunLog(run, RunEnd::kOutOfMemory, code);
    return code;
  } catch (const std::exception& e) {
    const int code = InternalError(e.what());
    EndRunLog(run, RunEnd::kInternal, code);
    return code;
  } catch (...) {
    const int code = InternalError("unknown exception");
    EndRunLog(run, RunEnd::kInternal, code);
    return code;
  }
  EndRunLog(run, RunEnd::kCompleted, kExitOk);
  return kExitOk;
}

}  // namespace wm
