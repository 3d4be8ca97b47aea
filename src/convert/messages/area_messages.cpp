// The messages of one area, header by header through the .BRD.
#include "convert/messages/area_messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/color_codes.h"
#include "convert/tallies.h"
#include "platform/console/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/messages/area_definitions.h"
#include "convert/messages/area_records.h"
#include "convert/messages/area_screen.h"
#include "convert/messages/chunk_reader.h"
#include "convert/messages/message_blocks.h"
#include "convert/messages/message_records.h"
#include "convert/messages/message_text.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

constexpr std::size_t kMaxTextLen = 0xFFFF;
// An area whose .BRD is this large shares its reads and writes (see
// ConvertMessages); the chunks its sources are read in.
constexpr std::int64_t kLargeArea = std::int64_t(8) << 20;
constexpr std::size_t kChunk = std::size_t(1) << 16;
constexpr std::size_t kLargeChunk = std::size_t(1) << 18;

struct AreaFiles {
  fs::File hdr;
  fs::File dat;
  fs::File brd;
  fs::File mix;  // not open when the area has no .MIX
  bool hasMix = false;
  void CloseAll() {
    hdr.Close();
    dat.Close();
    brd.Close();
    mix.Close();
  }
};

// The buffers of the thread that converts the texts, made on first use.
TextBuffer& ThreadBuffer() {
  thread_local std::unique_ptr<TextBuffer> buffer;
  if (!buffer) buffer = std::make_unique<TextBuffer>();
  return *buffer;
}

// One area as a unit of the pass: prepared on the conductor (the checks,
// the creates and opens), its messages converted by a worker, shown on the
// conductor in MBASES.DAT order.
class AreaUnit : public WorkUnit {
 public:
  enum class Start { kConvert, kSkip, kOverwrites };

  std::string fileBase;
  std::string brdPath;  // its .BRD, as the notices name it
  std::string mixPath, hdrPath, datPath;  // for a restart
  std::string name;
  // Where the count stands on the name's row: after the name as shown,
  // worked out once here rather than at every draw of the count (a draw
  // then allocates nothing, however often the clock calls for one).
  int progressColumn = 2;
  Start start = Start::kConvert;
  std::string skipReason;
  bool mixMissing = false;
  const ColorTable* colors = nullptr;
  AreaFiles files;
  fs::File::Created hdrMade, datMade;
  std::int64_t indexCount = 0;  // the total the count shows
  // Its files found: the messages are converted (needsWork, unless the
  // creates and opens were handed on to the line's opener).
  bool converts = false;
  // The creates and opens resolved ahead and handed on, or none.
  struct Plans {
    fs::File::Planned hdr, dat, mix, brd;
  };
  std::optional<Plans> plans;

  void Work() override;
  void ShowStart() override;
  void ShowProgress() override;
  void ShowWorked() override;
  void Finish() override;
  void Discard() override;
  void Rehearsed() override;
  bool Restart() override;
  std::string Name() const override { return "Message area " + fileBase; }
  bool HoldsFiles() const override {
    return files.hdr.IsOpen() || files.dat.IsOpen() || files.brd.IsOpen() || files.mix.IsOpen();
  }

 private:
  void ConvertMessages(TextBuffer& buffer);
  void NoteLosses(std::int64_t converted);
  int ProgressColumn() const { return progressColumn; }

  std::int64_t number_ = 0;      // the messages reached (once written)
  std::int64_t damagedAt_ = 0;   // the message whose header is damaged, or 0
  std::int64_t textCutAt_ = 0;   // the first message whose text the .BRD ends inside, or 0
  std::vector<std::string> lost_;  // the rows below "Done." that say what was lost
};

void AreaUnit::Work() {
  if (!converts) return;
  ConvertMessages(ThreadBuffer());
  if (Cancelled()) return;
  files.CloseAll();
}

