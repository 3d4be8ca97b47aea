// The files this run has opened for reading, by device and inode: a create
// that truncates one of them rewrites a source in place, which the operator
// is told of (one data directory for both installations).
#pragma once

#include <string>
#include <sys/stat.h>

namespace wm::dos {
struct Resolved;
}

namespace wm::fs {

void NoteRead(const struct stat& st);
// Whether the host file is one of them (`st` filled in when it is there).
bool WasRead(const std::string& host, struct stat* st);
// The run has removed, or replaced, the name `st` was taken from. When it
// was the file's last name the system may give its number to a file made
// later, which must not be taken for the one read; a file with another
// name stays, and stays read.
void NoteNameGone(const struct stat& st);
void ForgetFilesRead();

// Whether a create of `r` truncates a file the run has read that holds
// anything: said (RaiseRewritten) once the create has worked, for the
// summary and the rehearsal, asked before, while the file still holds its
// bytes.
bool TruncatesRead(const dos::Resolved& r);
void RaiseRewritten(const dos::Resolved& r, const std::string& dos);

}  // namespace wm::fs
