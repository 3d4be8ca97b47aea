// The system configuration of both installations: STATUS.DAT, MODEM.DAT,
// NETWORK.DAT and the call log ZLOG.DAT of the source, and CORVANTA.DAT as
// the target's installer leaves it.
#include <string>

#include "sample.h"

namespace sample {

namespace {


// Fields sit at fixed offsets in a zeroed record, and bytes not set here stay 0. SetStr checks
// only the end of the record, not the next field, so a longer text can run into its neighbour.
Bytes StatusRecord() {
  Bytes s(5666, 0);
  SetStr(s, 0, "wendmoor\\data\\");
  SetStr(s, 320, "wendmoor\\msgs\\");

  // The board and its sysop. The name is longer than the target holds.
  SetStr(s, 560, "The Moorland Exchange - Home of the Wendmoor Echoes");
  SetStr(s, 641, "HEATHERBELL");
  SetStr(s, 654, "Gideon Ashcombe");
  for (int i = 0; i < 4; ++i) SetU16(s, 687 + 2 * i, std::uint16_t(30 + 15 * i));  // daily minutes
  s[695] = 20;                                        // new-user security level
  SetStr(s, 697, "Moorland Central");
  SetStr(s, 718, "Ashcombe, Devon");
  SetStr(s, 739, "+44 1647 555 0192");
  for (int i = 0; i < 4; ++i) SetU16(s, 760 + 2 * i, std::uint16_t(5 + 5 * i));  // download ratios
  s[768] = 1;
  s[769] = 0;
  s[770] = 3;
  SetStr(s, 772, "NEWMOORLAND1");             // 12 characters, the target keeps 8

  static const char* const kLevels[15] = {
      "Locked Out", "Twit", "Unvalidated", "New User", "Guest", "Regular", "Contributor",
      "Regular Plus", "Uploader", "Point Member", "Co-Moderator", "Moderator", "Co-Sysop",
      "Assistant Sysop", "Remote Sysop"};
  // Slots of 21 bytes: the length and up to 20 characters. The last one starts at 805 + 21 * 14 =
  // 1099 and ends at 1119.
  for (int j = 0; j < 15; ++j) SetStr(s, 805 + 21 * j, kLevels[j]);
  SetStr(s, 1141, "Sysop");
  SetStr(s, 1162, "Wendmoor Admin");

  s[1283] = 60;
  s[1285] = 1;
  s[1286] = 1;
  s[1291] = 10;
  s[1293] = 255;
  s[1294] = 3;
  SetU16(s, 1295, 2048);
  SetU16(s, 1297, 512);
  s[1299] = 7;
  s[1300] = 1;
  s[1323] = 10;
  s[1324] = 20;
  s[1325] = 30;
  for (int i = 0; i < 6; ++i) s[1327 + i] = std::uint8_t(1 + i);
  for (int i = 0; i < 6; ++i) s[1334 + i] = std::uint8_t(50 + 10 * i);
  SetU16(s, 1340, 1200);
  SetU16(s, 1344, 300);
  SetU16(s, 1346, 9600);
  s[1349] = 2;
  s[1350] = 4;
  s[1351] = 8;

  // The eight transfer protocols.
  struct Protocol {
    char key;
    const char* ext;
    const char* name;
    const char* send;
    const char* receive;
  };
  static const Protocol kProtocols[8] = {
      {'Z', "ZIP", "Zmodem (batch, resume)", "dsz port %P sz %F", "dsz port %P rz %D"},
      {'Y', "YMB", "Ymodem Batch", "dsz port %P sb %F", "dsz port %P rb %D"},
      {'G', "YMG", "Ymodem-G (error-free)", "dsz port %P sb -g %F", "dsz port %P rb -g %D"},
      {'X', "XMD", "Xmodem-CRC", "dsz port %P sx %F", "dsz port %P rx %F"},
      {'1', "1KX", "Xmodem-1K", "dsz port %P sx -k %F", "dsz port %P rx -k %F"},
      {'H', "HSL", "HS/Link bidirectional", "hslink -p%P %F", "hslink -p%P -u%D"},
      {'B', "BIM", "BiModem", "bimodem /p%P /s %F", "bimodem /p%P /r %D"},
      {'K', "KRM", "Kermit (sliding windows)", "ckermit -l %P -s %F", "ckermit -l %P -r"},
  };
  for (int k = 1; k <= 8; ++k) {
    const Protocol& p = kProtocols[k - 1];
    // The base is 1231 because k counts from 1: the first entry starts at 1368, the eighth at
    // 2327. Each takes 137 bytes, its last word at e + 135, so the eighth ends at 2463, right
    // before the next string at 2464.
    std::size_t e = 1231 + 137 * std::size_t(k);
    s[e] = std::uint8_t(p.key);
    SetStr(s, e + 1, p.ext);
    SetStr(s, e + 5, p.name);
    SetStr(s, e + 31, p.send);
    SetStr(s, e + 57, p.receive);
    SetStr(s, e + 83, k <= 3 ? "dsz.log" : "");
    SetStr(s, e + 109, k == 6 ? "Bidirectional: uploads while you download" : "");
    SetU16(s, e + 135, std::uint16_t(k <= 3 ? 0x0003 : 0x0001));
  }

  // External programs, longer than the target's 40 characters.
  SetStr(s, 2464, "C:\\WENDMOOR\\DOORS\\QEDIT\\QEDIT.EXE /fullscreen /node=%N");
  SetStr(s, 2545, "C:\\WENDMOOR\\UTIL\\ARCSCAN.BAT %F");
  SetStr(s, 2626, "C:\\WENDMOOR\\UTIL\\VIRSCAN\\SCAN.EXE /NOMEM /SUB /CLEAN %D");
  for (int i = 0; i < 5; ++i) s[2707 + i] = std::uint8_t(i * 3 + 1);
  s[2712] = 3;  // the sysop's file directory
  s[2713] = 5;
  SetU16(s, 2725, 100);
  SetU16(s, 2727, 250);
  s[2761] = 2;
  s[2762] = 1;
  s[2763] = 0x0F;  // flag sets
  s[2764] = 0x00;
  s[2765] = 0x80;
  s[2766] = 0x01;
  s[2767] = 0xFF;
  s[2768] = 0x03;
  s[2769] = 0x00;
  SetU16(s, 2770, 15);
  s[2772] = 90;
  s[2773] = 1;
  // Seven bytes with one bit each, from bit 0 to bit 6, so two of them swapped or merged can be
  // told apart.
  s[2774] = 0x01;
  s[2775] = 0x02;
  s[2776] = 0x04;
  s[2777] = 0x08;
  s[2778] = 0x10;
  s[2779] = 0x20;
  s[2780] = 0x40;
  SetStr(s, 2781, "WENDMOOR");
  SetStr(s, 2816, "MOORNET");

  // Five 512-byte tables: one row per security level.
  for (int t = 0; t < 5; ++t)
    for (int i = 0; i < 256; ++i) SetU16(s, 2840 + 512 * t + 2 * i, std::uint16_t((t + 1) * i));

  SetStr(s, 5400, "MOORLAND");
  s[5409] = 1;
  s[5410] = 0;
  SetU32(s, 5411, 1048576);
  SetU16(s, 5415, 40);
  SetStr(s, 5417, "ASHCOMBE");
  for (int i = 0; i < 4; ++i) SetU16(s, 5428 + 2 * i, std::uint16_t(100 * (i + 1)));
  for (int i = 0; i < 5; ++i) SetU16(s, 5436 + 2 * i, std::uint16_t(10 + i));
  for (int i = 0; i < 3; ++i) SetU16(s, 5448 + 2 * i, std::uint16_t(1000 + i));
  SetU32(s, 5454, 25431);  // calls so far
  SetU32(s, 5458, 9876);   // messages posted
  return s;
}

// CORVANTA.DAT as the installer writes it: its directories and defaults.
Bytes InstalledCorvanta() {
  // The values set below are nonzero, so a default that was overwritten with zeros or moved shows
  // up against the untouched bytes.
  Bytes c(6387, 0);
  SetStr(c, 0, "corvanta\\data\\");
  SetStr(c, 164, "corvanta\\msgs\\");
  SetStr(c, 328, "corvanta\\logs\\");
  SetStr(c, 369, "A New Corvanta 1.00 Bulletin Board System");
  SetStr(c, 423, "Your Name Here");
  for (int i = 0; i < 20; ++i) c[524 + i] = std::uint8_t(i + 1);  // the installer's settings
  SetStr(c, 889, "Installer Default");
  c[2279] = 42;
  // Low byte first, these two bytes make the word 0x1234; swapped they would read 0x3412.
  c[5917] = 0x34;
  c[5918] = 0x12;
  SetStr(c, 5953, "CORVANTA 1.00 INSTALLED");
  // Runs through 0xA0 to 0xAF six times, then 0xA0 to 0xA3, filling offsets 6100 to 6199.
  for (int i = 0; i < 100; ++i) c[6100 + i] = std::uint8_t(0xA0 + i % 16);
  return c;
}

Bytes ModemRecord() {
  Bytes m(229, 0);
  SetU16(m, 0, 38400);
  m[2] = 2;  // COM2
  // 54 characters, so a cut at 50 drops the last four, 1&R2, and leaves the text ending in &H.
  SetStr(m, 3, "AT&F1E0V1X4&C1&D2S0=0S7=60S11=50M1L1&K3&M4&N0&B1&H1&R2");  // cut to 50
  SetStr(m, 84, "ATA");
  SetStr(m, 125, "ATH0");
  SetStr(m, 166, "ATZ|~~~AT&F1E0V1X4&C1&D2S0=0");
  SetU16(m, 207, 0x02F8);
  SetU16(m, 209, 3);
  // 0x2D is 1 + 4 + 8 + 32; bit n stands for member n.
  m[211] = 0x2D;  // members 0, 2, 3, 5: the node keeps 0 and 2
  m[212] = 30;
  // Listed character by character because a string literal would need a ninth element for its
  // terminator. The two blocks take offsets 213 to 228 and so fill the record to its end.
  static const char kBlock1[8] = {'C', 'O', 'N', 'N', 'E', 'C', 'T', ' '};
  static const char kBlock2[8] = {'N', 'O', ' ', 'C', 'A', 'R', 'R', 'I'};
  for (int i = 0; i < 8; ++i) {
    m[213 + i] = std::uint8_t(kBlock1[i]);
    m[221 + i] = std::uint8_t(kBlock2[i]);
  }
  return m;
}

Bytes NetworkRecord() {
  Bytes n(228, 0);
  SetU16(n, 0, 2);     // zone
  SetU16(n, 2, 254);   // net
  SetU16(n, 4, 108);   // node
  SetU16(n, 6, 0);     // point
  // The address in the text repeats the zone, net and node words above; change them together.
  SetStr(n, 8, "The Moorland Exchange, Ashcombe Devon (2:254/108)");
  n[59] = 0x5A;        // not carried: the target sets 0
  n[60] = 1;
  n[61] = 0;
  n[62] = 4;
  // Each byte holds its own offset, 63 to 104, so a stray copy in the output tells where it came
  // from. The run stops right before the string at 105.
  for (int i = 63; i < 105; ++i) n[i] = std::uint8_t(i);  // settings the target has no room for
  SetStr(n, 105, "C:\\WENDMOOR\\MAIL\\INBOUND\\PROTECTED\\");
  SetStr(n, 146, "C:\\WENDMOOR\\MAIL\\OUTBOUND\\");
  return n;
}

// One call-log record per day: the date, then the day's counters.
void WriteCallLog(const std::string& hostPath, int days, std::uint32_t seed) {
  // There is no Close call: the destructor closes the log on return, and if that last flush fails
  // it reports the error and exits with 1.
  StreamFile log(hostPath);
  int day = 1, month = 1, year = 93;
  for (int d = 0; d < days; ++d) {
    Bytes r(45, 0);
    char date[9];
    date[0] = char('0' + month / 10);
    date[1] = char('0' + month % 10);
    date[2] = '/';
    date[3] = char('0' + day / 10);
    date[4] = char('0' + day % 10);
    date[5] = '/';
    // Only the last two digits are kept, so year 100 is written as 00. With 336 days to a year the
    // dates repeat after 33600 records, which the long log passes.
    date[6] = char('0' + year / 10 % 10);
    date[7] = char('0' + year % 10);
    date[8] = 0;
    SetStr(r, 0, date);
    // The draws share one seed, so their order is part of the result: adding, removing or moving
    // one changes all the values after it. The ranges keep each field within its size; the minutes
    // run from 60 to 959.
    SetU16(r, 9, std::uint16_t(NextRandom(seed) % 900 + 60));   // minutes used
    SetU16(r, 11, std::uint16_t(NextRandom(seed) % 60 + 5));    // calls
    SetU16(r, 13, std::uint16_t(NextRandom(seed) % 40));        // posts
    SetU16(r, 15, std::uint16_t(NextRandom(seed) % 12));        // e-mail
    SetU16(r, 17, std::uint16_t(NextRandom(seed) % 6));         // new users
    SetU16(r, 19, std::uint16_t(NextRandom(seed) % 25));        // uploads
    SetU16(r, 21, std::uint16_t(NextRandom(seed) % 80));        // downloads
    r[23] = std::uint8_t(NextRandom(seed) % 100);               // busy percent
    for (int h = 0; h < 20; ++h) r[24 + h] = std::uint8_t(NextRandom(seed) % 8);  // calls per hour
    r[44] = std::uint8_t(d % 7);
    log.Put(r);
    // Every month has 28 days, which keeps each date valid without a table of month lengths. 180
    // records run from 01/01/93 to 07/12/93.
    if (++day > 28) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
}

}  // namespace

// The directories named in the layout must exist already, as opening a file does not make them. A
// failed write throws and leaves the files after it unwritten.
void WriteConfigFiles(const Layout& l) {
  WriteFile(l.srcConfig + "/STATUS.DAT", StatusRecord());
  WriteFile(l.tgtConfig + "/CORVANTA.DAT", InstalledCorvanta());
  WriteFile(l.srcData + "/MODEM.DAT", ModemRecord());
  WriteFile(l.srcData + "/NETWORK.DAT", NetworkRecord());
  const int days = l.scale > 0 ? 100000 : 180;  // call history records
  // The same seed gives the same log again. The added 7 keeps the generator from starting at 0
  // when the seed is 0.
  WriteCallLog(l.srcData + "/ZLOG.DAT", days, l.seed * 2654435761u + 7u);
}

}  // namespace sample