// A header whose text does not follow it, or whose next header would not
// lie beyond it, ends the run: the files keep the messages before it. The
// converted messages go to the files in blocks (message_blocks.h); what a
// block counts (its tallies, its cut texts, the count shown) is taken in
// once it is written, so a failure counts what the files hold.
void AreaUnit::ConvertMessages(TextBuffer& buffer) {
  AreaFiles& f = files;
  const std::int64_t brdSize = f.brd.SizeBytes();
  std::int64_t indexRead = 0;
  std::array<Byte, src_index::kSize> index{};
  std::array<Byte, src_msg::kSize> header{};
  std::int64_t position = 0;  // of the current header in the .BRD
  std::int64_t number = 0;
  std::int64_t reached = 0;  // the last message whose header was read
  std::int64_t messages = 0, lines = 0, bytes = 0;
  // The tallies go in as the blocks are written, so a failure counts what
  // was converted before it.
  struct Tallies {
    std::int64_t& m; std::int64_t& l; std::int64_t& b;
    ~Tallies() {
      note::Add(tally::kMessages, m);
      note::Add(tally::kTextLines, l);
      note::Add(tally::kDatBytes, b);
    }
  } tallies{messages, lines, bytes};
  // A large area shares its reads and writes with helpers of the pool, in
  // larger pieces; any other reads and writes in place, as one unit among
  // many. A rehearsal's store keeps each unit's times on the unit's own
  // thread: there every area reads and writes alone.
  const bool large = brdSize >= kLargeArea;
  WorkerPool* const helpers = large && !fs::Rehearsing() ? Helpers() : nullptr;
  MessageBlocks blocks(f.hdr, f.dat, helpers, brdSize, large);
  ChunkReader brd(f.brd, helpers, large ? kLargeChunk : kChunk);
  std::optional<ChunkReader> mix;
  if (f.hasMix) mix.emplace(f.mix, helpers, large ? kLargeChunk : kChunk);
  // A .DAT or .HDR that keeps only its size (a rehearsal's) is told how
  // many bytes each text or header takes, not given them.
  const bool sizeOnly = !f.dat.KeepsBytes();
  const bool headersSizeOnly = !f.hdr.KeepsBytes();
  auto written = [&](BlockCounts& c) {
    messages += c.messages;
    lines += c.lines;
    bytes += c.bytes;
    for (const auto& [at, cuts] : c.cuts)
      note::Cut(fileBase + ".BRD message " + std::to_string(at) + ": " + std::to_string(cuts) +
                    (cuts == 1 ? " text" : " texts") + " cut to fit the target's fields.",
                brdPath);
    number_ = c.lastNumber;
    Progress(c.lastNumber);
  };
  // The end of the walk: every block written, the count at the message
  // reached.
  auto writeAll = [&] {
    blocks.WriteAll(written);
    number_ = reached;
  };

  try {
    while (position < brdSize) {
      if (Cancelled()) return;
      ++number;
      if (mix && !mix->AtEnd()) {
        // A part-record at the end of the .MIX is a short read, as any.
        mix->ReadRecord(index.data(), index.size());
        ++indexRead;
      }
      brd.ReadRecord(header.data(), header.size());
      reached = number;

      const std::int64_t textPos = GetI32(header.data(), src_msg::kTextPos);
      const std::uint16_t textLen = GetU16(header.data(), src_msg::kTextLen);
      if (textPos < 0) {
        writeAll();
        damagedAt_ = number;
        f.CloseAll();
        return;
      }

      // Only a .BRD that ends inside the text may deliver less; anything
      // shorter is a failed read, not a shorter message.
      const std::int64_t inFile = brdSize - position - std::int64_t(src_msg::kSize);
      const std::size_t expected = std::size_t(std::clamp<std::int64_t>(inFile, 0, textLen));
      blocks.MakeRoom(expected, written);
      Byte* target = blocks.Header();
      const int cuts = headersSizeOnly ? CountHeaderCuts(header.data())
                                       : FillTargetHeader(target, header.data(),
                                                          indexRead > 0 ? index.data() : nullptr);
      PutI32(target, tgt_msg::kTextPos, std::int32_t(1 + blocks.DatSize()));

      std::size_t delivered = brd.ReadSome(buffer.text.get(), textLen);
      if (delivered < expected) brd.ShortRead();
      if (delivered < textLen && textCutAt_ == 0) textCutAt_ = number;
      const std::span<const Byte> text{buffer.text.get(), delivered};
      const ConvertedText converted =
          sizeOnly ? MeasureMessageText(text) : ConvertMessageText(text, blocks.Text());
      PutU16(target, tgt_msg::kTextSize, converted.textSize);
      blocks.Added(converted.bytes, converted.lines, number, cuts);

      const std::int64_t next = textPos + textLen;
      if (next <= position) {
        writeAll();
        damagedAt_ = number;
        f.CloseAll();
        return;
      }
      const std::int64_t here = position + std::int64_t(src_msg::kSize + delivered);
      if (next != here && next < brdSize) brd.SeekByte(next);
      position = next;
    }
    writeAll();
  } catch (...) {
    // A failed read: the messages before it go to the files first (a
    // failure of their write comes before it). After a failed write
    // nothing more is written.
    if (!blocks.Failed()) writeAll();
    throw;
  }
  NoteLosses(messages);
}

