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
#include "platform/exit.h"
#include "platform/file.h"

namespace wm {

namespace {

constexpr std::size_t kMaxTextLen = 0xFFFF;

struct AreaFiles {
  fs::File hdr;
  fs::File dat;
  fs::File brd;
  fs::File mix;
  void CloseAll() {
    hdr.Close();
    dat.Close();
    brd.Close();
    mix.Close();
  }
};

// A header whose text does not follow it, or whose next header would not
// lie beyond it, ends the run: the files keep the messages before it.
[[noreturn]] void StopAtDamagedHeader(AreaFiles& files, const std::string& fileBase,
                                      std::int64_t number) {
  files.CloseAll();
  if (con::WhereX() != 1) con::WriteLine();
  con::SetColor(color::kLightRed);
  con::WriteLine(fileBase + ".BRD: message " + std::to_string(number) + " has a damaged header.");
  StopConversion();
}

void ConvertMessages(AreaFiles& f, const std::string& fileBase, int progressColumn,
                     TextBuffer& buffer) {
  const std::int64_t brdSize = f.brd.SizeBytes();
  const std::int64_t indexCount = f.mix.SizeRecords();
  std::int64_t indexRead = 0;
  std::array<Byte, src_index::kSize> index{};
  std::array<Byte, src_msg::kSize> header{};
  std::array<Byte, tgt_msg::kSize> target{};
  std::int64_t datSize = 0;
  std::int64_t position = 0;  // of the current header in the .BRD
  std::int64_t number = 0;

  while (position < brdSize) {
    ++number;
    if (!f.mix.AtEnd()) {
      // A part-record at the end of the .MIX is a short read, as any.
      f.mix.ReadRecord(index.data());
      ++indexRead;
    }
    f.brd.ReadRecord(header.data());
    ShowProgress(progressColumn, number, indexCount);

    const std::int64_t textPos = GetI32(header.data(), src_msg::kTextPos);
    const std::uint16_t textLen = GetU16(header.data(), src_msg::kTextLen);
    if (textPos < 0) StopAtDamagedHeader(f, fileBase, number);

    FillTargetHeader(target.data(), header.data(), indexRead > 0 ? index.data() : nullptr);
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

    const std::int64_t next = textPos + textLen;
    if (next <= position) StopAtDamagedHeader(f, fileBase, number);
    const std::int64_t here = position + std::int64_t(src_msg::kSize + delivered);
    if (next != here && next < brdSize) f.brd.SeekByte(next);
    position = next;
  }
}

}  // namespace

TextBuffer::TextBuffer() : text(kMaxTextLen), lines(MaxConvertedSize(kMaxTextLen)) {}

void ConvertAreaMessages(const Byte* areaRecord, TextBuffer& buffer) {
  const std::string fileBase = GetStr(areaRecord, tgt_area::kFileBase, tgt_area::kFileBaseCap);
  if (!IsPlainFileName(fileBase)) {
    ShowSkipNotice(fileBase, " is not a plain file name. Skipping.");
    return;
  }

  AreaFiles f;
  f.hdr = fs::File::Create(TargetMsgDir + fileBase + ".HDR", tgt_msg::kSize);
  f.dat = fs::File::Create(TargetMsgDir + fileBase + ".DAT");
  const std::optional<ColorTable> colors = LoadColorTable();

  std::optional<fs::File> mix = fs::File::TryOpen(SourceMsgDir + fileBase + ".MIX", src_index::kSize);
  if (!mix) {
    ShowSkipNotice(fileBase, " File NOT Found. Skipping.");
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  std::optional<fs::File> brd = fs::File::TryOpen(SourceMsgDir + fileBase + ".BRD", src_msg::kSize);
  if (!brd) {
    ShowSkipNotice(fileBase, " File NOT Found. Skipping.");
    mix->Close();
    f.hdr.Close();
    f.dat.Close();
    return;
  }
  f.mix = std::move(*mix);
  f.brd = std::move(*brd);

  const std::string name = GetStr(areaRecord, tgt_area::kAreaName, tgt_area::kAreaNameCap);
  ShowAreaName(name, colors ? &*colors : nullptr);
  const int progressColumn = int(StripColorCodes(name).size()) + 2;

  ConvertMessages(f, fileBase, progressColumn, buffer);

  ShowAreaDone(progressColumn);
  f.CloseAll();
}

}  // namespace wm
