// The door over whichever file system a run chooses: a file system of the
// test's own, in memory, takes every open, create and byte, and one set to
// stand over the chosen one sees each of them first.
#include "platform/files/file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/buffered_file.h"
#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/real_file_system.h"
#include "platform/outcome/failure.h"
#include "support/fixture.h"

namespace {

using wm::fs::File;
using wm::fs::OpenFile;
using wmtest::Bytes;

using Store = std::map<std::string, std::shared_ptr<Bytes>>;

class MemoryFile : public wm::fs::BufferedFile {
 public:
  MemoryFile(const std::string& dos, std::size_t rec, std::shared_ptr<Bytes> bytes)
      : BufferedFile(dos, "/", rec, std::int64_t(bytes->size())), bytes_(std::move(bytes)) {}
  void Release() override {}
  std::unique_ptr<OpenFile> Twin() const override {
    return std::make_unique<MemoryFile>(DosPath(), RecordSize(), bytes_);
  }

 protected:
  std::size_t ReadAt(std::uint8_t* p, std::size_t n, std::int64_t at) override {
    const std::size_t from = std::min(bytes_->size(), std::size_t(at));
    const std::size_t take = std::min(n, bytes_->size() - from);
    std::copy(bytes_->begin() + std::ptrdiff_t(from), bytes_->begin() + std::ptrdiff_t(from + take), p);
    return take;
  }
  void WriteAt(const std::uint8_t* p, std::size_t n, std::int64_t at) override {
    if (bytes_->size() < std::size_t(at) + n) bytes_->resize(std::size_t(at) + n);
    std::copy(p, p + n, bytes_->begin() + at);
    NoteWritten(at, std::int64_t(n));
  }
  void Truncate(std::int64_t bytes) override { bytes_->resize(std::size_t(bytes)); }

 private:
  std::shared_ptr<Bytes> bytes_;
};

// Files by their DOS path in upper case; it says when it is chosen and left.
class MemoryFileSystem : public wm::fs::FileSystem {
 public:
  void Enter() override { told.push_back("enter"); }
  void Leave() override { told.push_back("leave"); }
  bool Rehearses() const override { return true; }
  std::unique_ptr<OpenFile> TryOpen(const std::string& dos, std::size_t rec, File::OpenFailure* why) override {
    auto it = files.find(wm::dos::UpperAscii(dos));
    if (it == files.end()) {
      *why = File::OpenFailure{wm::rte::kFileNotFound, ENOENT};
      return nullptr;
    }
    return std::make_unique<MemoryFile>(dos, rec, it->second);
  }
  std::unique_ptr<OpenFile> Open(const std::string& dos, std::size_t rec) override {
    File::OpenFailure why;
    std::unique_ptr<OpenFile> f = TryOpen(dos, rec, &why);
    if (!f) wm::fs::Fail(wm::fs::Op::kOpen, dos, why.sysError, "/");
    return f;
  }
  std::unique_ptr<OpenFile> Create(const std::string& dos, std::size_t rec) override {
    auto& bytes = files[wm::dos::UpperAscii(dos)];
    bytes = std::make_shared<Bytes>();
    return std::make_unique<MemoryFile>(dos, rec, bytes);
  }
  std::unique_ptr<wm::fs::Replacing> Replace(const std::string&, std::size_t) override { return nullptr; }
  void UndoCreate(const File::Created&) override {}
  std::optional<wm::fs::FileId> WrittenIdentity(const wm::dos::Resolved&, bool) override { return std::nullopt; }
  void SyncWritten() override {}
  int WriteOut(const std::string&, int*) override { return 0; }
  int Rename(const std::string&, const std::string&) override { return 0; }

  Store files;
  std::vector<std::string> told;
};

// Stands over the chosen one and counts the creates that pass.
class CountingCreates : public wm::fs::Wrapper {
 public:
  void Wrap(FileSystem& inner) override { inner_ = &inner; }
  bool Rehearses() const override { return inner_->Rehearses(); }
  std::unique_ptr<OpenFile> TryOpen(const std::string& d, std::size_t r, File::OpenFailure* w) override {
    return inner_->TryOpen(d, r, w);
  }
  std::unique_ptr<OpenFile> Open(const std::string& d, std::size_t r) override { return inner_->Open(d, r); }
  std::unique_ptr<OpenFile> Create(const std::string& d, std::size_t r) override {
    ++creates;
    return inner_->Create(d, r);
  }
  std::unique_ptr<wm::fs::Replacing> Replace(const std::string& d, std::size_t r) override {
    return inner_->Replace(d, r);
  }
  void UndoCreate(const File::Created& c) override { inner_->UndoCreate(c); }
  std::optional<wm::fs::FileId> WrittenIdentity(const wm::dos::Resolved& r, bool l) override {
    return inner_->WrittenIdentity(r, l);
  }
  void SyncWritten() override { inner_->SyncWritten(); }
  int WriteOut(const std::string& h, int* fd) override { return inner_->WriteOut(h, fd); }
  int Rename(const std::string& a, const std::string& b) override { return inner_->Rename(a, b); }