// Once the walk has reached the end of the .BRD, what it did not find is
// said: a text the file ends inside (the walk ends with that message,
// unless a damaged header points back into the file: the first one is
// named), and the messages the index counts beyond those converted. Both
// are said when both hold: the cut text and the messages after it are two
// losses. What was converted is what the file holds.
void AreaUnit::NoteLosses(std::int64_t converted) {
  auto lost = [&](std::string rest, const char* advice) {
    note::Raise(note::Kind::kLost, fileBase + rest, brdPath, advice);
    lost_.push_back(std::move(rest));
  };
  if (textCutAt_ != 0)
    lost(".BRD ends inside the text of message " + std::to_string(textCutAt_) + ".",
         "restore the file from a backup");
  if (files.hasMix && converted < indexCount)
    lost(".BRD holds " + std::to_string(converted) + (converted == 1 ? " message" : " messages") +
             ", its index " + std::to_string(indexCount) + ".",
         "restore the file from a backup, or pack the base to make its index anew");
}

void AreaUnit::ShowStart() {
  switch (start) {
    case Start::kSkip:
      ShowSkipNotice(fileBase, skipReason);
      return;
    case Start::kOverwrites:
      ShowAreaNotice(fileBase, skipReason);
      con::WriteLine();
      return;
    case Start::kConvert:
      break;
  }
  // A create handed on that failed: the names noted ahead for the lookups
  // are not all there.
  if (PreparationFailed() && plans) dos::ForgetCache();
  if (PreparationFailed()) return;
  if (mixMissing) ShowAreaNotice(fileBase, ".MIX not found, messages converted without their index.");
  ShowAreaName(name, colors);
}

void AreaUnit::ShowProgress() {
  if (ProgressSoFar() > 0) wm::ShowProgress(ProgressColumn(), ProgressSoFar(), indexCount);
}

void AreaUnit::ShowWorked() {
  if (converts && number_ > 0) wm::ShowProgress(ProgressColumn(), number_, indexCount);
}

void AreaUnit::Finish() {
  if (!converts) return;
  if (damagedAt_ != 0) {
    const std::string rest = ".BRD: message " + std::to_string(damagedAt_) + " has a damaged header.";
    ShowAreaNotice(fileBase, rest);
    StopConversion(fileBase + rest, brdPath,
                   "pack the base or restore the file");
  }
  ShowAreaDone(ProgressColumn(), fileBase, lost_);
  note::Add(tally::kAreasConverted);
}

void AreaUnit::Discard() {
  files.hdr.Discard();
  files.dat.Discard();
  files.brd.Discard();
  files.mix.Discard();
  fs::UndoCreate(hdrMade);
  fs::UndoCreate(datMade);
  // Names noted ahead whose creates a failure made moot.
  if (plans) dos::ForgetCache();
}

// Its targets emptied by a create anew (what a first create made is still
// what a discard undoes), its sources opened again at their start.
bool AreaUnit::Restart() {
  if (!converts) return true;
  files.hdr.Discard();
  files.dat.Discard();
  files.brd.Discard();
  files.mix.Discard();
  try {
    files.hdr = fs::File::Create(hdrPath, tgt_msg::kSize);
    files.dat = fs::File::Create(datPath);
    files.brd = fs::File::Open(brdPath, src_msg::kSize);
    if (files.hasMix) files.mix = fs::File::Open(mixPath, src_index::kSize);
  } catch (...) {
    return false;
  }
  number_ = 0;
  damagedAt_ = 0;
  textCutAt_ = 0;
  lost_.clear();
  return true;
}

