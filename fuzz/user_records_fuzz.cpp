// USER.LST and MACRO.LST as whole damaged files (the first byte's bit 0
// leaves MACRO.LST out): every whole user record built with the macro
// record its number names, then the files through the user step, whose
// macro lookup is followed here on its own.
#include <cstdint>
#include <cstring>

#include "convert/users/user_records.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

namespace {

using wmfuzz::Bytes;

constexpr std::size_t kUser = wm::kSrcUserSize;
constexpr std::size_t kMacro = wm::kMacroRecSize;

void CheckUser(const wm::TgtUserRec& t) {
  for (const wm::FieldMove& m : wm::kUserMoves)
    if (m.kind == wm::FieldMove::kStr) wmfuzz::CheckStr(t.data(), m.to, m.size, true);
  for (int k = 0; k < 4; ++k) wmfuzz::CheckStr(t.data(), 1542 + 161 * std::size_t(k), 160, true);
  FUZZ_CHECK(t[373] & 0x80);
  for (int k = 1; k < wm::kTgtDateEntries; ++k)
    FUZZ_CHECK(std::memcmp(&t[453], &t[453 + 4 * std::size_t(k)], 4) == 0);
  for (std::size_t set : wm::kTgtMemberSets) {
    FUZZ_CHECK((t[set] & 0xFE) == 0xFE && (t[set + 31] & 0x07) == 0x07);
    for (int i = 1; i <= 30; ++i) FUZZ_CHECK(t[set + std::size_t(i)] == 0xFF);
  }
  wmfuzz::CheckZero(t.data(), 399, 404);  // entries 21-25
  wmfuzz::CheckZero(t.data(), 433, 435);
  wmfuzz::CheckZero(t.data(), 439, 443);
  FUZZ_CHECK(t[443] == 1);
  wmfuzz::CheckZero(t.data(), 1537, 1542);
  wmfuzz::CheckZero(t.data(), 2186, wm::kTgtUserSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const bool noMacros = data[0] & 1;
  std::vector<Bytes> parts = wmfuzz::Split(data + 1, size - 1, 2);
  const Bytes& users = parts[0];
  const Bytes& macros = parts[1];
  const std::size_t macroRecords = noMacros ? 0 : macros.size() / kMacro;

  // The macro texts a user must get: the record its number names, if that
  // is a whole record of the file; none otherwise.
  std::vector<wm::TgtUserRec> want;
  bool anyPositive = false;
  for (std::size_t at = 0; at + kUser <= users.size(); at += kUser) {
    wm::SrcUserRec user;
    std::memcpy(user.data(), users.data() + at, kUser);
    const std::int32_t r = std::int32_t(std::uint32_t(user[393]) | (std::uint32_t(user[394]) << 8) |
                                        (std::uint32_t(user[395]) << 16) |
                                        (std::uint32_t(user[396]) << 24));
    anyPositive = anyPositive || r > 0;
    wm::SrcMacroRec texts{};
    if (r > 0 && std::size_t(r) < macroRecords)
      std::memcpy(texts.data(), macros.data() + std::size_t(r) * kMacro, kMacro);
    want.push_back(wm::BuildUserRecord(user, texts));
    CheckUser(want.back());
  }

  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/USER.LST", users);
  if (!noMacros) s.Put("src/data/MACRO.LST", macros);
  const int code = wmfuzz::RunStep(wm::ConvertUsers);

  // A trailing part-record is read last and is the runtime error 100.
  FUZZ_CHECK(code == (users.size() % kUser ? wm::rte::kShortRead : -1));
  wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
  const Bytes converted = s.Get("tgt/data/USERS.DAT");
  FUZZ_CHECK(converted.size() == want.size() * wm::kTgtUserSize);
  for (std::size_t k = 0; k < want.size(); ++k)
    FUZZ_CHECK(std::memcmp(converted.data() + k * wm::kTgtUserSize, want[k].data(),
                           wm::kTgtUserSize) == 0);
  if (noMacros) FUZZ_CHECK(s.Has("tgt/data/MACRO.LST") == anyPositive);
  return 0;
}
