// The steps of the conversion in their fixed order, each with what the
// summary counts of it. The conversion runs them one after the other; the
// rehearsal runs the very same steps through the file door's rehearsal mode.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace wm {

struct StepCount {
  std::size_t tally;  // its counter (convert/tallies.h)
  const char* one;   // "message", "listing created empty", ...
  const char* many;  // "messages", "listings created empty", ...
};

struct ConversionStep {
  const char* name;                // as the summary and the rehearsal name it
  void (*run)();                   // the step, with everything it shows
  int needs = -1;                  // a step whose stop leaves this one nothing to work on
  const char* needsWhy = nullptr;  // why, said once when that happens
  std::array<StepCount, 5> counts{};
  int countCount = 0;
};

std::span<const ConversionStep> ConversionSteps();

// The question about the message bases, asked once per run; the answer is
// kept, so the rehearsal can ask it before its steps run without a screen.
bool MessagesWanted();
void ForgetMessagesAnswer();
// The answer as far as it is known without asking: given already, or given
// on the command line.
std::optional<bool> MessagesAnswerSoFar();

// Shows the question's lead-in and asks it (see MessagesWanted).
void AskAboutMessages();

}  // namespace wm
