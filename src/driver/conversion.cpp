// The conversion from the banner to the summary, or the rehearsal of it.
#include <chrono>
#include <optional>

#include "driver/dialogue.h"
#include "driver/left_units.h"
#include "driver/locate.h"
#include "driver/program.h"
#include "driver/rehearsal.h"
#include "driver/report.h"
#include "driver/report_paging.h"
#include "driver/run_log.h"
#include "driver/same_files.h"
#include "driver/steps.h"
#include "driver/summary.h"
#include "driver/way_out.h"
#include "platform/console/console.h"
#include "platform/console/idle_time.h"
#include "platform/files/dos_path.h"
#include "platform/files/durable.h"
#include "platform/run/exit.h"
#include "platform/run/file_sink.h"
#include "platform/files/real_file_system.h"
#include "platform/files/rehearsal_file_system.h"
#include "platform/files/run_files.h"
#include "platform/run/notices.h"

namespace wm {

void RunConversion(Run& run) {
  const bool check = run.options.check;
  run.fixedFiles = FixedFilesOfTheRun();
  // The rehearsal writes into its store, the conversion onto the host.
  run.files = &fs::RealFiles();
  if (check) run.files = &fs::RehearsalFiles();
  const fs::RunFiles files(*run.files, RunFileSink());

  ShowBanner(check);
  ShowWarning();
  if (!AskToContinue(run.options)) ExitProgram(kExitOk);

  // A stop from here on says what to do and what the run leaves; the
  // rehearsal's report says it in its own way.
  std::optional<WayOutOfTheConversion> wayOut;
  if (!check) wayOut.emplace(run);
  // Reported here, while the way out can still be told.
  ReportingFailures([&] { LocateInstallations(run); });
  if (check) {
    OpenRunLog(run);
    ExitProgram(RunRehearsal(run));
  }
  // Before anything is written, the log included, every target is set
  // against every source; a log that is one of them is never opened.
  SameFiles same;
  ReportingFailures([&] { same = CheckTargetsAgainstSources(run); });
  if (!same.logIsOne) OpenRunLog(run);
  if (same.stops) {
    wayOut->SameFilesStop();
    ExitProgram(kExitStopped);
  }
  fs::SetEarlyWriteback(!run.options.noSync);

  // The time taken is the conversion's own: from its first step on, less
  // the waits for answers and the stops (Ctrl-Z) on the way.
  const auto start = std::chrono::steady_clock::now();
  const LeftUnits left;
  const auto idleBefore = idle::Total();
  for (const ConversionStep& step : ConversionSteps()) {
    note::BeginStep(step.name);
    dos::TrustListingsForStep trust;
    // Its failure is reported within the step, as it was met.
    ReportingFailures([&] { step.run(run); });
    wayOut->Completed(step.name);
  }
  // The workers end beside the sync and the summary, not after them.
  if (run.workers) run.workers->Release();
  // Everything the steps wrote is on disk before the notes say it is in
  // place: one sync for each file system written.
  if (!run.options.noSync) ReportingFailures([] { fs::SyncWrittenFileSystems(); });
  const auto elapsed = std::chrono::steady_clock::now() - start - (idle::Total() - idleBefore);
  const bool whole = TallyOfTheRun(false).counts.warnings == 0;
  const auto closing = [&] {
    ShowClosingNotes(whole);
    WriteSummary(run.dirs, elapsed, &left);
  };
  if (!ReportPages(run)) {
    closing();
  } else {
    // From the closing notes on, nothing scrolls away unseen on a terminal;
    // what the operator leaves unshown there is in the log already.
    const LoggedAhead logged(closing);
    const ReportPaging paging(run);
    closing();
  }
  // A unit left is a failure a script must still see: the first one's code.
  if (const int code = left.FirstCode()) {
    CompletedLeaving(left.Count());
    ExitProgram(code);
  }
}

}  // namespace wm
