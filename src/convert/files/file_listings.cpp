#include "convert/files/file_listings.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/area_directory.h"
#include "convert/tallies.h"
#include "platform/console/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "platform/run/unit_pipeline.h"
#include "convert/files/file_area_rec.h"
#include "convert/files/file_areas.h"
#include "convert/files/file_entry_rec.h"
#include "convert/files/listing_entries.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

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

// A trailing partial entry: its read is the runtime error, reported once
// every whole entry has gone to the target.
void ReadTrailingPart(fs::File& source) {
  if (source.AtEnd()) return;
  Byte in[file_entry::kSize];
  source.ReadRecord(in);
}

// One file area's listing as a unit of the step: its record read and its
// files opened and created on the conductor, its entries converted by a
// worker, its rows shown on the conductor in UPLOADS.DAT order.
class ListingUnit : public WorkUnit {
 public:
  ListingUnit(const Directories& dirs, int column, std::int64_t number, WorkerPool* workers)
      : dirs_(dirs), column_(column), number_(number), workers_(workers) {}

  void ReadRecord(fs::File& areas) {
    areas.ReadRecord(area_);
    paths_ = ListingPathsOf(dirs_, area_);
  }

  // The keys of the files the unit reads or writes (fs::KeysOf): a unit
  // that uses a file an earlier one used is prepared in the sequential
  // run's place.
  std::vector<std::string> Keys() const {
    if (!IsPlainFileName(paths_.name)) return {};
    std::vector<std::string> keys = fs::KeysOf(paths_.source);
    for (std::string& k : fs::KeysOf(paths_.target)) keys.push_back(std::move(k));
    return keys;
  }
  // True when the target is there already and is not the listing itself
  // (which is replaced only once its unit is shown): its create would
  // empty it.
  bool EmptiesAFile() const {
    if (!IsPlainFileName(paths_.name)) return false;
    const std::vector<std::string> target = fs::KeysOf(paths_.target);
    if (target.size() < 2) return false;
    const std::vector<std::string> source = fs::KeysOf(paths_.source);
    return std::find(source.begin(), source.end(), target.back()) == source.end();
  }
  // Once prepared: the key of the target its create made or truncated.
  std::vector<std::string> MadeKeys() const { return fs::KeysOf(made_); }

  void Prepare() {
    needsWork = false;
    // The area's own directory, whether its listing is kept there or not.
    if (std::optional<std::string> missing = CheckAreaDirectory(
            "File area", number_, GetStr(area_, file_area::kAreaName, file_area::kAreaNameCap),
            GetStr(area_, file_area::kAreaDir, file_area::kAreaDirCap)))
      notices_.push_back(std::move(*missing));
    if (!IsPlainFileName(paths_.name)) {
      PassOverLater(note::Kind::kSkipped, paths_.name + " is not a plain file name, area skipped.", {});
      return;
    }
    std::optional<fs::File> source = OpenUnlessMissing(paths_.source, file_entry::kSize);
    if (!source) {
      if (DirectoryOfExists(paths_.target)) {
        fs::File empty = fs::File::Create(paths_.target, file_entry::kSize);
        made_ = empty.TakeCreated();
        empty.Close();
        PassOverLater(note::Kind::kEmptyListing, paths_.source + " not found, empty listing created.",
                      paths_.source);
        note::Add(tally::kListingsEmpty);
      } else {
        PassOverLater(note::Kind::kSkipped, paths_.source + " not found, area skipped.", paths_.source);
      }
      return;
    }
    source_ = std::move(*source);
    if (fs::SameFile(paths_.source, paths_.target)) {
      // The listing is its own target: the converted entries go to a new
      // file beside it that takes its place once complete.
      replacement_ = std::make_unique<fs::Replacement>(paths_.target, file_entry::kSize);
      inPlace_ = true;
    } else {
      target_ = fs::File::Create(paths_.target, file_entry::kSize);
      made_ = target_.TakeCreated();
    }
    needsWork = true;
  }

  void Work() override {
    if (replacement_) {
      ConvertEntries(replacement_->Target());
      ReadTrailingPart(source_);
      source_.Close();
      // On disk here, by the thread that wrote it: the show has only the
      // rename left, in its turn.
      replacement_->Flush();
      return;
    }
    ConvertEntries(target_);
    target_.Close();
    ReadTrailingPart(source_);
    source_.Close();
  }

  void ShowStart() override {
    // Its name's row and its notices' rows go out together.
    con::LinesTogether together;
    con::GotoXY(column_, con::WhereY());
    con::SetColor(color::kLightCyan);
    con::ClearToEndOfRow();
    con::WriteData(paths_.name + ".DIR");
    con::Tick();
    if (!notices_.empty()) {
      con::WriteLine();
      con::SetColor(color::kLightRed);
      for (const std::string& n : notices_) {
        con::WriteData(n);
        con::WriteLine();
      }
      con::SetColor(color::kLightGreen);
      con::Write(kConverting);
    }
  }

  void Finish() override {
    if (!replacement_) return;
    replacement_->Commit();
    note::Raise(note::Kind::kInPlace,
                paths_.source + " rewritten in place with its converted entries.", paths_.source);
  }

