#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "sample.h"

namespace sample {

void WriteFile(const std::string& hostPath, const Bytes& bytes) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + hostPath);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void SetStr(Bytes& rec, std::size_t off, const std::string& text) {
  rec.at(off) = std::uint8_t(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) rec.at(off + 1 + i) = std::uint8_t(text[i]);
}

void SetU16(Bytes& rec, std::size_t off, std::uint16_t v) {
  rec.at(off) = std::uint8_t(v);
  rec.at(off + 1) = std::uint8_t(v >> 8);
}

void SetPackedDate(Bytes& rec, std::size_t off, int year, int month, int day, int hour,
                   int minute, int second) {
  int y = year - 1800;
  rec[off + 0] = std::uint8_t(y >> 7);
  rec[off + 1] = std::uint8_t(((y & 127) << 1) | (month >> 3));
  rec[off + 2] = std::uint8_t(((month & 7) << 5) | day);
  rec[off + 3] = std::uint8_t((hour << 3) | (minute >> 3));
  rec[off + 4] = std::uint8_t(((minute & 7) << 5) | (second >> 1));
  rec[off + 5] = std::uint8_t((second & 1) << 7);
}

std::uint32_t NextRandom(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & 0x7FFF;
}

void MakeDirs(const std::string& hostPath) {
  std::string partial;
  for (std::size_t i = 0; i <= hostPath.size(); ++i) {
    if ((i == hostPath.size() || hostPath[i] == '/') && !partial.empty())
      mkdir(partial.c_str(), 0755);
    if (i < hostPath.size()) partial += hostPath[i];
  }
}

void SetU32(Bytes& rec, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) rec.at(off + i) = std::uint8_t(v >> (8 * i));
}

StreamFile::StreamFile(const std::string& hostPath) : f_(std::fopen(hostPath.c_str(), "wb")) {
  if (!f_) throw std::runtime_error("cannot write " + hostPath);
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
}

StreamFile::~StreamFile() {
  // A full disk shows at the last flush at the latest: never leave a short
  // file behind as if it were complete.
  if (std::fclose(f_) != 0) {
    std::fprintf(stderr, "wm2cv-sample: write failed\n");
    std::_Exit(1);
  }
}

void StreamFile::Put(const void* p, std::size_t n) {
  if (n && std::fwrite(p, 1, n, f_) != n) throw std::runtime_error("write failed");
}

}  // namespace sample
