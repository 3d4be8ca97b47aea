// The messages of one area, header by header through the .BRD.
#include "convert/messages/area_messages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/color_codes.h"
#include "common/colors.h"
#include "common/counted_string.h"
#include "common/directories.h"
#include "convert/messages/area_records.h"
#include "convert/messages/area_screen.h"
#include "convert/messages/message_records.h"
#include "convert/messages/message_text.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/notices.h"

namespace wm {

namespace {

constexpr std::size_t kMaxTextLen = 0xFFFF;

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

std::string FileBaseOf(const Byte* areaRecord) {
  return GetStr(areaRecord, tgt_area::kFileBase, tgt_area::kFileBaseCap);
}

// A skip: the screen's notice, the stream's, the tally.
void SkipArea(const std::string& fileBase, const std::string& reason, const std::string& dosPath) {
  ShowSkipNotice(fileBase, reason);
  note::Raise(note::Kind::kSkipped, fileBase + reason, dosPath);
  note::Add(note::Tally::kAreasSkipped);
}

// A header whose text does not follow it, or whose next header would not
// lie beyond it, ends the run: the files keep the messages before it.
[[noreturn]] void StopAtDamagedHeader(AreaFiles& files, const std::string& fileBase,
                                      std::int64_t number) {
  files.CloseAll();
  const std::string rest = ".BRD: message " + std::to_string(number) + " has a damaged header.";
  ShowAreaNotice(fileBase, rest);
  StopConversion(fileBase + rest, SourceMsgDir + fileBase + ".BRD",
                 "pack the base or restore the file");
}

void ConvertMessages(AreaFiles& f, const std::string& fileBase, int progressColumn,
                     TextBuffer& buffer) {
  const std::int64_t brdSize = f.brd.SizeBytes();
  const std::int64_t indexCount = f.hasMix ? f.mix.SizeRecords() : 0;
  std::int64_t indexRead = 0;
  std::array<Byte, src_index::kSize> index{};
  std::array<Byte, src_msg::kSize> header{};
  std::array<Byte, tgt_msg::kSize> target{};
  std::int64_t datSize = 0;
  std::int64_t position = 0;  // of the current header in the .BRD
  std::int64_t number = 0;

  while (position < brdSize) {
    ++number;
    if (f.hasMix && !f.mix.AtEnd()) {
      // A part-record at the end of the .MIX is a short read, as any.
      f.mix.ReadRecord(index.data());
      ++indexRead;
    }
    f.brd.ReadRecord(header.data());
    ShowProgress(progressColumn, number, indexCount);

    const std::int64_t textPos = GetI32(header.data(), src_msg::kTextPos);
    const std::uint16_t textLen = GetU16(header.data(), src_msg::kTextLen);
    if (textPos < 0) StopAtDamagedHeader(f, fileBase, number);

    if (int cuts = FillTargetHeader(target.data(), header.data(), indexRead > 0 ? index.data() : nullptr))
      note::Cut(fileBase + ".BRD message " + std::to_string(number) + ": " + std::to_string(cuts) +
                    (cuts == 1 ? " text" : " texts") + " cut to fit the target's fields.",
                SourceMsgDir + fileBase + ".BRD");
    PutI32(target.data(), tgt_msg::kTextPos, std::int32_t(1 + datSize));

    std::size_t delivered = f.brd.ReadSome(buffer.text.data(), textLen);
    // Only a .BRD that ends inside the text may deliver less; anything
    // shorter is a failed read, not a shorter message.
    const std::int64_t inFile = brdSize - position - std::int64_t(src_msg::kSize);
    if (std::int64_t(delivered) < std::min<std::int64_t>(textLen, inFile)) f.brd.ShortRead();
    ConvertedText lines =
        ConvertMessageText({buffer.text.data(), delivered}, buffer.lines.data());
    if (lines.bytes > 0) f.dat.Write(buffer.lines.data(), lines.bytes);
    datSize += std::int64_t(lines.bytes);
    PutU16(target.data(), tgt_msg::kTextSize, lines.textSize);
    f.hdr.WriteRecord(target.data());
    note::Add(note::Tally::kMessages);
    note::Add(note::Tally::kTextLines, std::int64_t(lines.lines));
    note::Add(note::Tally::kDatBytes, std::int64_t(lines.bytes));

    const std::int64_t next = textPos + textLen;
    if (next <= position) StopAtDamagedHeader(f, fileBase, number);
    const std::int64_t here = position + std::int64_t(src_msg::kSize + delivered);
    if (next != here && next < brdSize) f.brd.SeekByte(next);
    position = next;
  }
}

// True (after its notice) when the area's .HDR or .DAT would be a file that
// another step of the conversion reads or writes.
bool WouldOverwriteOthers(const std::string& fileBase, const FileSet& others) {
  for (const char* ext : {".HDR", ".DAT"}) {
    const std::string path = TargetMsgDir + fileBase + ext;
    if (!others.Holds(path)) continue;
    const std::string rest = " would overwrite another file of the conversion. Skipping.";
    ShowAreaNotice(fileBase, rest);
    con::WriteLine();
    note::Raise(note::Kind::kSkipped, fileBase + rest, path,
                "give the area a FileBase of its own");
    note::Add(note::Tally::kAreasSkipped);
    return true;
  }
  return false;
}

// A second area with the same FileBase (in any case) writes the same files:
// it is converted all the same (its messages replace the first one's), and
// the operator is told which two areas they are.
void NoteSharedFiles(const std::string& fileBase, const std::string& name,
                     AreaPassState& state) {
  const std::string key = dos::UpperAscii(fileBase);
  auto [it, first] = state.areaByFileBase.emplace(key, name);
  if (first) return;
  note::Raise(note::Kind::kWarning,
              "Message areas \"" + it->second + "\" and \"" + name + "\" both use " + fileBase +
                  ".HDR and .DAT; the messages of \"" + name + "\" replace the others.",
              TargetMsgDir + fileBase + ".HDR", "give each area a FileBase of its own");
}

// An area's .BRD and .MIX never have the name of an area's .HDR or .DAT:
// only a link can make them one file, so they are known by host file alone.
void AddSources(FileSet& set, const std::string& fileBase) {
  if (!IsPlainFileName(fileBase)) return;
  set.AddHostFile(SourceMsgDir + fileBase + ".BRD");
  set.AddHostFile(SourceMsgDir + fileBase + ".MIX");
}

}  // namespace

TextBuffer::TextBuffer() : text(kMaxTextLen), lines(MaxConvertedSize(kMaxTextLen)) {}

AreaPassState StartAreaPass() {
  AreaPassState state;
  for (const std::string& path : FixedFilesOfTheConversion()) state.others.Add(path);
  return state;
}

void AddAreaSources(AreaPassState& state, const Byte* areaRecord) {
  AddSources(state.others, FileBaseOf(areaRecord));
}

void ConvertAreaMessages(const Byte* areaRecord, TextBuffer& buffer, AreaPassState* state) {
  const std::string fileBase = FileBaseOf(areaRecord);
  if (!IsPlainFileName(fileBase)) {
    SkipArea(fileBase, " is not a plain file name. Skipping.", TargetDataDir + "MBASES.DAT");
    return;
  }
  AreaPassState own;
  if (state == nullptr) {
    own = StartAreaPass();
    AddAreaSources(own, areaRecord);
    state = &own;
  }
  if (WouldOverwriteOthers(fileBase, state->others)) return;
  const std::string name = GetStr(areaRecord, tgt_area::kAreaName, tgt_area::kAreaNameCap);
  NoteSharedFiles(fileBase, StripColorCodes(name), *state);

  AreaFiles f;
  f.hdr = fs::File::Create(TargetMsgDir + fileBase + ".HDR", tgt_msg::kSize);
  f.dat = fs::File::Create(TargetMsgDir + fileBase + ".DAT");
  const std::optional<ColorTable> colors = LoadColorTable();

  // A .MIX that is not there leaves the messages without their index; one
  // that is there but cannot be read skips the area, as a missing .BRD does.
  const std::string mixPath = SourceMsgDir + fileBase + ".MIX";
  fs::File::OpenFailure mixWhy;
  std::optional<fs::File> mix = fs::File::TryOpen(mixPath, src_index::kSize, &mixWhy);
  if (!mix && mixWhy.dosError != rte::kFileNotFound) {
    SkipArea(fileBase, " File NOT Found. Skipping.", mixPath);
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  const std::string brdPath = SourceMsgDir + fileBase + ".BRD";
  std::optional<fs::File> brd = fs::File::TryOpen(brdPath, src_msg::kSize);
  if (!brd) {
    SkipArea(fileBase, " File NOT Found. Skipping.", brdPath);
    if (mix) mix->Close();
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  f.brd = std::move(*brd);
  if (mix) {
    f.mix = std::move(*mix);
    f.hasMix = true;
  } else {
    const std::string rest = ".MIX not found, messages converted without their index.";
    ShowAreaNotice(fileBase, rest);
    note::Raise(note::Kind::kWarning, fileBase + rest, mixPath, "restore the file");
  }

  ShowAreaName(name, colors ? &*colors : nullptr);
  const int progressColumn = int(StripColorCodes(name).size()) + 2;

  ConvertMessages(f, fileBase, progressColumn, buffer);

  ShowAreaDone(progressColumn);
  f.CloseAll();
  note::Add(note::Tally::kAreasConverted);
}

}  // namespace wm
