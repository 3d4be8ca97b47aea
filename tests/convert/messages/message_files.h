// Fixture bytes of the message area files, built at the layouts' offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace msgfix {

using wmtest::Bytes;

constexpr std::size_t kAreaSize = 272;      // MBASES.DAT record
constexpr std::size_t kUserSize = 2089;     // USER.LST record
constexpr std::size_t kHeaderSize = 344;    // .BRD header
constexpr std::size_t kIndexSize = 25;      // .MIX record
constexpr std::size_t kTargetSize = 326;    // .HDR record

// An MBASES.DAT record: AreaName at 0, FileBase at 41.
inline Bytes AreaRec(const std::string& name, const std::string& fileBase) {
  Bytes r(kAreaSize, 0);
  wmtest::SetStr(r, 0, name);
  wmtest::SetStr(r, 41, fileBase);
  return r;
}

// A USER.LST whose first record maps colour code c to attrs[c] (at 381 + c).
inline Bytes UserLst(const std::vector<std::pair<char, std::uint8_t>>& attrs, int records = 1) {
  Bytes r(kUserSize * std::size_t(records), 0);
  wmtest::SetStr(r, 1, "Sysop");
  for (auto [c, a] : attrs) r[381 + std::uint8_t(c)] = a;
  return r;
}

// A .BRD being written: each message is a header with its text right after.
struct Brd {
  Bytes bytes;
  // Appends a message; `subject` goes to the string at 252. Returns the
  // header's position.
  std::size_t Add(const std::string& text, const std::string& subject = "Subject") {
    std::size_t at = bytes.size();
    Bytes h(kHeaderSize, 0);
    wmtest::SetU32(h, 0, std::uint32_t(at + kHeaderSize));
    wmtest::SetU16(h, 4, std::uint16_t(text.size()));
    wmtest::SetStr(h, 8 + 48, "Sender Real");
    wmtest::SetStr(h, 8 + 85, "Sender");
    wmtest::SetStr(h, 252, subject);
    bytes.insert(bytes.end(), h.begin(), h.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    return at;
  }
  void SetTextPos(std::size_t header, std::int32_t pos) {
    wmtest::SetU32(bytes, header, std::uint32_t(pos));
  }
  void SetTextLen(std::size_t header, std::uint16_t len) { wmtest::SetU16(bytes, header + 4, len); }
};

// A .MIX record: word at 4, word at 12, the date at 14, byte at 20.
inline Bytes IndexRec(std::uint16_t word4, std::uint16_t word12 = 0, std::uint8_t byte20 = 0) {
  Bytes r(kIndexSize, 0);
  wmtest::SetU16(r, 4, word4);
  wmtest::SetU16(r, 12, word12);
  const std::uint8_t date[6] = {0x01, 0x80, 0xCF, 0x6D, 0xAF, 0x00};  // 1992-06-15 13:45:30
  for (int k = 0; k < 6; ++k) r[14 + k] = date[k];
  r[20] = byte20;
  return r;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The .HDR's records.
inline std::vector<Bytes> Records(const Bytes& hdr) {
  std::vector<Bytes> out;
  for (std::size_t at = 0; at + kTargetSize <= hdr.size(); at += kTargetSize)
    out.push_back(wmtest::Slice(hdr, at, kTargetSize));
  return out;
}

}  // namespace msgfix
