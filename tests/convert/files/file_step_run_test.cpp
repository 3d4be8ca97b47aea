// The file-area step and the three copies inside a whole run.
#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "support/harness.h"

namespace {

using wmtest::Bytes;

Bytes Area(const std::string& listing, const std::string& dir, bool inAreaDir) {
  Bytes rec(237, 0);
  wmtest::SetStr(rec, 0, "Area " + listing);
  wmtest::SetStr(rec, 41, listing);
  wmtest::SetStr(rec, 54, dir);
  // Just bit 2 matters here: 0x04 puts the listing in the area directory, 0 leaves it in the data
  // directory.
  rec[163] = inAreaDir ? 0x04 : 0x00;
  return rec;
}

Bytes Entries(int count, int seed) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    Bytes e(146, 0);
    std::string name = "F";
    // Seed and index make the names differ between listings and entries, and the longest,
    // F1_39.ZIP, is still within the 12 characters of the field.
    name += std::to_string(seed) + "_" + std::to_string(i) + ".ZIP";
    wmtest::SetStr(e, 0, name);
    wmtest::SetStr(e, 13, "A file");
    // Bytes 78 and 140 are among those the conversion clears. With zeros here, a plain copy would
    // pass as well.
    e[78] = 0x5A;
    e[140] = 0x77;
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// What the converted listing holds: byte 78 and bytes 136-145 cleared.
Bytes Converted(Bytes listing) {
  // Needs whole entries of 146 bytes, or the writes would run past the end. Clearing these bytes
  // is enough because Entries leaves zeros after its strings.
  for (std::size_t at = 0; at < listing.size(); at += 146) {
    listing[at + 78] = 0;
    for (std::size_t k = 136; k < 146; ++k) listing[at + k] = 0;
  }
  return listing;
}

// Matches whole lines, ended by LF or CRLF. The newline put in front lets the first line of the
// transcript match too; a last line without a line end does not.
bool HasLine(const std::string& transcript, const std::string& line) {
  return ("\n" + transcript).find("\n" + line + "\n") != std::string::npos ||
         ("\n" + transcript).find("\n" + line + "\r\n") != std::string::npos;
}

TEST(FileStepRun, AreasListingsAndCopiesInAWholeRun) {
  wmtest::TempDir root;
  wmtest::MakeInstallations(root.path());
  const std::string src = root / "wendmoor/data/";
  const std::string tgt = root / "corvanta/data/";
  // What the earlier steps need to get this far.
  wmtest::WriteFile(src + "STRING.DAT", Bytes(3263, 0));
  wmtest::WriteFile(src + "BOARDS.DAT", {});
  wmtest::WriteFile(src + "MODEM.DAT", Bytes(229, 0));

  // Just games is made. The directory of LOST stays missing, so that area is skipped, while UTILS
  // has its listing in the data directory and does not need its own.
  wmtest::MakeDirs(root / "wendmoor/files/games");
  Bytes uploads;
  for (const Bytes& a : {Area("UTILS", "wendmoor\\files\\utils\\", false),
                         Area("GAMES", "wendmoor\\files\\games\\", true),
                         Area("LOST", "wendmoor\\files\\lost\\", true)})
    uploads.insert(uploads.end(), a.begin(), a.end());
  wmtest::WriteFile(src + "UPLOADS.DAT", uploads);
  wmtest::WriteFile(src + "UTILS.DIR", Entries(40, 1));
  wmtest::WriteFile(root / "wendmoor/files/games/GAMES.DIR", Entries(7, 2));
  // The sizes differ on purpose: GFILES is two whole records of 118 bytes, while VERBOSE has 4
  // bytes more than one record of 204.
  Bytes gfiles(2 * 118, 0x11), verbose(204 + 4, 0x22), confs(1674, 0x33);
  wmtest::WriteFile(src + "GFILES.DAT", gfiles);
  wmtest::WriteFile(src + "VERBOSE.DAT", verbose);
  wmtest::WriteFile(src + "CONFRENC.DAT", confs);

  wmtest::RunResult r = wmtest::RunProgram(wmtest::AnswerAll(false), root.path());

  ASSERT_EQ(r.exitCode, 0) << r.transcript;
  EXPECT_TRUE(HasLine(r.transcript, "Converting Wendmoor's *.DIR files into Corvanta Format..."))
      << r.transcript;
  EXPECT_TRUE(HasLine(r.transcript, "Converting ... LOST.DIR")) << r.transcript;
  EXPECT_TRUE(HasLine(r.transcript, "wendmoor\\files\\lost\\LOST.DIR not found, area skipped."))
      << r.transcript;
  EXPECT_TRUE(HasLine(r.transcript, "Converting ... Done.")) << r.transcript;
  EXPECT_NE(r.transcript.find("Performing miscellaneous conversions..."), std::string::npos);

  // Three whole records need no filling up, so the copy equals the source.
  EXPECT_EQ(wmtest::ReadFile(tgt + "FBASES.DAT"), uploads);
  EXPECT_EQ(wmtest::ReadFile(tgt + "UTILS.DIR"), Converted(Entries(40, 1)));
  // GAMES has the flag set, so its listing is rewritten inside the source tree and not in the
  // target's data directory.
  EXPECT_EQ(wmtest::ReadFile(root / "wendmoor/files/games/GAMES.DIR"), Converted(Entries(7, 2)));
  EXPECT_EQ(wmtest::ListDir(root / "wendmoor/files/games"), std::vector<std::string>{"GAMES.DIR"});
  EXPECT_EQ(wmtest::ReadFile(tgt + "TBASES.DAT"), gfiles);
  // The partial second record is filled up with zeros, from 208 bytes to 408.
  verbose.resize(2 * 204, 0);
  EXPECT_EQ(wmtest::ReadFile(tgt + "EXTENDED.DAT"), verbose);
  EXPECT_EQ(wmtest::ReadFile(tgt + "CONFRENC.DAT"), confs);
}

}  // namespace
