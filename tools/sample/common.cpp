/*
 * Puts sample bytes on disk: setters place fields in a byte buffer at given offsets, and
 * StreamFile writes such buffers through stdio. Numbers go in low byte first, except the packed
 * date, whose bits run from the top of its first byte. Failed file calls are thrown as WriteError
 * with the path and errno text, save in StreamFile's destructor, which must not throw and so ends
 * the process.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "sample.h"

namespace sample {

namespace {
constexpr char kMakeDirectory[] = "make the directory";
}  // namespace

void WriteFile(const std::string& hostPath, const Bytes& bytes) {
  StreamFile f(hostPath);
  f.Put(bytes);
  f.Close();
}

WriteError::WriteError(const std::string& hostPath, int error, const char* doing)
    : std::runtime_error(std::string("cannot ") + doing + " " + hostPath + ": " + std::strerror(error)) {}

// A length byte, then the characters with no terminator, so text may be at most 255 long; at()
// throws if the field leaves the record.
void SetStr(Bytes& rec, std::size_t off, const std::string& text) {
  rec.at(off) = std::uint8_t(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) rec.at(off + 1 + i) = std::uint8_t(text[i]);
}

void SetU16(Bytes& rec, std::size_t off, std::uint16_t v) {
  rec.at(off) = std::uint8_t(v);
  rec.at(off + 1) = std::uint8_t(v >> 8);
}

// Bits from the top: 15 for the years since 1800, 4 month, 5 day, 5 hour, 6 minute, 6 second.
// December 1993 gives y = 193, so the first two bytes are 1 and 131. Indexing is unchecked: rec
// needs six bytes from off.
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
    // A leading slash leaves partial empty and is skipped; a/b makes a, then a/b.
    if ((i == hostPath.size() || hostPath[i] == '/') && !partial.empty() &&
        ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
      throw WriteError(partial, errno, kMakeDirectory);
    if (i < hostPath.size()) partial += hostPath[i];
  }
  // The last name there already may be a file, not a directory.
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) throw WriteError(hostPath, errno, kMakeDirectory);
  if (!S_ISDIR(st.st_mode)) throw WriteError(hostPath, ENOTDIR, kMakeDirectory);
}

void SetU32(Bytes& rec, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) rec.at(off + i) = std::uint8_t(v >> (8 * i));
}

StreamFile::StreamFile(const std::string& hostPath)
    : path_(hostPath), f_(std::fopen(hostPath.c_str(), "wb")) {
  if (!f_) throw WriteError(path_, errno);
  std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
}

StreamFile::~StreamFile() {
  if (!f_) return;
  // Left unclosed by a failure on its way to main, which reports it; a
  // file that ends without one is closed here and must be complete, as a
  // full disk shows at the last flush at the latest.
  const bool failing = std::uncaught_exceptions() > 0;
  const int closed = std::fclose(f_);
  if (closed != 0 && !failing) {
    std::fprintf(stderr, "wm2cv-sample: %s\n", WriteError(path_, errno).what());
    std::_Exit(1);
  }
}

void StreamFile::Put(const void* p, std::size_t n) {
  if (n && std::fwrite(p, 1, n, f_) != n) throw WriteError(path_, errno);
}

void StreamFile::Close() {
  // Cleared first, so the destructor does not close the stream again when this throws.
  std::FILE* f = f_;
  f_ = nullptr;
  if (std::fclose(f) != 0) throw WriteError(path_, errno);
}

}  // namespace sample
