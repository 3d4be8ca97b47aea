// UPLOADS.DAT and one listing (src/data/LIST.DIR) as whole damaged files:
// every whole entry converted on its own (into buffers that held different
// bytes), then both files through the listing step. Area directories that
// could lead out of the scratch tree (absolute, a drive, "..") are replaced
// by the source data directory, which also makes the listing its own target.
#include <cstdint>
#include <cstring>
#include <string>

#include "convert/files/file_area_rec.h"
#include "convert/files/file_entry_rec.h"
#include "convert/files/file_listings.h"
#include "fuzz_env.h"
#include "platform/run/exit.h"

namespace {

using wmfuzz::Bytes;
constexpr std::size_t kEntry = wm::file_entry::kSize;
constexpr std::size_t kArea = wm::file_area::kSize;

Bytes ConvertAll(const Bytes& listing) {
  Bytes out(listing.size() / kEntry * kEntry);
  for (std::size_t at = 0; at < out.size(); at += kEntry)
    wm::file_entry::ConvertEntry(out.data() + at, listing.data() + at);
  return out;
}

void KeepInside(Bytes& uploads) {
  for (std::size_t at = 0; at + kArea <= uploads.size(); at += kArea) {
    std::uint8_t* area = uploads.data() + at;
    std::size_t len = std::min<std::size_t>(area[54], 108);
    std::string dir(reinterpret_cast<const char*>(area + 55), len);
    if (dir.find("..") != std::string::npos || dir.find(':') != std::string::npos ||
        (!dir.empty() && (dir[0] == '\\' || dir[0] == '/'))) {
      const char safe[] = "src\\data\\";
      area[54] = sizeof safe - 1;
      std::memcpy(area + 55, safe, sizeof safe - 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> parts = wmfuzz::Split(data, size, 2);
  Bytes& uploads = parts[0];
  const Bytes& listing = parts[1];

  for (std::size_t at = 0; at + kEntry <= listing.size(); at += kEntry) {
    std::uint8_t a[kEntry], b[kEntry];
    std::memset(a, 0xFF, kEntry);
    std::memset(b, 0x00, kEntry);
    wm::file_entry::ConvertEntry(a, listing.data() + at);
    wm::file_entry::ConvertEntry(b, listing.data() + at);
    FUZZ_CHECK(std::memcmp(a, b, kEntry) == 0);
    for (auto [off, cap] : {std::pair<std::size_t, std::size_t>{0, 12}, {13, 60}, {83, 36}, {120, 8}})
      wmfuzz::CheckStr(a, off, cap, true);
    FUZZ_CHECK(a[78] == 0);
    wmfuzz::CheckZero(a, 136, kEntry);
    FUZZ_CHECK(std::memcmp(a + 74, listing.data() + at + 74, 4) == 0);
    FUZZ_CHECK(std::memcmp(a + 79, listing.data() + at + 79, 4) == 0);
    FUZZ_CHECK(std::memcmp(a + 129, listing.data() + at + 129, 7) == 0);
  }

  KeepInside(uploads);
  const wmfuzz::Scratch& s = wmfuzz::Scratch::Fresh();
  s.Put("src/data/UPLOADS.DAT", uploads);
  s.Put("src/data/LIST.DIR", listing);
  const int code = wmfuzz::RunStep(wm::ConvertFileListings);
  wmfuzz::CheckEnding(code, {-1, wm::rte::kShortRead});
  if (code == -1) FUZZ_CHECK(wmfuzz::ScreenHas("Done."));
  // A run that went through to the end never read a cut listing.
  if (code == -1 && listing.size() % kEntry != 0)
    FUZZ_CHECK(!s.Has("tgt/data/LIST.DIR") || s.Get("tgt/data/LIST.DIR").empty());

  // Whatever read the listing, a whole listing ends up converted (once or
  // more, which gives the same bytes); a cut one is left as it was.
  const Bytes converted = ConvertAll(listing);
  const Bytes source = s.Get("src/data/LIST.DIR");
  FUZZ_CHECK(source == listing || (listing.size() % kEntry == 0 && source == converted));
  if (s.Has("tgt/data/LIST.DIR")) {
    const Bytes target = s.Get("tgt/data/LIST.DIR");
    FUZZ_CHECK(target.empty() || target == converted);
  }
  return 0;
}
