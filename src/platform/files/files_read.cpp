/*
 * Keeps one process-wide set of the identities of files read, guarded by a mutex. NoteRead adds to
 * it and NoteNameGone drops entries, while TruncatesRead consults it before a create and
 * RaiseRewritten builds the notice afterwards.
 */
#include "platform/files/files_read.h"

#include <cstdint>
#include <mutex>

#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/file_key_set.h"
#include "platform/files/file_notices.h"

namespace wm::fs {

namespace {

FileKeySet g_read;
// Opens and creates may be made off the conductor (a line's opener).
std::mutex g_readMutex;

}  // namespace

void NoteRead(const struct stat& st) {
  std::lock_guard<std::mutex> lock(g_readMutex);
  g_read.Add(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

// Since stat follows links, a file read under one name is recognized through a symbolic or second
// hard link.
bool WasRead(const std::string& host, struct stat* st) {
  if (::stat(host.c_str(), st) != 0) return false;
  std::lock_guard<std::mutex> lock(g_readMutex);
  return g_read.Holds(std::uint64_t(st->st_dev), std::uint64_t(st->st_ino));
}

// `st` must date from before the name went: a link count of 1 then means none is left, while 2
// keeps the entry.
void NoteNameGone(const struct stat& st) {
  std::lock_guard<std::mutex> lock(g_readMutex);
  if (S_ISREG(st.st_mode) && st.st_nlink <= 1)
    g_read.Remove(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino));
}

void ForgetFilesRead() {
  std::lock_guard<std::mutex> lock(g_readMutex);
  g_read.Clear();
}

bool ReadThisRun(const FileId& id) {
  std::lock_guard<std::mutex> lock(g_readMutex);
  return g_read.Holds(id.device, id.inode);
}

bool TruncatesRead(const dos::Resolved& r) {
  struct stat st;
  // The order matters: `st` is filled in by WasRead, so its size may be looked at only after that
  // returns true.
  return r.exists && WasRead(r.host, &st) && st.st_size != 0;
}

void RaiseRewritten(const dos::Resolved& r, const std::string& dos) {
  note::Notice n;
  n.kind = note::Kind::kInPlace;
  n.text = dos + " is read from the old installation and then written with its converted form.";
  n.dosPath = dos;
  n.hostPath = r.host;
  Raise(std::move(n));
}

}  // namespace wm::fs
