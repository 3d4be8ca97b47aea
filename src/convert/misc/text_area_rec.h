// SrcTextAreaRec: one GFILES.DAT record, which TBASES.DAT keeps byte for
// byte. The copy reads only the fields it names in a notice.
//
//   Offset  Size  Type            Field
//        0    41  Str[40]         area name
//       41    77  counted string  area directory, characters end before 118
#pragma once

#include <cstddef>

namespace wm::text_area {

inline constexpr std::size_t kAreaName = 0;
inline constexpr std::size_t kAreaNameCap = 40;
inline constexpr std::size_t kAreaDir = 41;
inline constexpr std::size_t kAreaDirCap = 76;

}  // namespace wm::text_area
