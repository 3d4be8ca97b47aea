// The conversion from the banner to the summary, or the rehearsal of it.
#include <chrono>

#include "driver/dialogue.h"
#include "driver/locate.h"
#include "driver/program.h"
#include "driver/rehearsal.h"
#include "driver/report.h"
#include "driver/run_log.h"
#include "driver/same_files.h"
#include "driver/steps.h"
#include "driver/summary.h"
#include "platform/console/console.h"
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

  ShowBanner();
  ShowWarning();
  if (!AskToContinue(run.options)) ExitProgram(kExitOk);

  LocateInstallations(run);
  if (check) {
    OpenRunLog(run);
    ExitProgram(RunRehearsal(run));
  }
  // Before anything is written, the log included, every target is set
  // against every source; a log that is one of them is never opened.
  const SameFiles same = CheckTargetsAgainstSources(run);
  if (!same.logIsOne) OpenRunLog(run);
  if (same.stops) ExitProgram(kExitStopped);
  fs::SetEarlyWriteback(!run.options.noSync);

  const auto start = std::chrono::steady_clock::now();
  for (const ConversionStep& step : ConversionSteps()) {
    note::BeginStep(step.name);
    dos::TrustListingsForStep trust;
    // Its failure is reported within the step, as it was met.
    ReportingFailures([&] { step.run(run); });
  }
  // Everything the steps wrote is on disk before the notes say it is in
  // place: one sync for each file system written.
  if (!run.options.noSync) fs::SyncWrittenFileSystems();
  // From the closing notes on, nothing scrolls away unseen on a terminal.
  con::BeginPaging();
  ShowClosingNotes(TallyOfTheRun(false).counts.warnings == 0);
  WriteSummary(run.dirs, std::chrono::steady_clock::now() - start);
  con::EndPaging();
}

}  // namespace wm
