#include "convert/files/file_listings.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/files/file_area_rec.h"
#include "convert/files/file_entry_rec.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/notices.h"

namespace wm {

namespace {

constexpr std::string_view kConverting = "Converting ... ";

// Opens a source for reading. A file or a directory that is not there is
// the caller's to report (nullopt); any other failure is the runtime error
// the open gives.
std::optional<fs::File> OpenUnlessMissing(const std::string& dosPath, std::size_t recordSize) {
  fs::File::OpenFailure why;
  std::optional<fs::File> f = fs::File::TryOpen(dosPath, recordSize, &why);
  if (!f && why.dosError != rte::kFileNotFound && why.dosError != rte::kPathNotFound)
    fs::File::ReportOpenFailure(dosPath, why);
  return f;
}

// True when the directory a new file at the path would go in exists.
bool DirectoryOfExists(const std::string& dosPath) { return dos::Resolve(dosPath).error == 0; }

// Ends the row of an area that is passed over with a notice of its own, and
// starts a fresh row for the next one.
void PassOver(note::Kind kind, const std::string& notice, const std::string& dosPath) {
  con::WriteLine();
  con::SetColor(color::kLightRed);
  con::WriteData(notice);
  con::WriteLine();
  con::SetColor(color::kLightGreen);
  con::Write(kConverting);
  note::Raise(kind, notice, dosPath);
}

// Entries converted per block: big enough that the file layer hands the
// block straight to the system, small enough to keep memory bounded.
constexpr std::size_t kBlockEntries = 512;

// Converts every whole entry of `source` into `target`, block by block; the
// target is written in one go, not reopened per entry.
void ConvertWholeEntries(fs::File& source, fs::File& target) {
  std::vector<Byte> in(kBlockEntries * file_entry::kSize);
  std::vector<Byte> out(kBlockEntries * file_entry::kSize);
  std::int64_t left = source.SizeRecords();
  while (left > 0) {
    const std::size_t want = std::size_t(std::min<std::int64_t>(left, kBlockEntries));
    const std::size_t got = source.ReadSome(in.data(), want * file_entry::kSize) / file_entry::kSize;
    for (std::size_t i = 0; i < got; ++i)
      file_entry::ConvertEntry(&out[i * file_entry::kSize], &in[i * file_entry::kSize]);
    target.Write(out.data(), got * file_entry::kSize);
    // Fewer entries than the file's size promised: the read failed, and
    // the entries after it must not go missing in silence.
    if (got < want) source.ShortRead();
    left -= std::int64_t(got);
    note::Add(note::Tally::kListingEntries, std::int64_t(got));
  }
}

// A trailing partial entry: its read is the runtime error, reported once
// every whole entry has gone to the target.
void ReadTrailingPart(fs::File& source) {
  if (source.AtEnd()) return;
  Byte in[file_entry::kSize];
  source.ReadRecord(in);
}

void ConvertListing(fs::File& source, const std::string& sourcePath,
                    const std::string& targetPath) {
  if (fs::SameFile(sourcePath, targetPath)) {
    // The listing is its own target: the converted entries go to a new
    // file beside it that takes its place once complete.
    fs::Replacement replacement(targetPath, file_entry::kSize);
    ConvertWholeEntries(source, replacement.Target());
    ReadTrailingPart(source);
    source.Close();
    replacement.Commit();
    note::Raise(note::Kind::kInPlace, sourcePath + " rewritten in place with its converted entries.",
                sourcePath);
    return;
  }
  fs::File target = fs::File::Create(targetPath, file_entry::kSize);
  ConvertWholeEntries(source, target);
  target.Close();
  ReadTrailingPart(source);
  source.Close();
}

void ConvertArea(const Byte* area) {
  const std::string name =
      GetStr(area, file_area::kListingName, file_area::kListingNameCap);
  con::SetColor(color::kLightCyan);
  con::ClearToEndOfRow();
  con::WriteData(name + ".DIR");
  con::Tick();

  if (!IsPlainFileName(name)) {
    PassOver(note::Kind::kSkipped, name + " is not a plain file name, area skipped.", {});
    return;
  }

  const bool inAreaDir = (area[file_area::kFlags] & file_area::kListingInAreaDir) != 0;
  const std::string areaDir = GetStr(area, file_area::kAreaDir, file_area::kAreaDirCap);
  const std::string file = name + ".DIR";
  const std::string sourcePath = (inAreaDir ? areaDir : SourceDataDir) + file;
  const std::string targetPath = (inAreaDir ? areaDir : TargetDataDir) + file;

  std::optional<fs::File> source = OpenUnlessMissing(sourcePath, file_entry::kSize);
  if (!source) {
    if (DirectoryOfExists(targetPath)) {
      fs::File::Create(targetPath, file_entry::kSize).Close();
      PassOver(note::Kind::kEmptyListing, sourcePath + " not found, empty listing created.",
               sourcePath);
      note::Add(note::Tally::kListingsEmpty);
    } else {
      PassOver(note::Kind::kSkipped, sourcePath + " not found, area skipped.", sourcePath);
    }
    return;
  }
  ConvertListing(*source, sourcePath, targetPath);
}

}  // namespace

void ConvertFileListings() {
  con::SetColor(color::kLightGreen);
  con::Write(kConverting);
  const int column = con::WhereX();

  const std::string areasPath = SourceDataDir + "UPLOADS.DAT";
  std::optional<fs::File> areas = OpenUnlessMissing(areasPath, file_area::kSize);
  if (!areas) {
    con::SetColor(color::kLightRed);
    const std::string rest = " not found, no file areas converted.";
    con::WriteData(areasPath);  // built from a directory string of STATUS.DAT
    con::WriteLine(rest);
    note::Raise(note::Kind::kMissing, areasPath + rest, areasPath);
    return;
  }
  Byte area[file_area::kSize];
  while (!areas->AtEnd()) {
    con::GotoXY(column, con::WhereY());
    areas->ReadRecord(area);
    if (!fs::Rehearsing()) {
      ConvertArea(area);
      continue;
    }
    // A rehearsal records what would end the run and checks the next listing.
    try {
      ConvertArea(area);
    } catch (const ProgramExit&) {
    }
  }
  areas->Close();

  con::GotoXY(column, con::WhereY());
  con::SetColor(color::kLightCyan);
  con::ClearToEndOfRow();
  con::WriteLine("Done.");
}

}  // namespace wm