// In a rehearsal, a failure that would end the run ends only its area.
void AreaUnit::Rehearsed() {
  note::Add(tally::kAreasSkipped);
  if (con::WhereX() != 1) con::WriteLine();
  con::WriteLine();
}

// A second area with the same FileBase (in any case) writes the same files:
// it is converted all the same (its messages replace the first one's), and
// the operator is told which two areas they are.
void NoteSharedFiles(const std::string& fileBase, const std::string& name,
                     AreaPassState& state) {
  std::string firstName;
  auto same = [&](std::uint32_t earlier) {
    std::array<Byte, tgt_area::kSize> record{};
    state.readArea(earlier, record.data());
    if (dos::UpperAscii(FileBaseOfArea(record.data())) != dos::UpperAscii(fileBase)) return false;
    firstName = StripColorCodes(GetStr(record.data(), tgt_area::kAreaName, tgt_area::kAreaNameCap));
    return true;
  };
  if (state.areaByFileBase.FirstOrAdd(fileBase, std::uint32_t(state.area), same) < 0) return;
  note::Raise(note::Kind::kWarning,
              "Message areas \"" + firstName + "\" and \"" + name + "\" both use " + fileBase +
                  ".HDR and .DAT; the messages of \"" + name + "\" replace the others.",
              PathsOfArea(*state.dirs, fileBase).hdr, "give each area a FileBase of its own");
}

// An area's .BRD and .MIX never have the name of an area's .HDR or .DAT:
// only a link can make them one file, so they are known by host file alone.
void AddSources(FileSet& set, const Directories& dirs, const std::string& fileBase) {
  if (!IsPlainFileName(fileBase)) return;
  const AreaPaths paths = PathsOfArea(dirs, fileBase);
  set.AddHostFile(paths.brd);
  set.AddHostFile(paths.mix);
}

// The keys (fs::KeysOf) of the files an area creates. Its sources are only
// read, and an area whose targets are any area's sources is skipped.
// `there`: one of those files is there already (its file key is among
// them), so that its create would empty it.
std::vector<std::string> TargetKeys(const Directories& dirs, const std::string& fileBase, bool* there) {
  *there = false;
  if (!IsPlainFileName(fileBase)) return {};
  const AreaPaths paths = PathsOfArea(dirs, fileBase);
  std::vector<std::string> keys;
  for (const std::string* path : {&paths.hdr, &paths.dat}) {
    std::vector<std::string> own = fs::KeysOf(*path);
    *there = *there || own.size() > 1;
    for (std::string& k : own) keys.push_back(std::move(k));
  }
  return keys;
}

void OpenSources(AreaUnit& u, const fs::File::Planned& mixOpen, const fs::File::Planned& brdOpen);

