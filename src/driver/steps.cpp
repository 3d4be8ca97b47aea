/*
 * Wraps each converter in a small function that adds its screen text, and lists those functions in
 * one constant table with the counts, needs and fixed files of each. The driver reaches the table
 * through ConversionSteps, and FixedFilesOfTheRun flattens its file lists into one vector. Some
 * wrappers share a single screen message, so the table's order matters to the output as well as to
 * the data. The answer about the message bases is kept in the Run, where a wrapper finds it or has
 * it asked for.
 */
#include "driver/steps.h"

#include <optional>

#include "platform/console/colors.h"
#include "convert/config/call_history.h"
#include "convert/config/main_config.h"
#include "convert/config/network_config.h"
#include "convert/files/file_areas.h"
#include "convert/files/file_listings.h"
#include "convert/messages/area_definitions.h"
#include "convert/messages/message_base_pass.h"
#include "convert/misc/record_copies.h"
#include "convert/strings/string_table.h"
#include "convert/tallies.h"
#include "convert/users/user_index.h"
#include "convert/users/user_records.h"
#include "driver/dialogue.h"
#include "driver/locate.h"
#include "driver/run_log.h"
#include "platform/console/console.h"

namespace wm {

namespace {

namespace T = tally;

// The announcement of a step, on a row the converter's first output goes on.
void Announce(std::string_view text) {
  // The row is left open so that a later Done lands on it, and the colour stays light cyan for
  // what the converter writes in between.
  con::SetColor(color::kCyan);
  con::Write(text);
  con::SetColor(color::kLightCyan);
}

void Done() {
  con::WriteLine("Done.");
  con::WriteLine();
}

void StringTable(Run& run) {
  Announce("Updating your STRING.DAT file to a Corvanta 1.00's format...");
  UpdateStringTable(run.dirs);
  Done();
}

void AreaDefinitions(Run& run) {
  Announce("Converting your BOARDS.DAT file to a Corvanta 1.00's format...");
  ConvertAreaDefinitions(run.dirs);
  Done();
}

// When the answer is no, the step is marked as left out; the closing blank line is written either
// way.
void MessageBases(Run& run) {
  if (MessagesWanted(run))
    ConvertMessageBases(run);
  else
    note::LeaveOut();
  con::WriteLine();
}

void MainConfig(Run& run) {
  Announce("Converting STATUS.DAT/MODEM.DAT to CORVANTA.DAT...");
  ConvertMainConfig(run.dirs);
  Done();
}

// A missing USER.LST does not end the run: a notice is raised, the step is marked as left out, and
// no announcement is left open.
void Users(Run& run) {
  const std::string users = UserFiles(run.dirs).source;
  if (!FileExists(users)) {
    note::Raise(note::Kind::kMissing, "USER.LST not found: no users converted.", users);
    note::LeaveOut();
    return;
  }
  Announce("Converting the USER.LST file...");
  ConvertUsers(run);
  Done();
}

void Network(Run& run) {
  Announce("Converting Wendmoor's NETWORK.DAT file into Corvanta format...");
  ConvertNetworkConfig(run.dirs);
  Done();
}

void FileAreas(Run& run) {
  con::SetColor(color::kCyan);
  con::WriteLine("Converting Wendmoor's *.DIR files into Corvanta Format...");
  con::WriteLine();
  ConvertFileAreas(run.dirs);
}

void FileListings(Run& run) {
  ConvertFileListings(run);
  con::WriteLine();
}

// Opens a row that the next two steps add nothing to and Conferences closes, so these four have to
// stay together and in this order in kSteps.
void UserIndex(Run& run) {
  Announce("Performing miscellaneous conversions...");
  ConvertUserIndex(run.dirs);
}

void TextAreas(Run& run) { ConvertTextAreas(run.dirs); }

void ExtendedDescriptions(Run& run) { ConvertExtendedDescriptions(run.dirs); }

// Ends the shared row without the blank one that Done adds; CallHistory writes that itself.
void Conferences(Run& run) {
  ConvertConferences(run.dirs);
  con::WriteLine("Done.");
}

void CallHistory(Run& run) {
  con::WriteLine();
  con::WriteLine("Updating your history file...");
  ConvertCallHistory(run.dirs);
  Done();
}

constexpr char kAreaDefinitions[] = "BOARDS.DAT to MBASES.DAT";

using enum Dir;

// The order is a dependency: MBASES.DAT is made by the second step and read back by the third. The
// summary and the way out find steps by these names, so each must be unique, or the summary would
// show the first match's counts for both.
constexpr ConversionStep kSteps[] = {
    {"STRING.DAT", StringTable, nullptr, nullptr, {{T::kRecords, "record written", "records written"}},
     {{kSourceData, "string.dat"}},
     {{kTargetData, "STRING.DAT"}}},
    {kAreaDefinitions, AreaDefinitions, nullptr, nullptr,
     {{T::kRecords, "message area record", "message area records"}},
     {{kSourceData, "BOARDS.DAT"}},
     {{kTargetData, "MBASES.DAT"}}},
    // Besides each area's .BRD, .MIX, .HDR and .DAT: MBASES.DAT read back,
    // and the first user record for the colours of the areas' names.
    {"Message bases", MessageBases, kAreaDefinitions,
     "the message areas come from MBASES.DAT, which this run would not have made",
     {{T::kAreasConverted, "area converted", "areas converted"},
      {T::kAreasSkipped, "skipped", "skipped"},
      {T::kMessages, "message", "messages"},
      {T::kTextLines, "stored text line", "stored text lines"},
      {T::kDatBytes, "byte of .DAT", "bytes of .DAT"}},
     {{kTargetData, "MBASES.DAT"}, {kSourceData, "USER.LST"}},
     {}},
    // CORVANTA.DAT is read, converted and replaced whole.
    {"STATUS.DAT/MODEM.DAT to CORVANTA.DAT/NODE1.DAT", MainConfig, nullptr, nullptr,
     {{T::kRecords, "configuration written", "configurations written"}},
     {{kSourceData, "MODEM.DAT"}, {kSourceConfig, "STATUS.DAT"}, {kTargetConfig, "CORVANTA.DAT"}},
     {{kTargetData, "NODE1.DAT"}, {kTargetConfig, "CORVANTA.DAT"}}},
    {"USER.LST to USERS.DAT", Users, nullptr, nullptr,
     {{T::kUsers, "user converted", "users converted"}, {T::kMacros, "with macros attached", "with macros attached"}},
     {{kSourceData, "user.lst"}, {kSourceData, "macro.lst"}},
     {{kTargetData, "users.dat"}, {kTargetData, "macro.lst"}}},
    {"NETWORK.DAT", Network, nullptr, nullptr, {{T::kRecords, "record written", "records written"}},
     {{kSourceData, "NETWORK.DAT"}},
     {{kTargetData, "NETWORK.DAT"}}},
    {"UPLOADS.DAT to FBASES.DAT", FileAreas, nullptr, nullptr, {{T::kFileAreas, "file area", "file areas"}},
     {{kSourceData, "UPLOADS.DAT"}},
     {{kTargetData, "FBASES.DAT"}}},
    // Besides the *.DIR listings the records of UPLOADS.DAT name.
    {"File listings (*.DIR)", FileListings, nullptr, nullptr,
     {{T::kListingEntries, "listing entry", "listing entries"},
      {T::kListingsEmpty, "listing created empty", "listings created empty"}},
     {{kSourceData, "UPLOADS.DAT"}},
     {}},
    {"NAMES.LST to USERS.IDX", UserIndex, nullptr, nullptr, {{T::kRecords, "record copied", "records copied"}},
     {{kSourceData, "NAMES.LST"}},
     {{kTargetData, "USERS.IDX"}}},
    {"GFILES.DAT to TBASES.DAT", TextAreas, nullptr, nullptr,
     {{T::kRecords, "record copied", "records copied"}},
     {{kSourceData, "GFILES.DAT"}},
     {{kTargetData, "TBASES.DAT"}}},
    {"VERBOSE.DAT to EXTENDED.DAT", ExtendedDescriptions, nullptr, nullptr,
     {{T::kRecords, "record copied", "records copied"}},
     {{kSourceData, "VERBOSE.DAT"}},
     {{kTargetData, "EXTENDED.DAT"}}},
    {"CONFRENC.DAT", Conferences, nullptr, nullptr, {{T::kRecords, "record copied", "records copied"}},
     {{kSourceData, "CONFRENC.DAT"}},
     {{kTargetData, "CONFRENC.DAT"}}},
    {"ZLOG.DAT to HISTORY.DAT", CallHistory, nullptr, nullptr,
     {{T::kRecords, "call-history record", "call-history records"}},
     {{kSourceData, "zlog.dat"}},
     {{kTargetData, "history.dat"}}},
};

}  // namespace

std::span<const ConversionStep> ConversionSteps() { return kSteps; }

// Repeats are kept: UPLOADS.DAT is read by two steps and so appears twice. A caller that wants
// each file once must also allow for differing case, as in USER.LST and user.lst.
std::vector<FixedFile> FixedFilesOfTheRun() {
  std::vector<FixedFile> out;
  for (const ConversionStep& step : kSteps) {
    out.insert(out.end(), step.reads.begin(), step.reads.end());
    out.insert(out.end(), step.writes.begin(), step.writes.end());
  }
  out.push_back({Dir::kTargetConfig, kDefaultLogName});
  return out;
}

// Asks without looking at run.messages and overwrites what is there; MessagesWanted is the call
// that asks only once.
void AskAboutMessages(Run& run) {
  con::SetColor(color::kCyan);
  con::WriteLine("Convert Wendmoor 2.7 message bases to Corvanta 1.00's format.");
  con::WriteLine();
  con::SetColor(color::kLightRed);
  con::WriteLine("Have you packed your message bases to save time?");
  con::SetColor(color::kLightCyan);
  con::WriteLine();
  run.messages = AskConvertMessages(run.options);
}

// Tests whether an answer is held, not what it is, so a stored no is returned and not asked again.
bool MessagesWanted(Run& run) {
  if (!run.messages) AskAboutMessages(run);
  return *run.messages;
}

// An answer in the run outranks the command line's: no in the run and yes in the options gives no.
// Empty means neither is known.
std::optional<bool> MessagesAnswerSoFar(const Run& run) {
  return run.messages ? run.messages : run.options.messages;
}

}  // namespace wm
