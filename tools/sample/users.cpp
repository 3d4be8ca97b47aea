// The source's users: USER.LST, their macros in MACRO.LST and the name index
// NAMES.LST. 36 users in the demo, 50 000 from scale 1 on.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sample.h"

namespace sample {

namespace {

// Builds a made-up user base in three linked files. WriteUsers makes the records one at a time,
// sending each to disk at once and keeping its handle and record number in memory for the name
// index, which is sorted and written last. One generator state is passed by reference through
// every record, so adding or removing a draw changes all the values after it. The macro number
// inside a user record points into a small separate file of fixed-size macro records, and a few
// users get a number that no record there matches.
constexpr std::size_t kUserSize = 2089, kMacroSize = 964, kNameSize = 39;

const char* const kFirst[] = {"Alice", "Bramwell", "Catriona", "Desmond", "Eleanor", "Fergus",
                              "Gwendolyn", "Hamish", "Isolde", "Jasper", "Keziah", "Lachlan",
                              "Morwenna", "Nathaniel", "Ottoline", "Percival", "Rosalind",
                              "Silas", "Tamsin", "Ulric", "Verity", "Wilfred", "Yseult", "Zebedee"};
const char* const kLast[] = {"Ashworth", "Blackmore", "Carew", "Dunstan", "Ellery", "Fairweather",
                             "Granville", "Holloway", "Inchbald", "Jago", "Kitto", "Lanyon",
                             "Merrifield", "Nankivell", "Olver", "Penhaligon", "Quiller",
                             "Rowse", "Trevithick", "Vosper"};
const char* const kHandles[] = {"Night Owl", "Moor Walker", "Tor Climber", "Bit Bucket",
                                "Dartmoor Pony", "Grey Wether", "Modem Mage", "The Archivist",
                                "Cream Tea", "Pixie Led", "Granite Gnome", "Stannary Clerk"};
const char* const kCities[] = {"Ashcombe", "Tavistock", "Okehampton", "Moretonhampstead",
                               "Buckfastleigh", "Princetown", "Chagford", "Widecombe-in-the-Moor",
                               "Bovey Tracey", "Ivybridge"};
const char* const kStreets[] = {"Fore Street", "Station Road", "Mill Lane", "Church Hill",
                                "The Square", "Moor View", "Chapel Row", "Quarry Close"};
const char* const kComputers[] = {"386DX-40", "486DX2-66", "Amiga 1200", "Atari ST",
                                  "Pentium 90", "Mac LC III"};
// Taglines: several longer than the 35 characters the target keeps.
const char* const kNotes[] = {"Member since the first echo went live",
                              "Regular in the Dartmoor Rambling conference",
                              "Sysop of Tor Valley BBS",
                              "Wants more door games, and a chess ladder too",
                              "Prefers Zmodem",
                              "Moderates the Local Events echo for the moorland villages",
                              ""};

// Takes exactly six draws from the shared state, one per digit. The result is twelve characters,
// which fits between offset 147 and the next field at 160.
std::string Phone(std::uint32_t& seed) {
  std::string p = "01647-";
  for (int i = 0; i < 6; ++i) p += char('0' + NextRandom(seed) % 10);
  return p;
}

// Carries the handle beside the finished record so that WriteUsers can build the name index
// without reading the text back out of the bytes.
struct User {
  std::string handle;
  Bytes rec;
};

// Fills a zeroed record field by field at fixed offsets, so bytes that no line sets stay 0. The
// total number of users matters only for the form of the handle.
User MakeUser(int number, int users, std::int32_t macroRecord, std::uint32_t& seed) {
  Bytes u(kUserSize, 0);
  // Both names are drawn even for records whose handle is fixed, since all but record 0 still use
  // them as the real name.
  const std::string first = kFirst[NextRandom(seed) % std::size(kFirst)];
  const std::string last = kLast[NextRandom(seed) % std::size(kLast)];
  // Record 0 and the twelve after it have fixed handles; from 13 on the handle is the drawn name.
  // Above 400 users the record number is added, because 24 first names and 20 last names give only
  // 480 pairs. In a smaller board two users may share a handle.
  std::string handle;
  if (number == 0)
    handle = "Gideon Ashcombe";
  else if (number <= int(std::size(kHandles)))
    handle = kHandles[number - 1];
  else
    handle = first + " " + last + (users > 400 ? " " + std::to_string(number) : "");
  const std::string real = number == 0 ? "Gideon Ashcombe" : first + " " + last;
  SetStr(u, 0, handle);
  SetStr(u, 37, real);
  SetStr(u, 74, std::to_string(1 + NextRandom(seed) % 120) + " " +
                    kStreets[NextRandom(seed) % std::size(kStreets)]);
  SetStr(u, 105, std::string(kCities[NextRandom(seed) % std::size(kCities)]) + ", Devon");
  SetStr(u, 136, "TQ13 " + std::to_string(NextRandom(seed) % 10) + "AB");
  SetStr(u, 147, Phone(seed));
  SetStr(u, 160, "PW" + std::to_string(1000 + NextRandom(seed) % 9000));
  // The first user gets the top value without a draw; the others get 20, 30, 40, 50 or 60.
  u[169] = std::uint8_t(number == 0 ? 255 : 20 + 10 * (NextRandom(seed) % 5));  // security level
  SetStr(u, 170, kComputers[NextRandom(seed) % std::size(kComputers)]);
  SetStr(u, 191, "0" + std::to_string(1 + NextRandom(seed) % 12) + "/" +
                     std::to_string(10 + NextRandom(seed) % 18) + "/6" +
                     std::to_string(NextRandom(seed) % 10));  // birth date
  SetStr(u, 200, "12/0" + std::to_string(1 + NextRandom(seed) % 9) + "/94");  // last call
  SetStr(u, 209, number % 3 == 0 ? "Found us through FidoNet" : "A friend at the computer club");
  SetStr(u, 240, kNotes[NextRandom(seed) % std::size(kNotes)]);
  SetStr(u, 281, number % 4 == 0 ? "Interested in ham radio and packet networks" : "");
  SetStr(u, 322, number % 5 == 0 ? "Sends QWK packets nightly via the mailer" : "No comment");
  SetStr(u, 362, "ANSI");
  // Colour block: the user's chosen colours for prompts, input and text.
  static const std::uint8_t kPalette[10] = {0x0B, 0x0E, 0x0A, 0x0F, 0x0C, 0x09, 0x0D, 0x03, 0x1F,
                                            0x07};
  // The ten colours are laid down twice, starting one place further on for each user: number 3
  // begins with kPalette[3], 0x0F, and wraps to kPalette[0] at i = 7.
  for (int i = 0; i < 20; ++i) u[371 + i] = kPalette[(i + number) % 10];
  u[391] = std::uint8_t(24);  // screen length
  u[392] = std::uint8_t(80);  // screen width
  // The signed number is stored as its 32-bit pattern, so -1 becomes FFFFFFFF.
  SetU32(u, 393, std::uint32_t(macroRecord));
  SetStr(u, 397, "MAIN");
  u[406] = std::uint8_t(NextRandom(seed) & 0x7F);  // flags; member 7 is added by the target
  u[407] = std::uint8_t(NextRandom(seed) & 0xFF);
  u[408] = std::uint8_t(NextRandom(seed) % 3);
  u[409] = std::uint8_t(NextRandom(seed) % 2);
  u[410] = 0x01;
  u[411] = std::uint8_t(number == 0 ? 0xFF : 0x00);
  u[412] = 0x00;
  u[413] = std::uint8_t(NextRandom(seed) & 0x0F);
  u[417] = std::uint8_t(NextRandom(seed) % 10);
  SetU16(u, 418, std::uint16_t(NextRandom(seed) % 500));   // uploads
  SetU16(u, 420, std::uint16_t(NextRandom(seed) % 2000));  // downloads
  SetU16(u, 424, std::uint16_t(NextRandom(seed) % 60));    // minutes today
  // Time of the first call.
  SetPackedDate(u, 584, 1991 + int(NextRandom(seed) % 4), 1 + int(NextRandom(seed) % 12),
                1 + int(NextRandom(seed) % 28), int(NextRandom(seed) % 24),
                int(NextRandom(seed) % 60), int(NextRandom(seed) % 60));
  u[2007] = std::uint8_t(NextRandom(seed) % 4);
  SetU16(u, 2008, std::uint16_t(NextRandom(seed) % 300));  // posts
  SetU16(u, 2010, std::uint16_t(NextRandom(seed) % 50));   // e-mail sent
  SetU32(u, 2012, 1024u * (NextRandom(seed) % 4000));      // kilobytes uploaded
  SetU32(u, 2016, 1024u * (NextRandom(seed) % 16000));     // kilobytes downloaded
  SetU16(u, 2020, std::uint16_t(1 + NextRandom(seed) % 900));  // calls
  u[2022] = std::uint8_t(NextRandom(seed) % 2);
  SetU32(u, 2055, NextRandom(seed) * 17u);
  SetU16(u, 2059, std::uint16_t(NextRandom(seed) % 100));
  SetU16(u, 2061, std::uint16_t(NextRandom(seed) % 100));
  u[2063] = 1;
  u[2064] = std::uint8_t(NextRandom(seed) % 3);
  for (int i = 0; i < 20; ++i) u[2065 + i] = std::uint8_t(NextRandom(seed) % 2);  // areas joined
  SetU16(u, 2085, std::uint16_t(NextRandom(seed) % 1000));
  // The last field: two bytes at 2087 end the record at exactly 2089, which is kUserSize.
  SetU16(u, 2087, std::uint16_t(NextRandom(seed) % 1000));
  return {handle, u};
}

// The first record doubles as the colour table of the message texts: byte
// 381 + c is the text attribute of colour code c. Codes 1 to 15 are the
// sixteen colours on black and the digits a pleasant palette; where a field
// of the record lies, its own byte stays.
void SetColourTable(Bytes& u) {
  // Indexed by the digit's value, not its character code: '3' is code 51, so byte 432 gets 0x0A.
  static const std::uint8_t kDigits[10] = {0x07, 0x0B, 0x0E, 0x0A, 0x0C,
                                           0x0D, 0x09, 0x0F, 0x03, 0x1E};
  for (int c = 0; c < 256; ++c) {
    const std::size_t off = 381 + std::size_t(c);
    // In terms of codes these two ranges are 16 to 44 and 203 to 208. The second is the packed
    // date of the first call. The digits, codes 48 to 57, fall outside both.
    const bool field = (off >= 397 && off <= 425) || (off >= 584 && off <= 589);
    if (c == 0)
      u[off] = 0x07;
    else if (c <= 15)
      u[off] = std::uint8_t(c);
    else if (c >= '0' && c <= '9')
      u[off] = kDigits[c - '0'];
    else if (!field)
      u[off] = 0x07;
  }
}

// Four text slots of 241 bytes fill the 964-byte record. The number picks a row of texts modulo 4,
// so records 1 and 5 come out the same and record 4 uses the first row.
Bytes MacroRecord(int number) {
  Bytes m(kMacroSize, 0);
  static const char* const kMacros[][4] = {
      {"Thanks for the file!|", "See you in the Rambling echo.|", "/G|Y|", ""},
      {"Hello from the moor!|", "", "", "73 de G4XYZ|"},
      {"R|A|", "E|ALL|", "F|N|", "G|Y|"},
      {"Greetings, fellow moorlanders.|", "Who is up for a walk to Haytor on Sunday?|",
       "Q|", "W|"},
  };
  const char* const* texts = kMacros[number % 4];
  for (int k = 0; k < 4; ++k) SetStr(m, 241 * std::size_t(k), texts[k]);
  if (number == 2) {
    // One long macro, more than the 160 characters the target keeps.
    std::string longText;
    // The sentence is 71 characters, so four copies make 284 before the cut to 230. That still
    // fits in the 241-byte slot, and it replaces the short text set just above.
    while (longText.size() < 230)
      longText += "Please remember to upload something in return for every ten downloads. ";
    longText.resize(230);
    SetStr(m, 0, longText);
  }
  return m;
}

}  // namespace

void WriteUsers(const Layout& l) {
  // An explicit user count wins over the scale, and 0 is a valid count: any negative value means
  // "not given".
  const int users = l.users >= 0 ? int(l.users) : l.scale > 0 ? 50000 : 36;
  const int macroRecords = 6;  // record 0 is never used: 0 means "no macros"
  std::uint32_t seed = l.seed * 40503u + 11u;

  StreamFile userFile(l.srcData + "/USER.LST");
  std::vector<std::pair<std::string, std::uint16_t>> names;
  for (int n = 0; n < users; ++n) {
    std::int32_t macro = 0;
    // Users 3, 10, 17, 24 and 31 get records 1 to 5, then user 38 starts again at 1. The modulo
    // keeps the result off record 0 and inside the file.
    if (n % 7 == 3) macro = 1 + (n / 7) % (macroRecords - 1);  // some users have macros
    // The file holds records 0 to 5, so 6 refers to nothing. Neither 5 nor 9 leaves remainder 3
    // when divided by 7, so these two cases replace no valid number.
    if (n == 5) macro = macroRecords;                           // one past the end of MACRO.LST
    if (n == 9) macro = -1;
    User u = MakeUser(n, users, macro, seed);
    // Has to come after MakeUser, because the table keeps the bytes already set in certain fields,
    // and before Put, which writes the record out.
    if (n == 0) SetColourTable(u.rec);
    userFile.Put(u.rec);
    names.emplace_back(u.handle, std::uint16_t(n));
  }

  Bytes macros;
  for (int r = 0; r < macroRecords; ++r) {
    // Record 0 is written as zeros all the same, so that record r lies at r * 964.
    Bytes m = r == 0 ? Bytes(kMacroSize, 0) : MacroRecord(r);
    macros.insert(macros.end(), m.begin(), m.end());
  }
  WriteFile(l.srcData + "/MACRO.LST", macros);

  // The name index: upper-case names in order, each with its record number.
  for (auto& [name, number] : names)
    for (char& ch : name) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  // Sorting has to follow the upper-casing, since lower-case letters compare higher than capitals.
  // Equal names are ordered by record number, the second half of the pair.
  std::sort(names.begin(), names.end());
  StreamFile index(l.srcData + "/NAMES.LST");
  for (const auto& [name, number] : names) {
    Bytes r(kNameSize, 0);
    // The name must stay clear of the record number in the last two bytes, 37 and 38.
    SetStr(r, 0, name.substr(0, 36));
    SetU16(r, 37, number);
    index.Put(r);
  }
}

}  // namespace sample