  FileSystem* inner_ = nullptr;
  int creates = 0;
};

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm::dos::ClearDriveMap();
    wm::dos::ForgetCache();
    wm::dos::SetCurrentDirectory(dir.path());
    wm::fs::SetWrapper(nullptr);
  }
  void TearDown() override {
    wm::fs::SetWrapper(nullptr);
    wm::fs::Use(wm::fs::RealFiles());
    wm::dos::SetCurrentDirectory("");
  }
  wmtest::TempDir dir;
  MemoryFileSystem memory;  // outlives the run that chose it
};

// Records written through the door across its buffers, read back whole by
// another open, a twin and a cut: every byte goes to the file system in
// use, none to the disk, and the host is the door's again once the run
// chooses the real one.
TEST_F(FileSystemTest, TheDoorGoesToTheFileSystemInUse) {
  wm::fs::Use(memory);
  EXPECT_EQ(memory.told, (std::vector<std::string>{"enter"}));
  EXPECT_TRUE(wm::fs::Rehearsing());

  constexpr std::size_t kRecords = 5000;  // 50 000 bytes: past one buffer of reads
  Bytes record(10);
  File out = File::Create("c:areas.dat", record.size());
  for (std::size_t i = 0; i < kRecords; ++i) {
    for (std::size_t b = 0; b < record.size(); ++b) record[b] = std::uint8_t(i * 7 + b);
    out.WriteRecord(record.data());
  }
  out.Close();
  ASSERT_EQ(memory.files.count("C:AREAS.DAT"), 1u);
  EXPECT_EQ(memory.files["C:AREAS.DAT"]->size(), kRecords * record.size());
  EXPECT_TRUE(wmtest::ListDir(dir.path()).empty()) << "the door wrote to the disk";

  std::optional<File> in = File::TryOpen("C:Areas.Dat", record.size());
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->SizeRecords(), std::int64_t(kRecords));
  in->SeekRecord(kRecords - 1);
  in->ReadRecord(record.data());
  EXPECT_EQ(record[3], std::uint8_t((kRecords - 1) * 7 + 3));
  File twin = in->Twin();
  twin.SeekRecord(2);
  twin.ReadRecord(record.data());
  EXPECT_EQ(record[0], std::uint8_t(14));
  twin.CutTo(30);
  EXPECT_EQ(memory.files["C:AREAS.DAT"]->size(), 30u);
  twin.Close();
  in->Close();

  wm::fs::Use(wm::fs::RealFiles());
  EXPECT_EQ(memory.told, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_FALSE(wm::fs::Rehearsing());
  EXPECT_FALSE(File::TryOpen("c:areas.dat").has_value()) << "the host had the file system's file";
}

// A wrapper stands over whichever file system is chosen, before and after
// it is set, until it is taken away.
TEST_F(FileSystemTest, AWrapperStandsOverWhicheverIsChosen) {
  CountingCreates counting;
  wm::fs::SetWrapper(&counting);
  EXPECT_EQ(&wm::fs::InUse(), &counting);
  File::Create("ON.DSK").Close();
  EXPECT_TRUE(wmtest::Exists(dir / "ON.DSK"));

  wm::fs::Use(memory);
  EXPECT_EQ(counting.inner_, &memory);
  EXPECT_TRUE(wm::fs::Rehearsing());
  File::Create("IN.MEM").Close();
  EXPECT_EQ(memory.files.count("IN.MEM"), 1u);
  EXPECT_FALSE(wmtest::Exists(dir / "IN.MEM"));
  EXPECT_EQ(counting.creates, 2);

  wm::fs::SetWrapper(nullptr);
  EXPECT_EQ(&wm::fs::InUse(), &memory);
  File::Create("TOO.MEM").Close();
  EXPECT_EQ(counting.creates, 2);
  EXPECT_EQ(memory.files.count("TOO.MEM"), 1u);
}

}  // namespace