  std::string Name() const override { return "File listing " + paths_.name + ".DIR"; }

  // Past its failure's rows the next listing goes on a row of its own, as
  // after a listing's notices.
  void Rehearsed() override {
    con::SetColor(color::kLightGreen);
    con::Write(kConverting);
  }

  void Discard() override {
    source_.Discard();
    target_.Discard();
    replacement_.reset();  // its temporary goes with it
    fs::UndoCreate(made_);
  }

  // Its target made anew (a replacement's temporary, or the target
  // emptied: what the first create made is still what a discard undoes),
  // its source opened again at its start; the entries then go block by
  // block, as on one thread.
  bool Restart() override {
    if (!needsWork) return true;
    source_.Discard();
    target_.Discard();
    replacement_.reset();
    try {
      source_ = fs::File::Open(paths_.source, file_entry::kSize);
      if (inPlace_)
        replacement_ = std::make_unique<fs::Replacement>(paths_.target, file_entry::kSize);
      else
        target_ = fs::File::Create(paths_.target, file_entry::kSize);
    } catch (...) {
      return false;
    }
    alone_ = true;
    return true;
  }

  // A replacement keeps its temporary open until its show commits it.
  bool HoldsFiles() const override { return replacement_ || source_.IsOpen() || target_.IsOpen(); }

 private:
  // A big listing is shared out among the workers, in ranges.
  void ConvertEntries(fs::File& target) {
    if (!alone_ && ConvertsInRanges(source_.SizeRecords(), workers_))
      ConvertWholeEntriesInRanges(source_, target, *workers_, [this] { return Cancelled(); });
    else
      ConvertWholeEntries(source_, target);
  }

  // An area passed over with a notice of its own: raised now (held), shown
  // in its turn.
  void PassOverLater(note::Kind kind, const std::string& notice, const std::string& dosPath) {
    notices_.push_back(notice);
    note::Raise(kind, notice, dosPath);
  }

  const Directories& dirs_;
  int column_;
  std::int64_t number_;  // of its UPLOADS.DAT record, from 1
  WorkerPool* workers_;  // the run's, to share a big listing's entries
  Byte area_[file_area::kSize] = {};
  ListingPaths paths_;
  // Its notices' lines, in the order raised: shown below its name.
  std::vector<std::string> notices_;
  fs::File source_, target_;
  std::unique_ptr<fs::Replacement> replacement_;
  fs::File::Created made_;
  bool inPlace_ = false;  // the listing is its own target
  bool alone_ = false;    // restarted: converted block by block
};

}  // namespace

ListingPaths ListingPathsOf(const Directories& dirs, const Byte* area) {
  ListingPaths p;
  p.name = GetStr(area, file_area::kListingName, file_area::kListingNameCap);
  const bool inAreaDir = (area[file_area::kFlags] & file_area::kListingInAreaDir) != 0;
  const std::string areaDir = GetStr(area, file_area::kAreaDir, file_area::kAreaDirCap);
  const std::string file = p.name + ".DIR";
  p.source = (inAreaDir ? areaDir : dirs.sourceData) + file;
  p.target = (inAreaDir ? areaDir : dirs.targetData) + file;
  return p;
}

void ConvertFileListings(const Run& run) {
  const Directories& dirs = run.dirs;
  con::SetColor(color::kLightGreen);
  con::Write(kConverting);
  const int column = con::WhereX();

  const std::string areasPath = FileAreaFiles(dirs).source;
  std::optional<fs::File> areas = OpenUnlessMissing(areasPath, file_area::kSize);
  if (!areas) {
    con::SetColor(color::kLightRed);
    const std::string rest = " not found, no file areas converted.";
    con::WriteData(areasPath);  // built from a directory string of STATUS.DAT
    con::WriteLine(rest);
    note::Raise(note::Kind::kMissing, areasPath + rest, areasPath);
    return;
  }
  {
    // A rehearsal records what would end the run and checks the next listing.
    UnitPipeline pipe(UnitPipeline::Rehearsal::kUnitEnds, run.workers.get(), run.options.keepGoing);
    std::int64_t number = 0;
    while (!areas->AtEnd()) {
      auto unit = std::make_unique<ListingUnit>(dirs, column, ++number, run.workers.get());
      pipe.InTurn([&] { unit->ReadRecord(*areas); });
      std::vector<std::string> keys = unit->Keys();
      // A unit that empties a file that was there before the run (the
      // operator's, or one a link leads to) is prepared only once every
      // unit before it is shown: a failure before it stops a sequential
      // run with that file as it was.
      if (unit->EmptiesAFile()) pipe.ShowAll();
      else pipe.Settle(keys);
      pipe.Prepare(*unit, [&] { unit->Prepare(); });
      // A target the preparation made is known by its identity from now.
      for (std::string& k : unit->MadeKeys()) keys.push_back(std::move(k));
      pipe.Add(std::move(unit), std::move(keys));
    }
    pipe.ShowAll();
  }
  areas->Close();

  con::GotoXY(column, con::WhereY());
  con::SetColor(color::kLightCyan);
  con::ClearToEndOfRow();
  con::WriteLine("Done.");
}

}  // namespace wm
