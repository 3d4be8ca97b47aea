// The file areas of the sample: UPLOADS.DAT with areas whose listing lies
// in the data directory and areas whose listing lies in the area's own
// directory, their .DIR listings, and GFILES.DAT, VERBOSE.DAT and
// CONFRENC.DAT. From scale 1 on, 100 further areas of 5 000 files each;
// then as many areas as asked whose listings are missing.

#include <cstdio>
#include <string>
#include <vector>

#include "sample.h"

namespace sample {

namespace {

// Size of one UPLOADS.DAT record. WriteArea and WriteMissingListings each fill the offsets 0, 41,
// 54 and 163 on their own, so a change of layout has to be made in both.
constexpr std::size_t kAreaSize = 237;
constexpr std::size_t kEntrySize = 146;

struct AreaDef {
  const char* title;
  const char* listing;
  // Must end in a backslash: WriteArea joins the listing name straight to the converted path, and
  // without it the Games listing would become "files/gamesGAMES.DIR".
  const char* dir;  // relative to the sample root, DOS style
  bool listingInAreaDir;
  int entries;
};

const AreaDef kAreas[] = {
    {"Utilities", "UTILS", "wendmoor\\files\\utils\\", false, 24},
    {"Games and Diversions", "GAMES", "wendmoor\\files\\games\\", true, 17},
    {"Programming", "PROGRAM", "wendmoor\\files\\program\\", false, 31},
    {"Graphics and Fonts", "GFX", "wendmoor\\files\\gfx\\", true, 9},
    {"New Uploads", "NEWUP", "wendmoor\\files\\newup\\", false, 0},
    {"Sysop Files", "SYSOP", "wendmoor\\files\\sysop\\", false, 4},
};

constexpr int kBulkAreas = 100;
// Large enough to reach the four-digit names in WriteListing. One such listing takes 5000 x 146 =
// 730 000 bytes.
constexpr int kBulkEntries = 5000;

const char* const kCategories[] = {"Utilities", "Games", "Programming", "Graphics", "Sound",
                                   "Communications", "Archivers", "Business", "Education",
                                   "Windows", "OS/2", "Amiga", "Fonts", "Text Files",
                                   "Nodelists", "BBS Doors", "Virus Scanners", "Disk Tools"};

// At most seven characters each, so that with an extension the name stays within the 13 bytes
// before the description.
const char* const kStems[] = {"PKZ204G", "ARJ241A", "LHA213",  "QEDIT30", "4DOS50",  "LIST90",
                              "DSZ0920", "TDRAW46", "DOOM19S", "WOLF3D",  "TP7DEMO", "NETMAIL",
                              "FDNODE",  "BNU170",  "X00V150", "SHEZ97",  "VPIC61",  "FONTED2",
                              "CHESS12", "TETRIS3", "SCRNSAV", "ANSIVW",  "DISKCHK", "BACKUP5"};
const char* const kExts[] = {".ZIP", ".ARJ", ".LZH", ".EXE"};
const char* const kWhat[] = {"archiver, the standard for BBS files",
                             "full-screen text editor, fast and small",
                             "file viewer with search and hex mode",
                             "command shell replacement with aliases",
                             "serial transfer protocol driver",
                             "ANSI screen drawing program",
                             "shareware episode, VGA and SoundBlaster",
                             "FOSSIL driver for high-speed modems",
                             "nodelist compiler for FidoNet systems",
                             "GIF and PCX picture viewer",
                             "bitmap font editor with preview",
                             "puzzle game with high-score table"};
const char* const kUploaders[] = {"Sysop",         "Karen Whitfield", "Dale Ostrander",
                                  "Mike Pellerin", "The Wanderer",    "Ruth Abernathy",
                                  "Jon Kestrel",   "Pat O'Donnell"};

// DOS directory date and time words.
std::uint16_t DosDate(int year, int month, int day) {
  // Years since 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0 to 4: 1 March 1993
  // gives 6656 + 96 + 1 = 0x1A61. Years before 1980 do not fit.
  return std::uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
std::uint16_t DosTime(int hour, int minute, int second) {
  // Seconds are kept in steps of two, so an odd one is rounded down: 12:30:59 stores 29 and reads
  // back as 12:30:58.
  return std::uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

// Turns "wendmoor\files\gfx\" into "<root>/wendmoor/files/gfx/". The closing slash survives, and
// WriteArea relies on it.
std::string HostDir(const Layout& l, const std::string& dosDir) {
  std::string host = l.root + "/";
  for (char c : dosDir) host += c == '\\' ? '/' : c;
  return host;
}

// The seed is shared by reference with the areas that follow, so one more entry or one more draw
// in here changes the later listings too.
void WriteListing(const std::string& hostPath, int entries, std::uint32_t& seed) {
  StreamFile listing(hostPath);
  for (int i = 0; i < entries; ++i) {
    Bytes e(kEntrySize, 0);
    std::string stem = kStems[NextRandom(seed) % std::size(kStems)];
    // The entry number replaces the end of the stem and the result stays within eight characters:
    // with PKZ204G, entry 57 becomes PKZ2057 and entry 4321 becomes PKZ24321. The remainder keeps
    // four digits at most, so names can repeat in a listing of more than 10 000 entries.
    if (i >= 1000)
      stem = stem.substr(0, 4) + std::to_string(i % 10000);
    else if (i >= int(std::size(kStems)))
      stem = stem.substr(0, 5) + std::to_string(i % 1000);
    SetStr(e, 0, stem + kExts[NextRandom(seed) % std::size(kExts)]);
    SetStr(e, 13, std::string(kWhat[NextRandom(seed) % std::size(kWhat)]));
    // Stopping at day 28 keeps the date valid in February as well.
    int year = 1991 + int(NextRandom(seed) % 5), month = 1 + int(NextRandom(seed) % 12),
        day = 1 + int(NextRandom(seed) % 28);
    SetU16(e, 74, DosDate(year, month, day));
    SetU16(e, 76, DosTime(int(NextRandom(seed) % 24), int(NextRandom(seed) % 60), int(NextRandom(seed) % 60)));
    e[78] = std::uint8_t(NextRandom(seed) % 3);
    // The second date is the day before the first. On day 1 it stays the same day, which avoids
    // stepping back over a month or year.
    SetU16(e, 79, DosDate(year, month, day > 1 ? day - 1 : day));
    SetU16(e, 81, DosTime(12, int(NextRandom(seed) % 60), 0));
    SetStr(e, 83, kUploaders[NextRandom(seed) % std::size(kUploaders)]);
    // About one entry in ten gets this string; in the rest the bytes from 120 to 128 stay zero.
    if (NextRandom(seed) % 10 == 0) SetStr(e, 120, "SECRET");
    SetU16(e, 129, std::uint16_t(NextRandom(seed) % 400));
    SetU32(e, 131, 20000u + NextRandom(seed) * 37u);
    e[135] = std::uint8_t(NextRandom(seed) % 4);
    listing.Put(e);
  }
}

void WriteArea(const Layout& l, StreamFile& uploads, const std::string& title,
               const std::string& listing, const std::string& dir, bool listingInAreaDir,
               int entries, std::uint32_t& seed) {
  Bytes rec(kAreaSize, 0);
  SetStr(rec, 0, title);
  SetStr(rec, 41, listing);
  SetStr(rec, 54, dir);
  // The flag and the choice of listingDir below come from the same argument and have to agree, or
  // the record would point to a directory where the listing does not lie.
  rec[163] = listingInAreaDir ? 0x04 : 0x00;
  rec[164] = 10;  // a security level of the kind the system keeps past the flags
  uploads.Put(rec);

  std::string areaDir = HostDir(l, dir);
  // Has to come before WriteListing, whose file may lie in this directory. It is made for the
  // other areas too, where it stays without a listing.
  MakeDirs(areaDir);
  std::string listingDir = listingInAreaDir ? areaDir : l.srcData + "/";
  WriteListing(listingDir + listing + ".DIR", entries, seed);
}

// From scale 1 on: 100 areas of 5 000 files each.
void WriteBulkAreas(const Layout& l, StreamFile& uploads, std::uint32_t& seed) {
  for (int k = 1; k <= kBulkAreas; ++k) {
    // Eighteen categories serve 100 areas, so titles are told apart by the number added to them.
    const std::string category = kCategories[NextRandom(seed) % std::size(kCategories)];
    const std::string number = std::to_string(k);
    // Pads to three digits: 7 gives AREA007 and 100 gives AREA100. kBulkAreas must stay below
    // 1000, since with four digits the unsigned subtraction would wrap to a huge count.
    const std::string listing = "AREA" + std::string(3 - number.size(), '0') + number;
    const std::string dir = "wendmoor\\files\\area" + number + "\\";
    // One area in ten keeps its listing in its own directory.
    WriteArea(l, uploads, category + " " + number, listing, dir, k % 10 == 0, kBulkEntries,
              seed);
  }
}

// Areas whose listings lie in their own directory, which is not there:
// each is skipped with a notice, and no file is made for it.
void WriteMissingListings(const Layout& l, StreamFile& uploads) {
  for (long k = 1; k <= l.missingListings; ++k) {
    Bytes rec(kAreaSize, 0);
    char listing[24];
    // Eight characters up to 9 999 999 (M0000001 for the first). Seven is only the least width, so
    // the buffer has room for the digits of any 64-bit long.
    std::snprintf(listing, sizeof listing, "M%07ld", k);
    SetStr(rec, 0, "Lost area " + std::to_string(k));
    SetStr(rec, 41, listing);
    // All these areas name the same directory. Do not add a MakeDirs call for it: its absence is
    // the case being made. The flag 0x04 below places the listing there and not in the data
    // directory.
    SetStr(rec, 54, "wendmoor\\files\\lost\\");
    rec[163] = 0x04;
    uploads.Put(rec);
  }
}

// The fixed areas draw from the seed first and the optional ones follow, so for a given seed the
// small demo's listings come out the same at any scale. The order of the calls is also the order
// of the records in UPLOADS.DAT.
void WriteAreas(const Layout& l) {
  std::uint32_t seed = l.seed * 7919u + 17u;
  StreamFile uploads(l.srcData + "/UPLOADS.DAT");
  for (const AreaDef& a : kAreas)
    WriteArea(l, uploads, a.title, a.listing, a.dir, a.listingInAreaDir, a.entries, seed);
  // The scale is only a switch here: 1 and 100 add the same bulk areas.
  if (l.scale > 0) WriteBulkAreas(l, uploads, seed);
  if (l.bigListingEntries > 0)
    WriteArea(l, uploads, "The Big Archive", "BIGLIST", "wendmoor\\files\\biglist\\", false,
              int(l.bigListingEntries), seed);
  WriteMissingListings(l, uploads);
}

// Builds three records of 118 bytes in memory and writes them in one go. The directories are made
// along the way, but no text files are put into them here.
void WriteTextAreas(const Layout& l) {
  const char* const names[][2] = {{"BBS Rules and Policies", "wendmoor\\text\\rules\\"},
                                  {"Modem Help Files", "wendmoor\\text\\modems\\"},
                                  {"FidoNet Policy Documents", "wendmoor\\text\\fido\\"}};
  Bytes gfiles;
  for (const auto& n : names) {
    Bytes rec(118, 0);
    SetStr(rec, 0, n[0]);
    SetStr(rec, 41, n[1]);
    gfiles.insert(gfiles.end(), rec.begin(), rec.end());
    MakeDirs(HostDir(l, n[1]));
  }
  WriteFile(l.srcData + "/GFILES.DAT", gfiles);
}

void WriteExtendedDescriptions(const Layout& l) {
  const char* const lines[][4] = {
      {"Version 2.04g of the archiver, with the", "self-extractor and the manual.", "", ""},
      {"Shareware episode one. Needs 4 MB RAM,", "a VGA card and a 386 or better.",
       "Registered version from the author.", ""},
      {"Nodelist compiler for FidoNet, handles", "point lists and the daily diff files.",
       "Includes sample configuration.", "Freeware."}};
  Bytes verbose;
  for (const auto& desc : lines) {
    Bytes rec(204, 0);
    // Four lines of 51 bytes fill the 204-byte record, at 0, 51, 102 and 153. Short descriptions
    // are filled up with "" because an element left out of the table would be a null pointer.
    for (int i = 0; i < 4; ++i) SetStr(rec, std::size_t(i) * 51, desc[i]);
    verbose.insert(verbose.end(), rec.begin(), rec.end());
  }
  WriteFile(l.srcData + "/VERBOSE.DAT", verbose);
}

void WriteConferences(const Layout& l) {
  const char* const names[] = {"Main Board", "Programmers' Corner", "Gamers' Guild"};
  Bytes confs;
  for (const char* n : names) {
    // Only the name is set; the rest of the 1674 bytes stays zero.
    Bytes rec(1674, 0);
    SetStr(rec, 0, n);
    confs.insert(confs.end(), rec.begin(), rec.end());
  }
  WriteFile(l.srcData + "/CONFRENC.DAT", confs);
}

}  // namespace

// Each step writes its own files, so none depends on another. The paths in the Layout must be set
// beforehand; Write in main.cpp does that and makes the data directory first.
void WriteFileAreas(const Layout& l) {
  WriteAreas(l);
  WriteTextAreas(l);
  WriteExtendedDescriptions(l);
  WriteConferences(l);
}

}  // namespace sample
