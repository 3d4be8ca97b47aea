// Damaged installations, each drawn from a seed: the sample pair, then a few
// damages made with byte edits at the record layouts' offsets: files cut at
// any byte (inside records and message texts), files and directories gone,
// listing names shared between file areas or spelt in other cases, target
// files that are links (symbolic or hard) to sources, to other targets or
// to files outside both installations, many more areas. The same seed
// always gives the same installation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wmtest::damaged {

struct Installation {
  std::uint32_t seed = 0;
  std::vector<std::string> damages;  // what was done to the sample, one line each
};

// Writes the installation of `seed` under `root` (made here): root/wendmoor,
// root/corvanta and, when a link points outside both, root/elsewhere. The
// directory strings inside are relative, so the converter runs in `root`.
Installation WriteDamaged(const std::string& root, std::uint32_t seed);

// True for the seeds whose installation has more message areas than the
// rehearsal keeps the bytes of MBASES.DAT for: a slower run, drawn rarely.
bool IsHuge(std::uint32_t seed);

// Copies a tree with its symbolic links as links and its hard links as
// links between the copies, so that every run meets the same installation.
void CopyKeepingLinks(const std::string& from, const std::string& to);

}  // namespace wmtest::damaged
