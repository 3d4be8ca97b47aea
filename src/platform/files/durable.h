// The durable end of a conversion: the file systems this run created files
// on are written out to disk once, before the run says everything is in
// place. A file replaced through Replacement is on disk already when its
// Commit() returns (its own fsync and rename), so only File::Create records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wm::fs {

// Called by the file door for each file it has created for writing (never
// in a rehearsal): the first file on each file system (by device) has its
// directory kept, opened at once so that the sync also sees a write-back
// failure from earlier in the run. Safe to call from any thread.
void NoteWrittenFileSystem(std::uint64_t device, const std::string& hostDir,
                           std::string_view dosPath);

// True once the run has created a file for writing (never in a rehearsal);
// ForgetFilesCreated begins the count anew, for a new run.
bool AnyFileCreated();
void ForgetFilesCreated();

// Writes each recorded file system out to disk (syncfs on Linux, else an
// fsync of the directory and sync()), one file operation each, and forgets
// them. A failure ends the run with the runtime error of a failed write,
// 101, "at sync" the directory as the program named it. Nothing happens in
// a rehearsal. The main thread calls it once, after the last step.
void SyncWrittenFileSystems();

// The real file system's part of it: each recorded file system written out
// through the file system in use (its WriteOut), and what a WriteOut does
// there.
void WriteOutRecorded();
int WriteOutFileSystem(const std::string& hostDir, int* dirFd);

// With the durable end to come, each file the run created starts going to
// disk as it is closed (its write-back begun, not waited for), so the
// final sync overlaps the conversion instead of following it.
void SetEarlyWriteback(bool on);
bool EarlyWriteback();

// Forgets (and closes) what was recorded, for a new run in the same process.
void ForgetWrittenFileSystems();

// For tests: called with each file system's device and directory as it is
// synced, and what takes the place of syncfs (nullptr: syncfs again).
void SetSyncObserver(std::function<void(std::uint64_t device, const std::string& hostDir)> observer);
void SetSyncCall(int (*call)(int dirFd));

}  // namespace wm::fs
