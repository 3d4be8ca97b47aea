// BOARDS.DAT and the message bases (*.BRD, *.MIX) of the sample
// installation: local, echomail and netmail areas with real-looking
// messages, an empty area and an area whose files are missing. From scale 1
// on, thousands of further areas share the one message directory, their
// FileBases and their files spelt in upper, lower and mixed case, and the
// scale's messages are spread over them, a few busy areas and many quiet
// ones.
#include <cctype>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sample.h"

namespace sample {

namespace {

constexpr std::size_t kBoardSize = 223;
// In the .BRD file each header is followed directly by its text, so this size enters into every
// offset WriteBase works out.
constexpr std::size_t kHeaderSize = 344;
constexpr std::size_t kIndexSize = 25;
// The files part has a constant of the same name with another value. The unnamed namespaces keep
// them apart as long as the two are compiled separately.
constexpr int kBulkAreas = 3000;

// Chooses the line end in Writer::Text, and for echo and netmail also the control lines around the
// body.
enum class TextStyle { kCrLf, kCrSoft, kEcho, kLfOnly, kNetmail };

// What BoardRecord and WriteBase need to know of one area. fileBase and the two disk names are
// held apart because they may differ in case.
struct AreaPlan {
  std::string name;      // with its colour codes
  std::string fileBase;  // as BOARDS.DAT holds it
  std::string tag;       // the string at 50
  std::uint8_t flags;    // AreaFlags
  std::uint8_t kind;     // 0 local, 2 echomail, 3 netmail
  TextStyle style;
  int messages;          // -1: no files, 0: empty files
  std::string brdFile;   // the names on disk
  std::string mixFile;
  // Comes last with a default, so the list in FromDemo can leave it out and demo areas get full
  // texts.
  bool shortTexts = false;  // one line each, for areas of very many messages
};

struct DemoArea {
  const char* name;
  const char* fileBase;
  const char* tag;
  std::uint8_t flags;
  std::uint8_t kind;
  TextStyle style;
  int messages;
};

// The colour byte and its digit are separate literals on purpose: a hex escape takes in all hex
// digits that follow, so "\x031" would be the single character 0x31.
const DemoArea kAreas[] = {
    {"\x03" "1General \x03" "3Chat", "GENERAL", "", 0x03, 0, TextStyle::kCrLf, 14},
    {"\x03" "4Sysop \x03" "5Announcements", "SYSOP", "", 0x05, 0, TextStyle::kCrSoft, 6},
    {"\x03" "2FidoNet: \x03" "6Tech Talk", "TECHTALK", "TECH_TALK", 0x31, 2, TextStyle::kEcho, 18},
    {"^3Programmers' \x03" "7Corner", "PROGRAM", "", 0x01, 0, TextStyle::kLfOnly, 9},
    {"\x03" "5Private \x03" "1Netmail", "NETMAIL", "", 0x16, 3, TextStyle::kNetmail, 4},
    {"Empty Area", "EMPTY", "", 0x01, 0, TextStyle::kCrLf, 0},
    {"\x03" "8Old Archive", "OLDAREA", "", 0x01, 0, TextStyle::kCrLf, -1},
};

// BulkArea makes file names from the letters and digits of a topic, so each one needs some.
const char* const kTopics[] = {
    "Amiga",        "Atari ST",     "C Programming", "Pascal",       "Assembler",
    "Ham Radio",    "Modems",       "BBS Software",  "Door Games",   "OS/2",
    "Windows 3.1",  "DOS Help",     "Linux",         "Music",        "Movies",
    "Books",        "Science Fiction", "Politics",   "Cooking",      "Gardening",
    "Cars",         "Motorcycles",  "Sports",        "Trading Post", "Jobs",
    "Hardware",     "Networking",   "Virus Alerts",  "Graphics",     "Demoscene",
    "Chess",        "Astronomy",    "Photography",   "Genealogy",    "Pets",
    "Travel",       "Humour",       "Chit Chat",     "Flight Sims",  "Fishing",
};
// Pairs of name and alias. A row's place plus one is the user number in the message headers, and
// the initials in Writer::Text follow the same order, so a new row needs new initials and a larger
// Pick there.
const char* const kUsers[][2] = {
    {"Dana Whitfield", "Sysop"},      {"Marcus Lee", "Byte Bandit"}, {"Rosa Alvarez", "Rosa"},
    {"Tom Becker", "Modem Tom"},      {"Ingrid Solberg", "Ingrid"},  {"Kevin O'Hara", "K.O."},
    {"Priya Natarajan", "Priya"},     {"Walter Greene", "Old Walt"},
};

// Used in turn by message number, so message 13 has the first one again. The field in the header
// runs from 252 to 323, which leaves 71 characters and a closing zero.
const char* const kSubjects[] = {
    "Welcome to the board!",
    "Best 14.4 modem for the money?",
    "Re: Upload ratios",
    "New door game: Space Traders",
    "Anyone running OS/2 2.1 here?",
    "QWK packets come through empty since the last maintenance",
    "Re: Best 14.4 modem for the money?",
    "Weekend BBS meet at the pizza place on Main Street, everyone welcome",
    "Turbo Pascal 7 bugs",
    "Lost my password again",
    "FidoNet nodelist update",
    "Re: Re: Anyone running OS/2 2.1 here?",
};

const char* const kWords[] = {
    "the",    "board",   "modem",   "upload", "file",   "door",    "game",   "message",
    "node",   "echo",    "sysop",   "baud",   "zmodem", "archive", "disk",   "drive",
    "night",  "weekend", "new",     "old",    "fast",   "slow",    "really", "never",
    "always", "I",       "you",     "we",     "think",  "know",    "tried",  "works",
    "again",  "after",   "before",  "with",   "without", "and",    "but",    "maybe",
    "config", "batch",   "program", "menu",   "screen", "colour",  "line",   "busy",
};

// One generator serves the areas in the order they are written. An added or removed draw changes
// the texts that come after it.
class Writer {
 public:
  explicit Writer(std::uint32_t seed) : rng_(seed) {}

