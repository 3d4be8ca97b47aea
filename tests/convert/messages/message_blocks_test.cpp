// A large area's messages written in blocks while the next is filled: the
// files, counts and notices of every number of workers are those of one,
// a clean run's bytes as the layouts give them, and a failure part way
// leaves the same files at every number of workers.
#include "convert/messages/message_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/messages/message_base_pass.h"
#include "convert/tallies.h"
#include "message_files.h"
#include "platform/files/file.h"
#include "platform/files/testing/faulty_file_system.h"
#include "platform/run/notices.h"
#include "platform/console/console.h"
#include "support/fixture.h"
#include "support/fresh_notices.h"
#include "support/step_env.h"

namespace {

using msgfix::AreaRec;
using msgfix::Brd;
using msgfix::IndexRec;
using msgfix::Join;
using msgfix::kHeaderSize;
using msgfix::kTargetSize;
using wm::fs::FaultKind;
using wmtest::Bytes;
using wmtest::StepEnv;
namespace tally = wm::tally;

// Messages enough for several blocks of headers, in a .BRD large enough
// (over 8 MiB) to be shared with helpers; every 50th text is long enough
// that a few of them fill a block's text room first.
constexpr int kMessages = 8000;
constexpr int kLongEvery = 50;
constexpr int kCutEvery = 7;

std::string TextOf(int k) {
  if (k % kLongEvery == 0) {
    std::string t;
    for (int line = 0; line < 298; ++line) t += std::string(200, char('a' + line % 26)) + "\r";
    return t;
  }
  return "Message " + std::to_string(k) + "\r";
}

// The board: BIG, then a small area after it. Every 7th subject is longer
// than the target's field and is cut.
struct Board {
  Bytes brd, mix;
  std::vector<std::size_t> headerAt;  // each message's header in the .BRD
  Bytes dat;                          // the .DAT a clean run writes
  std::vector<std::uint32_t> textPos, textSize;

  Board() {
    Brd b;
    std::vector<Bytes> index;
    for (int k = 1; k <= kMessages; ++k) {
      const std::string text = TextOf(k);
      headerAt.push_back(b.Add(text, k % kCutEvery == 0 ? std::string(60, 's') : "Subject"));
      index.push_back(IndexRec(std::uint16_t(k)));
      // Every line of these texts is stored as it is, behind its length.
      textPos.push_back(std::uint32_t(dat.size() + 1));
      std::uint32_t size = 0;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\r', at) + 1;
        dat.push_back(std::uint8_t(end - at));
        dat.insert(dat.end(), text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end));
        size += std::uint32_t(end - at);
        at = end;
      }
      textSize.push_back(size);
    }
    brd = b.bytes;
    mix = Join(index);
  }
};

const Board& TheBoard() {
  static const Board board;
  return board;
}

struct Outcome {
  int exit = 0;
  Bytes hdr, dat, nextDat;
  std::int64_t messages = 0, datBytes = 0, cuts = 0;
  std::vector<std::string> notices;
};

