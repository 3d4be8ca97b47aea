// The console dialogue: the yes/no question and the fixed texts.
#pragma once

#include <string_view>

namespace wm {

// Writes the question (ending in "[ ]"), waits for Y or N and shows it
// between the brackets. Returns the accepted letter, 'Y' or 'N'.
char AskYesNo(std::string_view question, int questionColor, int answerColor);

void ShowBanner();
void ShowWarning();
void ShowClosingNotes();

}  // namespace wm