// The checks, creates and opens of one area, on the conductor, in the
// order a sequential run takes them; what the screen shows of them is left
// to the unit's show. With `ahead`, once the colours are read, the creates
// and opens are only resolved, for the line's opener (OpenArea).
void PrepareArea(AreaUnit& u, const Byte* areaRecord, AreaPassState& state, bool ahead) {
  u.fileBase = FileBaseOfArea(areaRecord);
  const std::string& fileBase = u.fileBase;
  u.needsWork = false;
  auto skip = [&](std::string reason, const std::string& dosPath) {
    u.start = AreaUnit::Start::kSkip;
    u.skipReason = reason;
    note::Raise(note::Kind::kSkipped, fileBase + reason, dosPath);
    note::Add(tally::kAreasSkipped);
  };
  std::string clash;
  switch (HowAreaStarts(fileBase, state, &clash)) {
    case AreaStart::kNotPlain:
      return skip(" is not a plain file name. Skipping.", AreaDefinitionFiles(*state.dirs).target);
    case AreaStart::kOverwrites:
      u.start = AreaUnit::Start::kOverwrites;
      u.skipReason = " would overwrite another file of the conversion. Skipping.";
      note::Raise(note::Kind::kSkipped, fileBase + u.skipReason, clash,
                  "give the area a FileBase of its own");
      note::Add(tally::kAreasSkipped);
      return;
    case AreaStart::kCreates:
      break;
  }
  const AreaPaths paths = PathsOfArea(*state.dirs, fileBase);
  u.brdPath = paths.brd;
  u.mixPath = paths.mix;
  u.hdrPath = paths.hdr;
  u.datPath = paths.dat;
  u.name = GetStr(areaRecord, tgt_area::kAreaName, tgt_area::kAreaNameCap);
  const std::string shownName = StripColorCodes(u.name);
  u.progressColumn = int(shownName.size()) + 2;
  NoteSharedFiles(fileBase, shownName, state);

  if (ahead && state.colorsRead) {
    u.colors = state.colors ? &*state.colors : nullptr;
    AreaUnit::Plans p{fs::File::PlanCreate(paths.hdr), fs::File::PlanCreate(paths.dat),
                      fs::File::PlanOpen(paths.mix), fs::File::PlanOpen(paths.brd)};
    // A file system that resolves as it makes the file keeps it all here.
    if (p.hdr.resolved && p.dat.resolved && p.mix.resolved && p.brd.resolved) {
      u.plans = std::move(p);
      return;
    }
  }
  AreaFiles& f = u.files;
  f.hdr = fs::File::Create(paths.hdr, tgt_msg::kSize);
  u.hdrMade = f.hdr.TakeCreated();
  f.dat = fs::File::Create(paths.dat);
  u.datMade = f.dat.TakeCreated();
  // The colour table is read once a pass, when the first area needs it.
  if (!state.colorsRead) {
    state.colors = LoadColorTable(*state.dirs);
    state.colorsRead = true;
  }
  u.colors = state.colors ? &*state.colors : nullptr;
  OpenSources(u, {paths.mix, nullptr}, {paths.brd, nullptr});
}

// The creates resolved ahead, on the line's opener, in the order
// PrepareArea makes them; then the sources are opened on the worker.
void CreateArea(AreaUnit& u) {
  const AreaUnit::Plans& p = *u.plans;
  AreaFiles& f = u.files;
  f.hdr = fs::File::Create(p.hdr, tgt_msg::kSize);
  u.hdrMade = f.hdr.TakeCreated();
  f.dat = fs::File::Create(p.dat);
  u.datMade = f.dat.TakeCreated();
}

