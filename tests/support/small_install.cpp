/*
 * Builds the records of a small source installation in memory, one function per kind, each giving
 * a buffer of fixed length with only a few fields set. Join strings records together into a file's
 * contents, and Complete writes the whole set into an install. Tests can then change or drop
 * single files.
 */
#include "support/small_install.h"

#include <cstdio>

namespace wmtest {

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Filled(std::size_t n, std::uint8_t b) { return Bytes(n, b); }

Bytes StringTable() {
  Bytes t(3263, 0);
  SetStr(t, 81, "Prompt one");
  return t;
}

Bytes Board(const std::string& name, const std::string& fileBase) {
  Bytes r(223, 0);
  SetStr(r, 0, name);
  SetStr(r, 41, fileBase);
  return r;
}

Bytes Header(std::int32_t textPos, std::uint16_t textLen) {
  Bytes h(344, 0);
  SetU32(h, 0, std::uint32_t(textPos));
  SetU16(h, 4, textLen);
  SetStr(h, 252, "Subject");
  return h;
}

Bytes Brd(const std::vector<std::string>& texts) {
  Bytes out;
  for (const std::string& t : texts) {
    // out.size() is where this header will start, so the text lies 344 bytes further on. For
    // "Hi\r\n" and "Bye\r\n" the positions are 344 and 692, as the second header starts at 348.
    Bytes h = Header(std::int32_t(out.size() + 344), std::uint16_t(t.size()));
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

Bytes Index(std::uint16_t word4) {
  Bytes r(25, 0);
  SetU16(r, 4, word4);
  return r;
}

Bytes User(const std::string& name, std::int32_t macroRecord) {
  Bytes u(2089, 0);
  SetStr(u, 0, name);
  SetU32(u, 393, std::uint32_t(macroRecord));
  return u;
}

Bytes Macros(const std::string& first) {
  Bytes m(964, 0);
  SetStr(m, 0, first);
  return m;
}

Bytes FileArea(const std::string& listing) {
  Bytes r(237, 0);
  SetStr(r, 0, "Files");
  SetStr(r, 41, listing);
  return r;
}

Bytes TextArea(const std::string& name, const std::string& dir) {
  // The filler is 'g', not zero, so the bytes behind both strings are nonzero as well.
  Bytes r(118, 'g');
  SetStr(r, 0, name);
  SetStr(r, 41, dir);
  return r;
}

Bytes Entry(const std::string& file) {
  Bytes e(146, 0);
  SetStr(e, 0, file);
  SetStr(e, 13, "A file");
  return e;
}

// The result is ignored, so dropping a file that is not there does nothing.
void SmallInstall::Drop(const std::string& rel) const { std::remove(Src(rel).c_str()); }

void Complete(const SmallInstall& in) {
  // Comes first because it makes the data and msgs directories; WriteFile creates none.
  MakeInstallations(in.root.path());
  in.Put("data/STRING.DAT", StringTable());
  // The file base GENERAL ties this board to the .BRD and .MIX below, which must describe the same
  // number of messages, here two.
  in.Put("data/BOARDS.DAT", Board("General", "GENERAL"));
  in.Put("msgs/GENERAL.BRD", Brd({"Hi\r\n", "Bye\r\n"}));
  in.Put("msgs/GENERAL.MIX", Join({Index(1), Index(2)}));
  in.Put("data/USER.LST", User("SYSOP", 0));
  in.Put("data/MODEM.DAT", Bytes(229, 0));
  in.Put("data/NETWORK.DAT", Bytes(228, 0));
  // The listing name FILES matches FILES.DIR on the next line.
  in.Put("data/UPLOADS.DAT", FileArea("FILES"));
  in.Put("data/FILES.DIR", Join({Entry("A.ZIP"), Entry("B.ZIP")}));
  in.Put("data/NAMES.LST", Bytes(39, 'n'));
  in.Put("data/GFILES.DAT", TextArea("Rules", "wendmoor\\data\\"));
  in.Put("data/VERBOSE.DAT", Bytes(204, 'v'));
  in.Put("data/CONFRENC.DAT", Bytes(1674, 'c'));
  // Two records of 45 bytes, told apart by their fill.
  in.Put("data/ZLOG.DAT", Join({Bytes(45, 'a'), Bytes(45, 'b')}));
}

}  // namespace wmtest
