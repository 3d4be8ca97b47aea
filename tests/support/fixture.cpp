/*
 * Host file helpers and byte-level record access, which the tests combine by filling a Bytes
 * buffer at given offsets and writing it out whole. Numbers are stored low byte first and strings
 * as a length byte followed by their characters. The setters never grow a record: a write past its
 * end throws out_of_range, so the buffer must have its full size first.
 */
#include "support/fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace wmtest {

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a directory is itself unlinked and the directory it
  // points to stays untouched.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") RemoveTree(path + "/" + n);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/wm2cv-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() { RemoveTree(path_); }

void MakeDirs(const std::string& hostPath) {
  std::string partial;
  // The loop goes one step past the end so that the last component is made too: "/a/b" makes "/a",
  // then "/a/b". Results of mkdir are ignored, which lets existing directories pass.
  for (std::size_t i = 0; i <= hostPath.size(); ++i) {
    if ((i == hostPath.size() || hostPath[i] == '/') && !partial.empty())
      mkdir(partial.c_str(), 0755);
    if (i < hostPath.size()) partial += hostPath[i];
  }
}

void WriteFile(const std::string& hostPath, const Bytes& bytes) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + hostPath);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::string& hostPath) {
  std::ifstream f(hostPath, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + hostPath);
  // Reads to the end of the stream without asking for a size first, so it also works for /proc
  // files, which report a size of 0.
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  // A link counts as existing even when its target is gone.
  return lstat(hostPath.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& hostPath) {
  std::vector<std::string> names;
  if (DIR* d = opendir(hostPath.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no particular order. A directory that cannot be opened yields an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

void SetStr(Bytes& rec, std::size_t off, const std::string& text) {
  // The length has to fit one byte, so text may hold at most 255 characters. Bytes after the text
  // keep what they held.
  rec.at(off) = std::uint8_t(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) rec.at(off + 1 + i) = std::uint8_t(text[i]);
}

void SetU16(Bytes& rec, std::size_t off, std::uint16_t v) {
  rec.at(off) = std::uint8_t(v);
  rec.at(off + 1) = std::uint8_t(v >> 8);
}

void SetU32(Bytes& rec, std::size_t off, std::uint32_t v) {
  // 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) rec.at(off + i) = std::uint8_t(v >> (8 * i));
}

std::string GetStr(const Bytes& rec, std::size_t off) {
  std::size_t n = rec.at(off);
  // The record must hold all n characters after the length byte.
  return std::string(rec.begin() + long(off) + 1, rec.begin() + long(off) + 1 + long(n));
}

std::uint16_t U16(const Bytes& rec, std::size_t off) {
  return std::uint16_t(rec.at(off) | (rec.at(off + 1) << 8));
}

std::uint32_t U32(const Bytes& rec, std::size_t off) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | rec.at(off + std::size_t(i));
  return v;
}

Bytes Slice(const Bytes& b, std::size_t off, std::size_t n) {
  return Bytes(b.begin() + long(off), b.begin() + long(off + n));
}

std::string Text(std::size_t n, char first) {
  std::string s;
  // Starts over after 26 characters: Text(28, 'a') ends in "zab".
  for (std::size_t i = 0; i < n; ++i) s += char(first + i % 26);
  return s;
}

std::string ReadText(const std::string& hostPath) {
  if (!Exists(hostPath)) return {};
  Bytes b = ReadFile(hostPath);
  return std::string(b.begin(), b.end());
}

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

std::string MakeInstallations(const std::string& root) {
  MakeDirs(root + "/corvanta/data");
  MakeDirs(root + "/corvanta/msgs");
  MakeDirs(root + "/wendmoor/data");
  MakeDirs(root + "/wendmoor/msgs");
  Bytes tgt(6387, 0);
  SetStr(tgt, 0, "corvanta\\data\\");
  SetStr(tgt, 164, "corvanta\\msgs\\");
  WriteFile(root + "/corvanta/CORVANTA.DAT", tgt);
  Bytes src(5666, 0);
  SetStr(src, 0, "wendmoor\\data\\");
  SetStr(src, 320, "wendmoor\\msgs\\");
  WriteFile(root + "/wendmoor/STATUS.DAT", src);
  // The Y is a single key without a line end, while each directory name is finished by one.
  return "Ycorvanta\nwendmoor\n";
}

std::string AnswerAll(bool convertMessages) {
  return std::string("Ycorvanta\nwendmoor\n") + (convertMessages ? "Y" : "N");
}

}  // namespace wmtest
