/*
 * Puts the run's fixed texts and its yes/no questions on the console. The two questions of the run
 * turn a command-line option into an optional answer and pass it to AnswerYesNo, which reads the
 * keyboard only when none is given. RunConversion shows the banner, then the warning, then asks
 * whether to go on; the banner leaves behind the window and the colour that the warning starts
 * from.
 */
#include "driver/dialogue.h"

#include <optional>

#include "platform/console/colors.h"
#include "platform/console/console.h"

namespace wm {

namespace {

// The question with its answer between the brackets: the key typed, or the
// one given.
char AnswerYesNo(std::string_view question, int questionColor, int answerColor,
                 std::optional<char> given) {
  con::SetColor(questionColor);
  con::Write(question);
  // The cursor stands just past the closing bracket, so two columns back is the blank between the
  // brackets: a question of 31 characters begun in column 1 leaves the cursor at 32, and the
  // answer goes to 30.
  con::GotoXY(con::WhereX() - 2, con::WhereY());
  con::SetColor(answerColor);
  char key;
  if (given) {
    key = *given;
  } else {
    // Any other key is passed over and the wait goes on; a lower-case y (121) less 32 is Y (89),
    // so either case answers.
    do {
      std::uint8_t k = con::ReadKey();
      key = (k >= 'a' && k <= 'z') ? char(k - 32) : char(k);
    } while (key != 'Y' && key != 'N');
    // Done for a typed key only; a given answer has read nothing from the keyboard.
    con::SwallowLineEnd();
  }
  con::Write(std::string_view(&key, 1));
  con::WriteLine();
  return key;
}

}  // namespace

char AskYesNo(std::string_view question, int questionColor, int answerColor) {
  return AnswerYesNo(question, questionColor, answerColor, std::nullopt);
}

bool AskToContinue(const Options& options) {
  std::optional<char> given;
  if (options.yes) given = 'Y';
  return AnswerYesNo("Would you like to continue? [ ]", color::kLightBlue, color::kLightCyan,
                     given) == 'Y';
}

bool AskConvertMessages(const Options& options) {
  std::optional<char> given;
  // Three cases: true answers Y, false answers N, and unset leaves the question to the keyboard.
  if (options.messages) given = *options.messages ? 'Y' : 'N';
  return AnswerYesNo("Convert your message bases? [ ]", color::kLightCyan, color::kCyan, given) ==
         'Y';
}

void ShowBanner(bool rehearsal) {
  con::ClearScreen();
  // A rehearsal says so first, before anything is asked; the banner's own
  // two rows follow, above the window as ever.
  if (rehearsal) {
    con::SetColor(color::kYellow);
    con::WriteLine("Rehearsal (--check): every step is checked, and nothing will be written.");
  }
  con::SetColor(color::kLightCyan);
  con::Write("Wendmoor 2.7");
  con::SetColor(color::kLightBlue);
  con::Write(" --> ");
  con::SetColor(color::kLightGreen);
  con::Write("Corvanta 1.00");
  con::SetColor(color::kWhite);
  con::WriteLine(" Conversion Utility v1.21");
  con::SetColor(color::kLightCyan);
  con::WriteLine("Carries every data file of a Wendmoor installation into a new Corvanta one.");
  // ShowWarning sets no colour before its first word, which therefore relies on this one.
  con::SetColor(color::kLightRed);
  con::WriteLine();
  // Rows 1 to 3 stay outside the window: two banner rows and a blank one, or three with the
  // rehearsal's, so the ClearWindow of the closing notes leaves them standing.
  con::SetWindow(1, 4, 80, 23);
}

void ShowWarning() {
  con::WriteLine();
  con::Write("WARNING:");
  con::SetColor(color::kWhite);
  con::WriteLine(" You must have a significant amount of free disk space available for");
  con::WriteLine("         this conversion to work properly. I would recommend making sure you");
  con::WriteLine("         have several megabytes free on your disk before continuing!");
  con::WriteLine();
  con::WriteLine("It is assumed that you have installed a brand new version of Corvanta in ");
  con::WriteLine("another directory and you now want to convert your Wendmoor data files over");
  con::WriteLine("to Corvanta files which will be placed in their appropriate areas as assigned");
  con::WriteLine("by you during the Corvanta Install.");
  con::WriteLine();
}

void ShowClosingNotes(bool whole) {
  con::ClearWindow();
  con::WriteLine();
  con::SetColor(color::kWhite);
  con::WriteLine("Special Note: ");
  con::WriteLine();
  con::WriteLine("Corvanta uses a new voting  system that is  completely incompatible");
  con::WriteLine("with Wendmoor. All voting questions in Wendmoor will be lost, sorry");
  con::WriteLine("but you should favor the new system *much* more.");
  con::SetColor(whole ? color::kLightGreen : color::kLightRed);
  con::WriteLine();
  // Either branch stops at "into the", and the lines after the if finish the sentence for both.
  if (whole) {
    con::WriteLine("Ok!  You're all set, all of your Wendmoor data files have been safely");
    con::WriteLine("preserved and Corvanta is an exact replica of your Wendmoor setup.");
    con::WriteLine("All you have to do is copy your MENU and AFILES directories into the");
  } else {
    con::WriteLine("The conversion is done, but Corvanta lacks some of your Wendmoor setup:");
    con::WriteLine("the warnings in the summary below say what. Deal with them first; then");
    con::WriteLine("copy your MENU and AFILES directories into the");
  }
  con::WriteLine("new Corvanta equivalent directories and you should be ready to fire");
  con::WriteLine("it up!");
  con::WriteLine();
}

}  // namespace wm
