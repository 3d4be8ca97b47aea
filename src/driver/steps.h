// The steps of the conversion in their fixed order: the one place a step is
// described, with what the summary counts of it, the step it needs and the
// fixed files it reads and writes. The conversion runs them one after the
// other; the rehearsal runs the very same steps through the file door's
// rehearsal mode; the guard against a message area whose files would be
// another file of the conversion takes its fixed files from here.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/directories.h"
#include "convert/run.h"

namespace wm {

struct StepCount {
  std::size_t tally;  // its counter (convert/tallies.h)
  const char* one;    // "message", "listing created empty", ...
  const char* many;   // "messages", "listings created empty", ...
};

struct ConversionStep {
  // As the summary and the rehearsal name it: its sources and the files it
  // creates, spelt as they are on disk.
  const char* name;
  void (*run)(Run&);               // the step, with everything it shows
  const char* needs = nullptr;     // the step whose stop leaves this one nothing to work on
  const char* needsWhy = nullptr;  // why, said once when that happens
  std::initializer_list<StepCount> counts{};
  // The files it opens by a name of their own (a message area's files and
  // the listings are found from the records, not named here). Lists that
  // take no memory of the heap: the table is there before main begins, even
  // a program whose every allocation fails finds it.
  std::initializer_list<FixedFile> reads{};
  std::initializer_list<FixedFile> writes{};
};

std::span<const ConversionStep> ConversionSteps();

// Every fixed file of the run: those of the steps, in their order, reads
// before writes, and the log beside CORVANTA.DAT.
std::vector<FixedFile> FixedFilesOfTheRun();

// The question about the message bases, asked once per run; the answer is
// kept in the run, so the rehearsal can ask it before its steps run without
// a screen.
bool MessagesWanted(Run& run);
// The answer as far as it is known without asking: given already, or given
// on the command line.
std::optional<bool> MessagesAnswerSoFar(const Run& run);

// Shows the question's lead-in and asks it (see MessagesWanted).
void AskAboutMessages(Run& run);

}  // namespace wm
