// Record sizes of the files copied unchanged. Source and target share each
// layout byte for byte (SrcTextAreaRec = TgtTextAreaRec, and so on), so the
// copies need nothing of the layout but its size (but for the two fields of
// a text-file area that a notice names, text_area_rec.h).
#pragma once

#include <cstddef>

namespace wm {

inline constexpr std::size_t kTextAreaRecSize = 118;    // GFILES.DAT, TBASES.DAT
inline constexpr std::size_t kExtDescRecSize = 204;     // VERBOSE.DAT, EXTENDED.DAT
inline constexpr std::size_t kConferenceRecSize = 1674; // CONFRENC.DAT

}  // namespace wm
