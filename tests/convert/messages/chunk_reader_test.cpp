// The .BRD in chunks read ahead: the bytes the file holds, wherever the
// walk moves, with helpers or without; a read that fails where the walk
// goes is its failure, one of a chunk the walk moves past is not.
#include "convert/messages/chunk_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/workers.h"
#include "support/file_systems.h"
#include "support/fixture.h"

namespace {

using wm::ChunkReader;
using wm::fs::FaultKind;
using wm::fs::File;
using wmtest::Bytes;

constexpr std::size_t kChunk = std::size_t(1) << 18;

class ChunkReaderTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    wmtest::FreshDoorIn(dir.path());
    // Each byte tells its position, the chunk's number in the high bits.
    bytes.resize(5 * kChunk + 1234);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = std::uint8_t((k * 7 + k / kChunk) & 0xFF);
    wmtest::WriteFile(dir / "AREA.BRD", bytes);
    if (GetParam() > 1) pool = std::make_unique<wm::WorkerPool>(GetParam());
    if (pool) pool->Start();
  }
  void TearDown() override {
    wm::fs::InjectFileFault("", FaultKind::ShortRead);
    pool.reset();
    wm::dos::SetCurrentDirectory("");
  }
  Bytes Expect(std::size_t at, std::size_t n) const {
    return Bytes(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(std::min(at + n, bytes.size())));
  }

  wmtest::TempDir dir;
  Bytes bytes;
  std::unique_ptr<wm::WorkerPool> pool;
};

// The walk's moves: reads across a chunk's end, a move within the chunk, a
// move past the chunk read ahead, one back into a chunk read before, and a
// read at the end of the file.
TEST_P(ChunkReaderTest, GivesTheFilesBytesWhereverTheWalkMoves) {
  File brd = File::Open("AREA.BRD", 344);
  ChunkReader reader(brd, pool.get(), kChunk);
  struct Move {
    std::int64_t seek;  // -1: no move
    std::size_t n;
  };
  const Move moves[] = {
      {-1, 344},       {-1, 1000},         {std::int64_t(kChunk) - 100, 344}, {-1, 65535},
      {std::int64_t(kChunk) + 70000, 10}, {std::int64_t(3 * kChunk) + 5, 344},
      {std::int64_t(kChunk) + 3, 40},      {std::int64_t(5 * kChunk) + 1000, 344},
  };
  std::size_t pos = 0;
  for (const Move& m : moves) {
    if (m.seek >= 0) {
      reader.SeekByte(m.seek);
      pos = std::size_t(m.seek);
    }
    SCOPED_TRACE("at " + std::to_string(pos) + ", " + std::to_string(m.n) + " bytes");
    Bytes got(m.n);
    const std::size_t n = reader.ReadSome(got.data(), m.n);
    got.resize(n);
    EXPECT_TRUE(got == Expect(pos, m.n));
    pos += n;
  }
  EXPECT_EQ(pos, bytes.size());
  Bytes record(344);
  EXPECT_ANY_THROW(reader.ReadRecord(record.data(), record.size()));
}

// A read that fails in the chunk the walk needs ends it there; one of the
// chunk read ahead that the walk then moves past is nothing.
TEST_P(ChunkReaderTest, OnlyAFailedReadWhereTheWalkGoesIsItsFailure) {
  {
    SCOPED_TRACE("in the chunk the walk reads");
    wm::fs::InjectFileFault("AREA.BRD", FaultKind::ShortRead, std::int64_t(2 * kChunk) + 10);
    File brd = File::Open("AREA.BRD", 344);
    ChunkReader reader(brd, pool.get(), kChunk);
    Bytes got(kChunk);
    EXPECT_EQ(reader.ReadSome(got.data(), kChunk), kChunk);
    EXPECT_EQ(reader.ReadSome(got.data(), kChunk), kChunk);
    // The read gives less, and what it did not give is never read again.
    EXPECT_LT(reader.ReadSome(got.data(), kChunk), kChunk);
    EXPECT_EQ(reader.ReadSome(got.data(), kChunk), 0u);
    Bytes record(344);
    EXPECT_ANY_THROW(reader.ReadRecord(record.data(), record.size()));
  }
  {
    SCOPED_TRACE("in a chunk the walk moves past");
    wm::fs::InjectFileFault("AREA.BRD", FaultKind::ShortRead, std::int64_t(kChunk) + 10);
    File brd = File::Open("AREA.BRD", 344);
    ChunkReader reader(brd, pool.get(), kChunk);
    Bytes got(100);
    EXPECT_EQ(reader.ReadSome(got.data(), 100), 100u);
    reader.SeekByte(std::int64_t(2 * kChunk) + 7);
    EXPECT_EQ(reader.ReadSome(got.data(), 100), 100u);
    EXPECT_TRUE(got == Expect(2 * kChunk + 7, 100));
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, ChunkReaderTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "Jobs" + std::to_string(info.param); });

}  // namespace