// One run of the message pass over the board with `workers`, the fault
// armed (when `file` is given) for its whole run.
Outcome RunPass(int workers, const std::string& file = "", FaultKind kind = FaultKind::ShortRead,
                std::int64_t at = -1) {
  wm::ResetConsole();
  const wmtest::FreshNotices fresh;
  wm::fs::ForgetReads();
  StepEnv env;
  env.UseWorkers(workers);
  const Board& b = TheBoard();
  env.Put("src/msgs/BIG.BRD", b.brd);
  env.Put("src/msgs/BIG.MIX", b.mix);
  Brd next;
  next.Add("Hi\r");
  env.Put("src/msgs/NEXT.BRD", next.bytes);
  env.Put("src/msgs/NEXT.MIX", IndexRec(1));
  env.Put("tgt/data/MBASES.DAT", Join({AreaRec("Big", "BIG"), AreaRec("Next", "NEXT")}));
  if (!file.empty()) wm::fs::InjectFileFault(file, kind, at);
  Outcome o;
  o.exit = wmtest::RunStep(wm::ConvertMessageBases);
  wm::fs::InjectFileFault("", kind);
  o.hdr = env.Get("tgt/msgs/BIG.HDR");
  o.dat = env.Get("tgt/msgs/BIG.DAT");
  if (env.Has("tgt/msgs/NEXT.DAT")) o.nextDat = env.Get("tgt/msgs/NEXT.DAT");
  const wm::note::Step& s = wm::note::Steps().back();
  o.messages = s.tallies[tally::kMessages];
  o.datBytes = s.tallies[tally::kDatBytes];
  o.cuts = s.cuts;
  for (const wm::note::Notice& n : wm::note::All()) o.notices.push_back(n.text);
  return o;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(MessageBlocks, EveryNumberOfWorkersWritesTheMessagesAsTheLayoutsSay) {
  const Board& b = TheBoard();
  ASSERT_GT(b.brd.size(), std::size_t(8) << 20);
  for (int workers : {1, 2, 4, 8}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    const Outcome o = RunPass(workers);
    EXPECT_EQ(o.exit, -1);
    ASSERT_EQ(o.hdr.size(), std::size_t(kMessages) * kTargetSize);
    EXPECT_TRUE(o.dat == b.dat) << "the .DAT differs from the texts' counted lines";
    int wrong = 0;
    for (int k = 0; k < kMessages && wrong < 5; ++k) {
      const Bytes rec = wmtest::Slice(o.hdr, std::size_t(k) * kTargetSize, kTargetSize);
      if (wmtest::U32(rec, 244) != b.textPos[std::size_t(k)] ||
          wmtest::U16(rec, 248) != b.textSize[std::size_t(k)] ||
          wmtest::GetStr(rec, 260) != ((k + 1) % kCutEvery == 0 ? std::string(40, 's') : "Subject")) {
        ADD_FAILURE() << "record " << k + 1;
        ++wrong;
      }
    }
    EXPECT_EQ(o.messages, kMessages + 1);
    EXPECT_EQ(o.datBytes, std::int64_t(b.dat.size()) + 4);
    EXPECT_EQ(o.cuts, kMessages / kCutEvery);
    // The first cuts are told of in the order of the messages.
    ASSERT_GE(o.notices.size(), 3u);
    EXPECT_EQ(o.notices[0], "BIG.BRD message 7: 1 text cut to fit the target's fields.");
    EXPECT_EQ(o.notices[1], "BIG.BRD message 14: 1 text cut to fit the target's fields.");
    EXPECT_EQ(o.notices[2], "BIG.BRD message 21: 1 text cut to fit the target's fields.");
    EXPECT_EQ(o.nextDat, (Bytes{3, 'H', 'i', 13}));
  }
}

// A read of the .BRD or the .MIX that fails (the one that covers a byte of
// a message's header or index record): the files hold whole messages,
// those before the one whose read failed, as a clean run wrote them, and
// the counts are theirs, at every number of workers.
TEST(MessageBlocks, AFailedReadLeavesWholeMessagesBeforeIt) {
  const Board& b = TheBoard();
  const Outcome clean = RunPass(1);
  for (const char* file : {"BIG.BRD", "BIG.MIX"}) {
    for (int failing : {1, 900, 4500, kMessages}) {
      std::size_t kept = 0;
      for (int workers : {1, 4, 8}) {
        SCOPED_TRACE(std::string(file) + ", message " + std::to_string(failing) + ", workers " +
                     std::to_string(workers));
        const bool brd = std::string(file) == "BIG.BRD";
        const std::size_t at = brd ? b.headerAt[std::size_t(failing - 1)] + 100
                                   : std::size_t(failing - 1) * msgfix::kIndexSize + 20;
        const Outcome o = RunPass(workers, file, FaultKind::ShortRead, std::int64_t(at));
        EXPECT_EQ(o.exit, 100);
        ASSERT_EQ(o.hdr.size() % kTargetSize, 0u) << "a record cut short";
        const std::size_t n = o.hdr.size() / kTargetSize;
        if (workers == 1) kept = n;
        EXPECT_EQ(n, kept);
        EXPECT_LT(n, std::size_t(failing));
        EXPECT_TRUE(std::equal(o.hdr.begin(), o.hdr.end(), clean.hdr.begin()));
        const std::size_t datEnd = b.textPos[n] - 1;
        EXPECT_TRUE(o.dat == Bytes(b.dat.begin(), b.dat.begin() + std::ptrdiff_t(datEnd)));
        EXPECT_EQ(o.messages, std::int64_t(n));
        EXPECT_EQ(o.datBytes, std::int64_t(datEnd));
        EXPECT_TRUE(o.nextDat.empty());
      }
    }
  }
}

// The disk filling inside the .HDR or the .DAT: the run stops there with the
// same files, counts and notices at every number of workers, each file the
// beginning of a clean run's.
TEST(MessageBlocks, ADiskFullLeavesTheSameFilesAtEveryNumberOfWorkers) {
  const Board& b = TheBoard();
  const struct {
    const char* file;
    std::int64_t at;
  } cases[] = {
      {"BIG.HDR", 100},
      {"BIG.HDR", std::int64_t(2000) * kTargetSize + 7},
      {"BIG.HDR", std::int64_t(kMessages) * kTargetSize - 1},
      {"BIG.DAT", std::int64_t(b.dat.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
    const Outcome one = RunPass(1, c.file, FaultKind::DiskFull, c.at);
    EXPECT_EQ(one.exit, 101);
    const bool inHdr = std::string(c.file) == "BIG.HDR";
    EXPECT_EQ((inHdr ? one.hdr : one.dat).size(), std::size_t(c.at));
    EXPECT_TRUE(std::equal(one.dat.begin(), one.dat.end(), b.dat.begin()));
    EXPECT_LE(one.messages, std::int64_t(one.hdr.size() / kTargetSize));
    for (int workers : {2, 4, 8}) {
      SCOPED_TRACE("workers " + std::to_string(workers));
      const Outcome many = RunPass(workers, c.file, FaultKind::DiskFull, c.at);
      EXPECT_EQ(many.exit, one.exit);
      EXPECT_TRUE(many.hdr == one.hdr);
      EXPECT_TRUE(many.dat == one.dat);
      EXPECT_EQ(many.messages, one.messages);
      EXPECT_EQ(many.datBytes, one.datBytes);
      EXPECT_EQ(many.cuts, one.cuts);
      EXPECT_EQ(Joined(many.notices), Joined(one.notices));
    }
  }
}

}  // namespace
