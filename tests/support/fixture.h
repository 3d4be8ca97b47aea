// Temporary directory trees and raw file bytes for the tests. Records are
// built byte by byte at their layout's offsets, never through the program's
// own record code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wmtest {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + rel
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void MakeDirs(const std::string& hostPath);
// Removes a tree, opening up directories whose modes would keep it in place.
void RemoveTree(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const Bytes& bytes);
Bytes ReadFile(const std::string& hostPath);
bool Exists(const std::string& hostPath);
// A file's bytes as text; empty when there is no such file.
std::string ReadText(const std::string& hostPath);
// How many times `what` occurs in `text`.
std::size_t CountOf(const std::string& text, const std::string& what);
std::vector<std::string> ListDir(const std::string& hostPath);  // sorted names

// Record building at explicit offsets.
void SetStr(Bytes& rec, std::size_t off, const std::string& text);  // length byte + chars
void SetU16(Bytes& rec, std::size_t off, std::uint16_t v);
void SetU32(Bytes& rec, std::size_t off, std::uint32_t v);
std::string GetStr(const Bytes& rec, std::size_t off);  // length byte + chars, as stored
std::uint16_t U16(const Bytes& rec, std::size_t off);
std::uint32_t U32(const Bytes& rec, std::size_t off);
Bytes Slice(const Bytes& b, std::size_t off, std::size_t n);
// n characters running through the alphabet from `first`, for string fields.
std::string Text(std::size_t n, char first);

// A minimal pair of installations under `root`:
//   root/corvanta/CORVANTA.DAT  (data dir "corvanta\data\", msg dir "corvanta\msgs\")
//   root/wendmoor/STATUS.DAT    (data dir "wendmoor\data\", msg dir "wendmoor\msgs\")
// with the four directories made. Paths inside are relative, so the run
// must start in `root`. Returns the keys that answer the first three
// questions: "Y", "corvanta", "wendmoor".
std::string MakeInstallations(const std::string& root);
// The answers for the whole dialogue: the three above, then the
// message-base question.
std::string AnswerAll(bool convertMessages);

}  // namespace wmtest
