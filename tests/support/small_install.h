// A small, complete pair of installations built byte by byte at the record
// layouts' offsets: one message area, one user, one file area, every data
// file a whole run reads. Tests damage or remove one piece of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace wmtest {

Bytes Join(const std::vector<Bytes>& parts);
Bytes Filled(std::size_t n, std::uint8_t b);

Bytes StringTable();
// A BOARDS.DAT record: the name at 0, the FileBase at 41.
Bytes Board(const std::string& name, const std::string& fileBase);
// A .BRD header: TextPos at 0, TextLen at 4, the subject at 252.
Bytes Header(std::int32_t textPos, std::uint16_t textLen);
// Messages one after the other, each text right after its header.
Bytes Brd(const std::vector<std::string>& texts);
// A .MIX record with its word at 4.
Bytes Index(std::uint16_t word4);
// A user record: name at 0, macro record number at 393.
Bytes User(const std::string& name, std::int32_t macroRecord);
// A MACRO.LST record: four Str[240], 241 bytes apart.
Bytes Macros(const std::string& first);
// An UPLOADS.DAT record: listing name at 41.
Bytes FileArea(const std::string& listing);
// A GFILES.DAT record: the name at 0, the area's directory at 41, the
// other bytes 'g'.
Bytes TextArea(const std::string& name, const std::string& dir);
// A listing entry: the file name at 0, its description at 13.
Bytes Entry(const std::string& file);

struct SmallInstall {
  TempDir root;
  std::string Src(const std::string& rel) const { return root / ("wendmoor/" + rel); }
  std::string Tgt(const std::string& rel) const { return root / ("corvanta/" + rel); }
  void Put(const std::string& rel, const Bytes& b) const { WriteFile(Src(rel), b); }
  void Drop(const std::string& rel) const;
  Bytes Out(const std::string& rel) const { return ReadFile(Tgt(rel)); }
  bool Made(const std::string& rel) const { return Exists(Tgt(rel)); }
};

// Every file a whole run reads, whole and sound (see the file's comment).
void Complete(const SmallInstall& in);

}  // namespace wmtest
