// SrcFileAreaRec: one UPLOADS.DAT record. The target's FBASES.DAT record is
// the same 237 bytes; only the fields the listing pass reads are named.
//
//   Offset  Size  Type                 Field
//        0    41  Str[40]              area name (only named in notices)
//       41    13  Str[12]              listing name (the listing is name + ".DIR")
//       54   109  counted string       area directory, characters end before 163
//      163     1  flag set, 0-7        area flags; member 2: listing in the area directory
//      164    73  -                    not read
#pragma once

#include <cstddef>

#include "common/bytes.h"

namespace wm::file_area {

inline constexpr std::size_t kSize = 237;

inline constexpr std::size_t kAreaName = 0;
inline constexpr std::size_t kAreaNameCap = 40;
inline constexpr std::size_t kListingName = 41;
inline constexpr std::size_t kListingNameCap = 12;
inline constexpr std::size_t kAreaDir = 54;
inline constexpr std::size_t kAreaDirCap = 108;
inline constexpr std::size_t kFlags = 163;
inline constexpr Byte kListingInAreaDir = 0x04;  // member 2

}  // namespace wm::file_area
