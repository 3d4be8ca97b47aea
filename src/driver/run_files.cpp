/*
 * Lists the conversion's files as units of sources and targets and hands them one at a time to a
 * visitor. The fixed files are named by the converters' path functions, while message areas and
 * listings come from reading the source record files. A single Walk carries one unit through the
 * whole list, refilling it between visits and numbering it as it goes. The order of the calls at
 * the end is the order of the units, so moving one changes the serials after it.
 */
#include "driver/run_files.h"

#include <array>
#include <initializer_list>

#include "common/directories.h"
#include "convert/config/call_history.h"
#include "convert/config/main_config.h"
#include "convert/config/network_config.h"
#include "convert/config/node_file.h"
#include "convert/files/file_area_rec.h"
#include "convert/files/file_areas.h"
#include "convert/files/file_listings.h"
#include "convert/messages/area_definitions.h"
#include "convert/messages/area_messages.h"
#include "convert/messages/area_records.h"
#include "convert/messages/area_screen.h"
#include "convert/misc/record_copies.h"
#include "convert/strings/string_table.h"
#include "convert/users/user_index.h"
#include "convert/users/user_macros.h"
#include "convert/users/user_records.h"
#include "platform/files/file.h"

namespace wm {

namespace {

// Reads a record file's whole records a block at a time; a file that
// cannot be opened or read gives what was read of it.
template <std::size_t kSize>
void ForEachRecord(const std::string& path, const std::function<void(const Byte*)>& visit) {
  std::optional<fs::File> f = fs::File::TryOpen(path, kSize);
  if (!f) return;
  constexpr std::size_t kBlock = 256;
  std::vector<Byte> block(kBlock * kSize);
  for (;;) {
    // The division drops a record cut short at the end of the file. Fewer than 256 whole records
    // ends the loop: 600 records come as 256, 256 and 88, and the third pass is the last.
    const std::size_t got = f->ReadSome(block.data(), block.size()) / kSize;
    for (std::size_t k = 0; k < got; ++k) visit(&block[k * kSize]);
    if (got < kBlock) break;
  }
  f->Close();
}

class Walk {
 public:
  Walk(const Directories& dirs, const std::function<void(const RunUnit&)>& visit)
      : dirs_(dirs), visit_(visit) {}

  // A unit of fixed files whose targets are written from its first source.
  void Pair(const FilePair& files, TargetWrite how) {
    // Both zeros point at the unit's only source: the target is converted from it, and is not
    // written without it.
    Fixed({{files.source}}, {{files.target, how, 0, 0}});
  }

  void Fixed(std::initializer_list<RunSource> sources, std::initializer_list<RunTarget> targets) {
    Begin(RunUnit::Kind::kFixed);
    unit_.sources.assign(sources);
    unit_.targets.assign(targets);
    End();
  }

  void MessageAreas(bool withTargets) {
    ForEachAreaRecord(dirs_, [&](const Byte* record) {
      const std::string fileBase = FileBaseOfArea(record);
      // Leaving before Begin means a skipped area uses up no serial.
      if (!IsPlainFileName(fileBase)) return;
      const AreaPaths paths = PathsOfArea(dirs_, fileBase);
      Begin(RunUnit::Kind::kMessageArea);
      unit_.fileBase = fileBase;
      unit_.sources = {{paths.brd}, {paths.mix}};
      if (withTargets) unit_.targets = {{paths.hdr}, {paths.dat}};
      End();
    });
  }

  void Listings() {
    ForEachRecord<file_area::kSize>(FileAreaFiles(dirs_).source, [&](const Byte* record) {
      // The name is tested before the paths are moved out into the unit.
      ListingPaths paths = ListingPathsOf(dirs_, record);
      if (!IsPlainFileName(paths.name)) return;
      Begin(RunUnit::Kind::kListing);
      unit_.sources = {{std::move(paths.source)}};
      // A listing whose source is missing is created empty.
      unit_.targets = {{std::move(paths.target), TargetWrite::kListing, 0}};
      End();
    });
  }

 private:
  void Begin(RunUnit::Kind kind) {
    unit_.kind = kind;
    unit_.fileBase.clear();
    unit_.sources.clear();
    unit_.targets.clear();
  }
  // The visitor gets a reference to the unit that the next Begin clears, so it must copy what it
  // wants to keep. Counting after the visit gives the first unit serial 0.
  void End() {
    visit_(unit_);
    ++unit_.serial;
  }

  // Held by reference, so both must outlive the walk.
  const Directories& dirs_;
  const std::function<void(const RunUnit&)>& visit_;
  RunUnit unit_;
};

}  // namespace

void ForEachAreaRecord(const Directories& dirs, const std::function<void(const Byte*)>& visit) {
  // One buffer serves every record, so the pointer given to `visit` holds its record only during
  // that call.
  std::array<Byte, tgt_area::kSize> area{};
  ForEachRecord<src_board::kSize>(AreaDefinitionFiles(dirs).source, [&](const Byte* board) {
    BuildMsgAreaRecord(area.data(), board);
    visit(area.data());
  });
}

void WalkFilesOfTheConversion(const Directories& dirs, const RunFilesWanted& want,
                              const std::function<void(const RunUnit&)>& visit) {
  using W = TargetWrite;
  Walk walk(dirs, visit);
  if (want.log) walk.Fixed({}, {{*want.log, W::kAppend}});
  walk.Pair(StringTableFiles(dirs), W::kCreate);
  // The message pass reads MBASES.DAT back, and the first user record for
  // the colours of the areas' names.
  const FilePair areas = AreaDefinitionFiles(dirs);
  walk.Fixed({{areas.source}, {areas.target, true}, {ColorTableFile(dirs)}},
             {{areas.target, W::kCreate, 0, 0}});
  walk.MessageAreas(want.messageTargets);
  walk.Pair(NodeFiles(dirs), W::kCreate);
  // CORVANTA.DAT is read, converted and replaced whole.
  const FilePair config = MainConfigFiles(dirs);
  // The 1 is the index of the target's own path among the sources: the file is converted from its
  // own earlier contents.
  walk.Fixed({{config.source}, {config.target}}, {{config.target, W::kReplace, 1}});
  // The empty MACRO.LST stands in for a missing source one.
  const FilePair users = UserFiles(dirs), macros = MacroFiles(dirs);
  // For the macro target, -1, 0, 1 mean converted from no source, needing source 0 (users) and
  // dropped when source 1 (macros) is there. These numbers are positions in the source list, so
  // reordering it means changing them too.
  walk.Fixed({{users.source}, {macros.source}},
             {{users.target, W::kCreate, 0, 0}, {macros.target, W::kCreate, -1, 0, 1}});
  walk.Pair(NetworkFiles(dirs), W::kCreate);
  walk.Pair(FileAreaFiles(dirs), W::kCopy);
  walk.Listings();
  walk.Pair(UserIndexFiles(dirs), W::kCopy);
  walk.Pair(TextAreaFiles(dirs), W::kCopy);
  walk.Pair(ExtendedDescriptionFiles(dirs), W::kCopy);
  walk.Pair(ConferenceFiles(dirs), W::kCopy);
  walk.Pair(CallHistoryFiles(dirs), W::kCreate);
}

}  // namespace wm
