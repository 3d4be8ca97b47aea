// The fixed order of the conversion steps.
#include "common/colors.h"
#include "common/directories.h"
#include "convert/config/call_history.h"
#include "convert/config/main_config.h"
#include "convert/config/network_config.h"
#include "convert/files/file_areas.h"
#include "convert/files/file_listings.h"
#include "convert/messages/area_definitions.h"
#include "convert/messages/message_base_pass.h"
#include "convert/misc/record_copies.h"
#include "convert/strings/string_table.h"
#include "convert/users/user_index.h"
#include "convert/users/user_records.h"
#include "driver/dialogue.h"
#include "driver/locate.h"
#include "driver/program.h"
#include "driver/run_log.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace wm {

namespace {

// The announcement of a step, on a row the converter's first output goes on.
void Announce(std::string_view text) {
  con::SetColor(color::kCyan);
  con::Write(text);
  con::SetColor(color::kLightCyan);
}

void Done() {
  con::WriteLine("Done.");
  con::WriteLine();
}

}  // namespace

void RunConversion() {
  ShowBanner();
  ShowWarning();
  if (AskYesNo("Would you like to continue? [ ]", color::kLightBlue, color::kLightCyan) != 'Y')
    ExitProgram(kExitOk);

  LocateInstallations();
  OpenRunLog();

  Announce("Updating your STRING.DAT file to a Corvanta 1.00's format...");
  UpdateStringTable();
  Done();

  Announce("Converting your BOARDS.DAT file to a Corvanta 1.00's format...");
  ConvertAreaDefinitions();
  Done();

  con::SetColor(color::kCyan);
  con::WriteLine("Convert Wendmoor 2.7 message bases to Corvanta 1.00's format.");
  con::WriteLine();
  con::SetColor(color::kLightRed);
  con::WriteLine("Have you packed your message bases to save time?");
  con::SetColor(color::kLightCyan);
  con::WriteLine();
  if (AskYesNo("Convert your message bases? [ ]", color::kLightCyan, color::kCyan) == 'Y')
    ConvertMessageBases();
  con::WriteLine();

  Announce("Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...");
  ConvertMainConfig();
  Done();

  if (FileExists(SourceDataDir + "user.lst")) {
    Announce("Converting the USER.LST file...");
    ConvertUsers();
    Done();
  }

  Announce("Converting Wendmoor's NETWORK.DAT file into Corvanta format...");
  ConvertNetworkConfig();
  Done();

  con::SetColor(color::kCyan);
  con::WriteLine("Converting Wendmoor's *.DIR files into Corvanta Format...");
  con::WriteLine();
  ConvertFileAreas();
  ConvertFileListings();
  con::WriteLine();

  Announce("Performing miscellaneous conversions...");
  ConvertUserIndex();
  ConvertTextAreas();
  ConvertExtendedDescriptions();
  ConvertConferences();
  con::WriteLine("Done.");

  con::WriteLine();
  con::WriteLine("Updating your history file...");
  ConvertCallHistory();
  Done();

  ShowClosingNotes();
}

}  // namespace wm
