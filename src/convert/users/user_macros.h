// A user's four macro texts, kept in MACRO.LST apart from the user record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "convert/users/user_layout.h"
#include "platform/file.h"

namespace wm {

inline constexpr std::size_t kMacroRecSize = 964;
inline constexpr int kMacroTexts = 4;
inline constexpr std::size_t kMacroTextCapacity = 240;  // Str[240], 241 bytes apart

// The four texts, in the layout of a MACRO.LST record.
using SrcMacroRec = std::array<Byte, kMacroRecSize>;

// The macro file of one run: opened when the first user with macros needs
// it and kept open until Close(). When the source MACRO.LST cannot be
// opened, an empty TargetDataDir + "macro.lst" is made and read instead.
class MacroFile {
 public:
  // Closes under automatic checking, if it was opened.
  void Close();

 private:
  friend SrcMacroRec LoadUserMacros(const SrcUserRec& user, MacroFile& macros, bool* found);
  fs::File& File();

  std::optional<fs::File> file_;
  std::int64_t records_ = 0;
};

// The four macro texts of `user`: the record of MACRO.LST its macro record
// number names, or four empty texts when the number is 0 or less or lies
// past the last whole record.
// `found`, when given, tells whether a record was read.
SrcMacroRec LoadUserMacros(const SrcUserRec& user, MacroFile& macros, bool* found = nullptr);

}  // namespace wm