  // A number from 0 to n - 1; n must be above zero. The plain remainder gives the same result with
  // any standard library, which the standard distributions do not promise.
  int Pick(int n) { return int(rng_() % std::uint32_t(n)); }

  std::string Sentence() {
    int words = 4 + Pick(10);
    std::string s;
    for (int k = 0; k < words; ++k) {
      std::string w = kWords[Pick(int(std::size(kWords)))];
      if (k == 0) w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
      s += (k ? " " : "") + w;
    }
    return s + (Pick(5) == 0 ? "?" : ".");
  }

  // A paragraph's lines, wrapped near 72 columns.
  std::vector<std::string> Paragraph() {
    std::vector<std::string> lines;
    // Kept across the sentences, so a new sentence goes on in the line where the last one ended.
    std::string line;
    int sentences = 1 + Pick(5);
    for (int k = 0; k < sentences; ++k) {
      std::string s = Sentence();
      std::size_t start = 0;
      while (start < s.size()) {
        std::size_t end = s.find(' ', start);
        if (end == std::string::npos) end = s.size();
        std::string word = s.substr(start, end - start);
        // The 1 is the joining blank: a line of 66 takes a word of five and is full at 72, a line
        // of 67 does not.
        if (!line.empty() && line.size() + 1 + word.size() > 72) {
          lines.push_back(line);
          line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Skips the blank. After the last word this goes past the end of the sentence and ends the
        // loop.
        start = end + 1;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  std::string Text(TextStyle style, int number, const std::string& from, int scale) {
    // Soft-return and echo texts both fall through to the bare carriage return.
    const char* eol = style == TextStyle::kCrLf || style == TextStyle::kNetmail ? "\r\n"
                      : style == TextStyle::kLfOnly                            ? "\n"
                                                                                : "\r";
    std::string t;
    // These control lines end in a bare carriage return even in netmail, whose body lines end in
    // CR LF.
    if (style == TextStyle::kEcho || style == TextStyle::kNetmail) {
      t += "\x01MSGID: 1:234/56 " + Hex(rng_()) + "\r";
      if (Pick(3) == 0) t += "\x01REPLY: 1:234/57 " + Hex(rng_()) + "\r";
      t += "\x01PID: Wendmoor 2.7\r";
    }
    t += "Hi all,";
    t += eol;
    t += eol;
    // At scale 0 the test stops before Pick, so no number is drawn and the demo's texts have no
    // quotes. Otherwise two messages in five get one.
    if (scale > 0 && Pick(5) < 2) {
      // A quote of the message replied to.
      const char* initials[] = {"DW", "ML", "RA", "TB", "IS", "KO", "PN", "WG"};
      // The prefix is five characters, as in " DW> ", and is added after wrapping, so quoted lines
      // can reach 77 columns.
      const std::string prefix = std::string(" ") + initials[Pick(8)] + "> ";
      int quoted = 1 + Pick(2);
      for (int q = 0; q < quoted; ++q)
        for (const std::string& line : Paragraph()) t += prefix + line + eol;
      t += eol;
    }
    int paragraphs = 1 + Pick(scale > 0 ? 6 : 3);
    for (int p = 0; p < paragraphs; ++p) {
      std::vector<std::string> lines = Paragraph();
      for (std::size_t k = 0; k < lines.size(); ++k) {
        t += lines[k];
        // Soft returns inside a paragraph, a hard one at its end.
        if (style == TextStyle::kCrSoft && k + 1 < lines.size())
          t += "\x8D";
        else
          t += eol;
      }
      t += eol;
    }
    // One unbroken line far beyond the wrap width: the forty items alone add 10 x 6 + 30 x 7 = 270
    // characters.
    if (style == TextStyle::kLfOnly && number == 3) {
      t += "A line pasted from a listing that goes on and on:";
      for (int k = 0; k < 40; ++k) t += " item" + std::to_string(k);
      t += eol;
    }
    // Every fourth message is signed with the sender's alias between colour codes.
    if (number % 4 == 0) {
      t += "\x03" "3--\x03" "7 ";
      t += from;
      t += eol;
    }
    if (style == TextStyle::kEcho) {
      t += "--- Wendmoor 2.7\r";
      t += " * Origin: The Wendmoor Lounge * 555-0199 (1:234/56)\r";
      t += "SEEN-BY: 234/56 57 100 101 102\r";
      t += "SEEN-BY: 235/1 2\r";
      t += "\x01PATH: 234/56 100\r";
    }
    // Has to stay the last thing added, because the text ends here without a line end.
    if (style == TextStyle::kNetmail) t += "\x01Via 1:234/56 @19930301.120000";  // no 13
    return t;
  }

  static std::string Hex(std::uint32_t v) {
    // Eight digits and the closing zero: 7 becomes 00000007.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
  }

 private:
  std::mt19937 rng_;
};

// The kind decides most fields. The name has 41 bytes and the file base nine, so 40 and eight
// characters are the most that leave a closing zero.
Bytes BoardRecord(const AreaPlan& a) {
  Bytes r(kBoardSize, 0);
  SetStr(r, 0, a.name);
  SetStr(r, 41, a.fileBase);
  SetStr(r, 50, a.tag);
  SetStr(r, 91, a.kind == 3 ? "NETPW" : "");
  SetStr(r, 112, a.kind == 3 ? "s100" : "s10");
  SetStr(r, 133, a.kind == 3 ? "s100" : "s20");
  SetU16(r, 154, 500);
  r[156] = a.kind == 3 ? 1 : 0;
  r[157] = a.flags;
  r[158] = a.kind;
  SetStr(r, 160, a.kind == 2 ? "The Wendmoor Lounge * 555-0199 * Running Wendmoor 2.7!" : "");
  r[212] = a.kind == 0 ? 0 : 1;
  // Echomail and netmail areas get 1:234/56, the address Writer::Text puts into its control lines;
  // change both together.
  SetU16(r, 215, a.kind == 0 ? 0 : 1);    // zone
  SetU16(r, 217, a.kind == 0 ? 0 : 234);  // net
  SetU16(r, 219, a.kind == 0 ? 0 : 56);   // node
  return r;
}

// Writes header and text in turn to the .BRD file and one fixed-size index record per message to
// the .MIX file. The caller must leave out areas with a count of -1, since both files are opened
// before the count is looked at.
void WriteBase(const Layout& l, const AreaPlan& a, Writer& w) {
  StreamFile brd(l.srcMsgs + "/" + a.brdFile);
  StreamFile mix(l.srcMsgs + "/" + a.mixFile);
  const int count = a.messages;
  // The number of bytes put into the .BRD file so far, so at the top of the loop it is the offset
  // of the next header.
  std::uint32_t pos = 0;
  for (int n = 1; n <= count; ++n) {
    const auto& from = kUsers[w.Pick(int(std::size(kUsers)))];
    const auto& to = kUsers[w.Pick(int(std::size(kUsers)))];  // every third one is private
    std::string text = a.shortTexts ? "Note " + std::to_string(n) + ".\r\n"
                                    : w.Text(a.style, n, from[1], l.scale);
    // The length is stored in 16 bits, and 65 536 would be stored as 0. The cut must come before
    // the length and pos are worked out.
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    // Cleared only after the text was made, so the draws for the later messages stay the same.
    if (a.style == TextStyle::kCrLf && n == 5) text.clear();  // a message without text

    Bytes h(kHeaderSize, 0);
    // Where the text starts, not the header: 344 for the first message.
    SetU32(h, 0, pos + std::uint32_t(kHeaderSize));
    SetU16(h, 4, std::uint16_t(text.size()));
    h[8] = 0;
    // The place in kUsers plus one. This works because `from` is a reference into the table; a
    // copy would have an address of its own.
    SetU16(h, 9, std::uint16_t(1 + (&from - kUsers)));
    // Sender and recipient are two blocks of the same form, starting at 8 and 130: the user number
    // at +1, the name at +48 and the alias at +85.
    SetStr(h, 8 + 48, from[0]);
    SetStr(h, 8 + 85, from[1]);
    h[130] = 0;
    SetU16(h, 131, n % 3 == 0 ? std::uint16_t(1 + (&to - kUsers)) : 0);
    SetStr(h, 130 + 48, n % 3 == 0 ? to[0] : "All");
    SetStr(h, 130 + 85, n % 3 == 0 ? to[1] : "All");
    SetStr(h, 252, kSubjects[(n - 1) % std::size(kSubjects)]);
    // Made from the number alone: message 100 gets 01-15-93 20:40. The parts cycle on their own,
    // so the dates do not rise with the numbers; message 196 is back on day 1 of the first month.
    int day = 1 + (n / 7) % 28, month = 1 + (n / 200) % 12, hour = (n * 5) % 24,
        minute = (n * 13) % 60;
    char date[20];
    std::snprintf(date, sizeof date, "%02d-%02d-93  %02d:%02d", month, day, hour, minute);
    SetStr(h, 324, date);
    brd.Put(h.data(), h.size());
    brd.Put(text.data(), text.size());
    // Must count exactly what the two Put calls above wrote, or the offsets of all later messages
    // in the file would be off.
    pos += std::uint32_t(kHeaderSize + text.size());

    Bytes x(kIndexSize, 0);
    // pos has already moved on, so the size is taken off again to get this message's header. After
    // a first text of 100 bytes, the second message is at 444.
    SetU32(x, 0, pos - std::uint32_t(kHeaderSize + text.size()));
    // Every third message answers the one before it, so message 3 stores 2; 0xFFFF marks the
    // others.
    SetU16(x, 4, n > 1 && n % 3 == 0 ? std::uint16_t(n - 1) : 0xFFFF);  // reply to
    SetU16(x, 12, std::uint16_t(n));
    SetPackedDate(x, 14, 1993, month, day, hour, minute, (n * 7) % 60);
    x[20] = n % 5 == 0 ? 0x02 : 0x00;
    mix.Put(x.data(), x.size());
  }
}

// The values go in by position, so they must follow the order of the members in AreaPlan.
AreaPlan FromDemo(const DemoArea& d) {
  return {d.name, d.fileBase, d.tag, d.flags, d.kind, d.style, d.messages,
          std::string(d.fileBase) + ".BRD", std::string(d.fileBase) + ".MIX"};
}

// The same name in one of three spellings: upper, lower or capitalised.
std::string Spelt(const std::string& name, int spelling) {
  // CPRO0012.BRD stays as it is for 0, becomes cpro0012.brd for 1 and Cpro0012.Brd for 2. A letter
  // after the dot counts as a first letter.
  std::string out = name;
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    bool upper = spelling == 0 || (spelling == 2 && (i == 0 || out[i - 1] == '.'));
    out[i] = char(upper ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

// How many of `total` messages each of `areas` areas gets: a randomly
// ordered Zipf-like share, busy areas first in no particular place. The
// counts add up to `total` exactly.
std::vector<int> MessageShares(long long total, int areas, std::mt19937& rng) {
  std::vector<int> rank(static_cast<std::size_t>(areas));
  for (int k = 0; k < areas; ++k) rank[std::size_t(k)] = k;
  // A shuffle written out, since the result of std::shuffle may differ between standard libraries
  // for the same seed.
  for (int k = areas - 1; k > 0; --k) std::swap(rank[std::size_t(k)], rank[rng() % std::uint32_t(k + 1)]);
  double weightSum = 0;
  // The ranks are a reordering of 0 to areas - 1, so summing over k gives the sum over the ranks.
  for (int k = 0; k < areas; ++k) weightSum += 1.0 / (k + 20);
  std::vector<int> counts(static_cast<std::size_t>(areas));
  long long given = 0;
  for (int k = 0; k < areas; ++k) {
    // Rounds down. For 10 000 messages in 3000 areas the weights sum to about 5.04, so rank 0 gets
    // 10000 / 20 / 5.04, which is 99, and the last ranks get 0.
    counts[std::size_t(k)] = int(double(total) / (rank[std::size_t(k)] + 20) / weightSum);
    given += counts[std::size_t(k)];
  }
  // Hands out what rounding down left over, one message per area from the first on. Each area lost
  // less than one, so this ends within a round.
  for (int k = 0; given < total; k = (k + 1) % areas, ++given) ++counts[std::size_t(k)];
  return counts;
}

AreaPlan BulkArea(int number, int messages, std::mt19937& rng) {
  const std::string topic = kTopics[rng() % std::size(kTopics)];
  // Up to four letters or digits: "C Programming" gives CPRO and "OS/2" gives OS2. Topics can
  // share a code; the area number keeps the file names apart, and with its four digits the stem
  // has at most eight characters.
  std::string code;
  for (char c : topic)
    if (std::isalnum(static_cast<unsigned char>(c)) && code.size() < 4)
      code += char(std::toupper(static_cast<unsigned char>(c)));
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", number);
  const std::string stem = code + digits;

  AreaPlan a;
  const int roll = int(rng() % 100);
  const char colour1 = char('1' + rng() % 9), colour2 = char('1' + rng() % 9);
  // About 3 areas in 100 are netmail, 67 echomail and 30 local.
  if (roll < 3) {
    a.name = std::string("\x03") + colour1 + "Netmail \x03" + colour2 + digits;
    a.flags = 0x16, a.kind = 3, a.style = TextStyle::kNetmail;
  } else if (roll < 70) {
    a.name = std::string("\x03") + colour1 + topic + " \x03" + colour2 + "Echo " + digits;
    a.tag = code + "_" + digits;
    a.flags = 0x31, a.kind = 2, a.style = TextStyle::kEcho;
  } else {
    a.name = (rng() % 2 ? std::string("\x03") + colour1 : std::string()) + topic + " Chat " + digits;
    static const std::uint8_t kLocalFlags[] = {0x01, 0x03, 0x05};
    static const TextStyle kLocalStyles[] = {TextStyle::kCrLf, TextStyle::kCrSoft,
                                             TextStyle::kLfOnly};
    a.flags = kLocalFlags[rng() % 3], a.kind = 0, a.style = kLocalStyles[rng() % 3];
  }
  // The file base starts at 41 in the board record, so a longer name would run into it.
  if (a.name.size() > 40) a.name.resize(40);
  // Three separate draws, so the base may be CPRO0012 while the file on disk is cpro0012.brd. A
  // reader has to match them without regard to case.
  a.fileBase = Spelt(stem, int(rng() % 3));
  a.brdFile = Spelt(stem + ".BRD", int(rng() % 3));
  a.mixFile = Spelt(stem + ".MIX", int(rng() % 3));
  a.messages = messages;
  return a;
}

// A local area of short messages, its names spelt in one of three ways.
AreaPlan QuietArea(const std::string& stem, const std::string& name, int messages, int spelling) {
  AreaPlan a;
  a.name = name;
  a.fileBase = Spelt(stem, spelling);
  a.flags = 0x01, a.kind = 0, a.style = TextStyle::kCrLf;
  a.messages = messages;
  a.shortTexts = true;
  // Moves on one spelling per name, so the three always differ: BUSY goes with busy.brd and
  // Busy.Mix.
  a.brdFile = Spelt(stem + ".BRD", (spelling + 1) % 3);
  a.mixFile = Spelt(stem + ".MIX", (spelling + 2) % 3);
  return a;
}

// The skewed boards' areas: one very busy area, or very many quiet ones.
void WriteSkewedAreas(const Layout& l, StreamFile& boards, Writer& w) {
  // The two parts do not exclude each other; with both counts set, the busy area is written first.
  if (l.bigAreaMessages > 0) {
    const AreaPlan a = QuietArea("BUSY", "The Busiest Area", int(l.bigAreaMessages), 0);
    boards.Put(BoardRecord(a));
    WriteBase(l, a, w);
  }
  for (long k = 1; k <= l.quietAreas; ++k) {
    char stem[24];
    // Q000001 for the first; up to 9 999 999 the stem stays within eight characters.
    std::snprintf(stem, sizeof stem, "Q%06ld", k);
    // The remainder sets both size and spelling: area 1 has two messages and a lower-case base,
    // area 3 has one message and an upper-case base.
    const AreaPlan a = QuietArea(stem, "Quiet Corner " + std::to_string(k), 1 + int(k % 3), int(k % 3));
    boards.Put(BoardRecord(a));
    WriteBase(l, a, w);
  }
}

}  // namespace

// Board records go out in the order of the calls: demo areas, skewed areas, then the bulk areas
// from scale 1 on.
void WriteMessageAreas(const Layout& l) {
  StreamFile boards(l.srcData + "/BOARDS.DAT");
  Writer w(l.seed * 7919u + 17u);
  for (const DemoArea& d : kAreas) {
    const AreaPlan a = FromDemo(d);
    boards.Put(BoardRecord(a));
    // An area with -1 keeps its board record but gets no files; with 0 the files are opened and no
    // message is written.
    if (a.messages >= 0) WriteBase(l, a, w);
  }
  WriteSkewedAreas(l, boards, w);
  if (l.scale <= 0) return;
  // Kept apart from the Writer's generator, so the names and spellings of the bulk areas depend on
  // the seed alone and not on how many draws the texts took.
  std::mt19937 rng(l.seed * 104729u + 3u);
  const std::vector<int> shares =
      MessageShares((long long)l.scale * kMessagesPerScale, kBulkAreas, rng);
  for (int k = 0; k < kBulkAreas; ++k) {
    const AreaPlan a = BulkArea(k + 1, shares[std::size_t(k)], rng);
    boards.Put(BoardRecord(a));
    WriteBase(l, a, w);
  }
}

}  // namespace sample
