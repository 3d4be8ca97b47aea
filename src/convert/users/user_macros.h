// A user's four macro texts, kept in MACRO.LST apart from the user record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/directories.h"
#include "common/file_pair.h"
#include "convert/users/user_layout.h"
#include "platform/files/file.h"

namespace wm {

inline constexpr std::size_t kMacroRecSize = 964;
inline constexpr int kMacroTexts = 4;
inline constexpr std::size_t kMacroTextCapacity = 240;  // Str[240], 241 bytes apart

// The four texts, in the layout of a MACRO.LST record.
using SrcMacroRec = std::array<Byte, kMacroRecSize>;

// Said when the first user with macros finds no MACRO.LST to read them from.
inline constexpr const char kMacroFileMissing[] =
    "MACRO.LST not found: the users' macros are left empty.";

// The macro texts one reader (a range of users) reads: a handle on the
// source MACRO.LST, or none when it cannot be opened (every user's macros
// are then empty, and the first user with macros says so).
struct MacroReader {
  std::string path;  // the source MACRO.LST, as its notice names it
  std::optional<fs::File> file;
  std::int64_t records = 0;
  bool missingSaid = false;
};

// macro.lst of the source's data directory, and the empty macro.lst of the
// target's that stands in for it when it is missing.
FilePair MacroFiles(const Directories& dirs);

// Opens the source macro.lst for the step; readers take twins of it.
MacroReader OpenMacroSource(const Directories& dirs);
// A reader of its own on the same open file.
MacroReader TwinOf(const MacroReader& source);

// The four macro texts of `user`: the record of MACRO.LST its macro record
// number names, or four empty texts when the number is 0 or less or lies
// past the last whole record. `found`, when given, tells whether a record
// was read.
SrcMacroRec LoadUserMacros(const SrcUserRec& user, MacroReader& macros, bool* found = nullptr);

}  // namespace wm
