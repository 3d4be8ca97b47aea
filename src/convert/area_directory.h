// An area's own directory (the directory string of its record) that is
// not there: the notice that says so, whatever the area keeps in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wm {

// `kind` names the sort of area ("File area"), `number` its record from 1.
// Empty when the directory is there; else its line, for instance
// "File area 3 (Utilities): its directory D:\FILES\UTIL\ is not there
// (/srv/d/FILES/UTIL/).", raised as a warning about the directory.
std::optional<std::string> CheckAreaDirectory(std::string_view kind, std::int64_t number,
                                              std::string_view name, const std::string& dir);

}  // namespace wm
