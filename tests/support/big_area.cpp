/*
 * Writes a message file header by header at a fixed stride, so that only the headers are real data
 * and the text between them stays a hole. A zeroed index of matching length follows, then the
 * links that replace the target files. Both installations' msgs directories must exist beforehand.
 */
#include "support/big_area.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "support/fixture.h"

namespace wmtest {

namespace {
constexpr std::size_t kHeaderSize = 344;  // TextPos i32 at 0, TextLen u16 at 4
constexpr std::size_t kIndexSize = 25;
constexpr std::size_t kTextLen = 65535;
}  // namespace

void MakeBigArea(const std::string& root, const std::string& fileBase, int messages) {
  const std::string brd = root + "/wendmoor/msgs/" + fileBase + ".BRD";
  int fd = open(brd.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + brd);
  Bytes header(kHeaderSize, 0);
  const std::size_t step = kHeaderSize + kTextLen;
  for (int k = 0; k < messages; ++k) {
    const std::size_t at = std::size_t(k) * step;
    // TextPos is absolute: message 1 has its header at 65879 and its text at 66223.
    SetU32(header, 0, std::uint32_t(at + kHeaderSize));
    SetU16(header, 4, std::uint16_t(kTextLen));
    if (pwrite(fd, header.data(), header.size(), off_t(at)) != ssize_t(header.size()))
      throw std::runtime_error("cannot write " + brd);
  }
  // The last text is never written, so without this the file would end at the last header.
  if (ftruncate(fd, off_t(std::size_t(messages) * step)) != 0)
    throw std::runtime_error("cannot size " + brd);
  close(fd);
  WriteFile(root + "/wendmoor/msgs/" + fileBase + ".MIX", Bytes(kIndexSize * std::size_t(messages), 0));
  for (const char* ext : {".HDR", ".DAT"}) {
    const std::string link = root + "/corvanta/msgs/" + fileBase + ext;
    // symlink refuses a name that exists.
    unlink(link.c_str());
    if (symlink("/dev/null", link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
  }
}

}  // namespace wmtest
