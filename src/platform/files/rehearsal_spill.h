// Where the rehearsal store keeps the bytes its memory has no room for: one
// unlinked temporary file in the system's temporary directory ($TMPDIR,
// else /tmp), outside both installations, made when the first piece needs
// it. Nothing names it, so it goes when it is closed or the process ends,
// however it ends. The store calls it under its lock; a ScratchFile
// (file.h) has one of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wm::fs::rehearsal {

class SpillFile {
 public:
  explicit SpillFile(std::size_t piece) : piece_(piece) {}
  ~SpillFile() { Close(); }
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // A place for one piece, or -1 with `*err` set when the file cannot be
  // made. `*fresh`: never written, it reads as zeros.
  std::int64_t Take(bool* fresh, int* err);
  void Give(std::int64_t slot);
  // Bytes [from, from + n) of a slot's piece; false with `*err` on failure.
  // A part of a fresh slot never written reads as zeros.
  bool Write(std::int64_t slot, std::size_t from, const std::uint8_t* p, std::size_t n, int* err);
  bool Read(std::int64_t slot, std::size_t from, std::uint8_t* p, std::size_t n, int* err) const;
  // Closes the file (its bytes go with it) and forgets every slot.
  void Close();

  // The directory the file is made in.
  static std::string Directory();

 private:
  std::size_t piece_;
  int fd_ = -1;
  std::int64_t made_ = 0;  // slots handed out so far, given back or not
  std::vector<std::int64_t> free_;
};

}  // namespace wm::fs::rehearsal
