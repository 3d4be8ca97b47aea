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
