// What the message conversion shows of an area: its name in its own
// colours, the running count, the notices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/directories.h"

namespace wm {

// The text attribute for each colour code, from the first user record.
using ColorTable = std::array<Byte, 256>;

// USER.LST of the source's data directory, first record; nullopt when the
// file is missing or holds no whole record (the names then show without
// colours).
std::optional<ColorTable> LoadColorTable(const Directories& dirs);
// The file LoadColorTable reads.
std::string ColorTableFile(const Directories& dirs);

// Writes an area name at the cursor: a byte 3 and the character after it
// set the colours from the table (or, without a table, are only left out);
// every other byte is written as its character (see con::WriteData).
// Ends in colour 9.
void ShowAreaName(std::string_view name, const ColorTable* colors);

// Rewrites the count on the current row from `column` on:
// "[number] of [total] msgs".
void ShowProgress(int column, std::int64_t number, std::int64_t total);

// "Done." in colour 10 from `column` on; below it each of `below` as
// ShowAreaNotice shows it, FileBase first; then an empty line, in colour 10.
void ShowAreaDone(int column, std::string_view fileBase = {},
                  const std::vector<std::string>& below = {});

// FileBase in colour 11, the reason in colour 9, a line end, an empty line.
void ShowSkipNotice(std::string_view fileBase, std::string_view reason);

// FileBase and the rest of the line in colour 12 on a row of their own.
void ShowAreaNotice(std::string_view fileBase, std::string_view rest);

}  // namespace wm