// The area's sources opened, its targets made: whether its messages are
// converted, or it is skipped.
void OpenSources(AreaUnit& u, const fs::File::Planned& mixOpen, const fs::File::Planned& brdOpen) {
  AreaFiles& f = u.files;
  const std::string& fileBase = u.fileBase;
  auto skip = [&](std::string reason, const std::string& dosPath) {
    u.start = AreaUnit::Start::kSkip;
    u.skipReason = reason;
    note::Raise(note::Kind::kSkipped, fileBase + reason, dosPath);
    note::Add(tally::kAreasSkipped);
  };
  // A .MIX that is not there leaves the messages without their index; one
  // that is there but cannot be read skips the area, as a missing .BRD does.
  const std::string& mixPath = mixOpen.dosPath;
  fs::File::OpenFailure mixWhy;
  std::optional<fs::File> mix = fs::File::TryOpen(mixOpen, src_index::kSize, &mixWhy);
  if (!mix && mixWhy.dosError != rte::kFileNotFound) {
    skip(" File NOT Found. Skipping.", mixPath);
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  const std::string& brdPath = brdOpen.dosPath;
  fs::File::OpenFailure brdWhy;
  std::optional<fs::File> brd = fs::File::TryOpen(brdOpen, src_msg::kSize, &brdWhy);
  if (!brd) {
    skip(" File NOT Found. Skipping.", brdPath);
    if (mix) mix->Close();
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  f.brd = std::move(*brd);
  if (mix) {
    f.mix = std::move(*mix);
    f.hasMix = true;
    u.indexCount = f.mix.SizeRecords();
  } else {
    u.mixMissing = true;
    note::Raise(note::Kind::kWarning, fileBase + ".MIX not found, messages converted without their index.",
                mixPath, "restore the file");
  }
  u.converts = true;
  if (!u.plans) u.needsWork = true;  // else the line took it as a work already
}

}  // namespace

std::string FileBaseOfArea(const Byte* areaRecord) {
  return GetStr(areaRecord, tgt_area::kFileBase, tgt_area::kFileBaseCap);
}

AreaPaths PathsOfArea(const Directories& dirs, const std::string& fileBase) {
  return {dirs.sourceMsg + fileBase + ".BRD", dirs.sourceMsg + fileBase + ".MIX",
          dirs.targetMsg + fileBase + ".HDR", dirs.targetMsg + fileBase + ".DAT"};
}

AreaStart HowAreaStarts(const std::string& fileBase, const AreaPassState& state,
                        std::string* clash) {
  if (!IsPlainFileName(fileBase)) return AreaStart::kNotPlain;
  const AreaPaths paths = PathsOfArea(*state.dirs, fileBase);
  for (const std::string* path : {&paths.hdr, &paths.dat}) {
    if (!state.others.Holds(*path)) continue;
    if (clash) *clash = *path;
    return AreaStart::kOverwrites;
  }
  return AreaStart::kCreates;
}

TextBuffer::TextBuffer()
    : text(new Byte[kMaxTextLen]), lines(new Byte[MaxConvertedSize(kMaxTextLen)]) {}

AreaPassState StartAreaPass(const Run& run) {
  AreaPassState state;
  state.dirs = &run.dirs;
  for (const FixedFile& f : run.fixedFiles) state.others.Add(PathOf(run.dirs, f));
  state.sourcesByFile = !dos::IsEmptyDirectory(run.dirs.targetMsg);
  return state;
}

void AddAreaSources(AreaPassState& state, const Byte* areaRecord) {
  if (state.sourcesByFile) AddSources(state.others, *state.dirs, FileBaseOfArea(areaRecord));
}

void AddAreaToPass(UnitPipeline& pipe, const std::function<void(Byte*)>& readRecord,
                   AreaPassState& state) {
  auto unit = std::make_unique<AreaUnit>();
  std::array<Byte, tgt_area::kSize> record{};
  pipe.InTurn([&] { readRecord(record.data()); });
  ++state.area;
  // An area that writes the files of an earlier area (the same FileBase in
  // any case, or a .HDR or .DAT linked to one of its) is prepared only once
  // every area before it is shown: its messages replace the other's.
  // One that empties a file that was there before the run (the operator's,
  // or one a link leads to) waits the same way: a failure before it stops
  // a sequential run with that file as it was.
  bool there = false;
  std::vector<std::string> keys = TargetKeys(*state.dirs, FileBaseOfArea(record.data()), &there);
  if (there) pipe.ShowAll();
  else pipe.Settle(keys);
  // Into a message directory that was empty, the creates and opens go to
  // the line's opener: no source can be a file the pass makes, and an area
  // whose files an earlier one makes shares their names' keys.
  const bool ahead = !state.sourcesByFile && pipe.HandsOnPreparation();
  pipe.Prepare(*unit, [&] { PrepareArea(*unit, record.data(), state, ahead); });
  if (unit->plans) {
    AreaUnit* u = unit.get();
    pipe.PrepareInOrder(
        *u, [u] { CreateArea(*u); }, [u] { OpenSources(*u, u->plans->mix, u->plans->brd); });
  }
  // The files the preparation made are known by their identity from now.
  for (const fs::File::Created* made : {&unit->hdrMade, &unit->datMade})
    for (std::string& k : fs::KeysOf(*made)) keys.push_back(std::move(k));
  pipe.Add(std::move(unit), std::move(keys));
}

void ConvertAreaMessages(const Run& run, const Byte* areaRecord, AreaPassState* state) {
  AreaPassState own;
  if (state == nullptr) {
    own = StartAreaPass(run);
    AddAreaSources(own, areaRecord);
    own.readArea = [&](std::int64_t, Byte* into) { std::memcpy(into, areaRecord, tgt_area::kSize); };
    state = &own;
  }
  UnitPipeline pipe(UnitPipeline::Rehearsal::kUnitEnds, nullptr, run.options.keepGoing);
  AddAreaToPass(pipe, [&](Byte* into) { std::memcpy(into, areaRecord, tgt_area::kSize); }, *state);
  pipe.ShowAll();
}

}  // namespace wm
