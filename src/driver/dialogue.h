// The console dialogue: the yes/no question and the fixed texts.
#pragma once

#include <string_view>

#include "convert/run.h"

namespace wm {

// Writes the question (ending in "[ ]"), waits for Y or N and shows it
// between the brackets. Returns the accepted letter, 'Y' or 'N'.
char AskYesNo(std::string_view question, int questionColor, int answerColor);

// The two yes/no questions of the run. An answer given on the command line
// (--yes, --messages, --no-messages) is shown as if typed and not asked.
bool AskToContinue(const Options& options);
bool AskConvertMessages(const Options& options);

// `rehearsal`: the first row says that this run is one and writes nothing.
void ShowBanner(bool rehearsal = false);
void ShowWarning();
// `whole`: the run left nothing of the old board behind (no warning); only
// then do the notes say that Corvanta is an exact replica.
void ShowClosingNotes(bool whole);

}  // namespace wm
