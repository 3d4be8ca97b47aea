// The stream of notices: in each step the first notices of each kind are
// kept, every one is counted and handed to the listeners in the order
// raised, whether raised at once or held for a unit and released later.
#include "platform/run/notices.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using wm::note::Kind;

struct Heard : wm::note::Listener {
  Heard() { wm::note::Listen(this); }
  ~Heard() override { wm::note::Unlisten(this); }
  void OnNotice(const wm::note::Notice& n) override { texts.push_back(n.text); }
  std::vector<std::string> texts;
};

// A notice's text: a letter and a number.
std::string Text(char letter, int k) {
  std::string t(1, letter);
  t += std::to_string(k);
  return t;
}

// Step "Many": 130 warnings and 120 skips, one of each in turn while both
// last; step "Few": 3 warnings. `held`: the notices of "Many" are raised
// while held, as a worker's are, and released into the stream afterwards.
void RaiseMany(bool held) {
  wm::note::BeginStep("Many");
  wm::note::Held h;
  {
    std::optional<wm::note::HoldNotices> hold;
    if (held) hold.emplace(&h);
    for (int k = 1; k <= 130; ++k) {
      wm::note::Raise(Kind::kWarning, Text('w', k));
      if (k <= 120) wm::note::Raise(Kind::kSkipped, Text('s', k));
    }
  }
  if (held) wm::note::Release(h);
  wm::note::BeginStep("Few");
  for (int k = 1; k <= 3; ++k) wm::note::Raise(Kind::kWarning, Text('f', k));
}

// In the order RaiseMany raises them: the first `warnings` warnings and
// `skips` skips of "Many", then those of "Few".
std::vector<std::string> InOrder(int warnings, int skips) {
  std::vector<std::string> out;
  for (int k = 1; k <= 130; ++k) {
    if (k <= warnings) out.push_back(Text('w', k));
    if (k <= 120 && k <= skips) out.push_back(Text('s', k));
  }
  for (int k = 1; k <= 3; ++k) out.push_back(Text('f', k));
  return out;
}

class NoticesPastTheKept : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { wm::note::Reset(); }
  void TearDown() override { wm::note::Reset(); }
};

TEST_P(NoticesPastTheKept, TheFirstHundredOfAKindInAStepAreKeptEveryOneIsHeard) {
  Heard heard;
  RaiseMany(GetParam());
  std::vector<std::string> kept;
  for (const wm::note::Notice& n : wm::note::All()) kept.push_back(n.text);
  EXPECT_EQ(kept, InOrder(100, 100));
  EXPECT_EQ(heard.texts, InOrder(130, 120));
  EXPECT_EQ(wm::note::NoticeCount(), 253);
}

TEST_P(NoticesPastTheKept, EachStepCountsEveryKindWhole) {
  RaiseMany(GetParam());
  const std::vector<wm::note::Step>& steps = wm::note::Steps();
  ASSERT_EQ(steps.size(), 2u);
  const wm::note::Step& many = steps[0];
  EXPECT_EQ(many.raised[std::size_t(Kind::kWarning)], 130);
  EXPECT_EQ(many.raised[std::size_t(Kind::kSkipped)], 120);
  EXPECT_EQ(wm::note::RaisedIn(many), 250);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kWarning), 30);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kSkipped), 20);
  EXPECT_EQ(wm::note::NotKept(many, Kind::kStop), 0);
  EXPECT_EQ(wm::note::RaisedIn(steps[1]), 3);
  EXPECT_EQ(wm::note::NotKept(steps[1], Kind::kWarning), 0);
}

// Counts by number, which the stream does not interpret: each counter of a
// step sums what is added to it, at once or held for a unit and released,
// and no other counter and no other step takes any of it.
TEST_P(NoticesPastTheKept, EachCounterOfAStepSumsItsOwnAdds) {
  const bool held = GetParam();
  wm::note::BeginStep("First");
  wm::note::Add(0, 2);
  wm::note::BeginStep("Counted");
  wm::note::Held h;
  {
    std::optional<wm::note::HoldNotices> hold;
    if (held) hold.emplace(&h);
    for (std::size_t c = 0; c < wm::note::kCounters; ++c) {
      wm::note::Add(c, std::int64_t(10 * c));
      wm::note::Add(c);
    }
  }
  if (held) {
    // Nothing reaches the step before the unit is released.
    for (std::int64_t n : wm::note::Steps().back().tallies) EXPECT_EQ(n, 0);
    wm::note::Release(h);
  }
  wm::note::BeginStep("Last");
  const std::vector<wm::note::Step>& steps = wm::note::Steps();
  ASSERT_EQ(steps.size(), 3u);
  for (std::size_t c = 0; c < wm::note::kCounters; ++c) {
    EXPECT_EQ(steps[0].tallies[c], c == 0 ? 2 : 0) << c;
    EXPECT_EQ(steps[1].tallies[c], std::int64_t(10 * c + 1)) << c;
    EXPECT_EQ(steps[2].tallies[c], 0) << c;
  }
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndHeld, NoticesPastTheKept, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("Held") : std::string("AtOnce");
                         });

// Strings cut still count once per step in the last line, however many.
TEST(Notices, CutStringsCountOncePerStepAmongTheOthers) {
  wm::note::Reset();
  wm::note::BeginStep("Cuts");
  for (int k = 0; k < 250; ++k) wm::note::Cut("cut", "");
  for (int k = 0; k < 150; ++k) wm::note::Raise(Kind::kInPlace, "in place");
  EXPECT_EQ(wm::note::Steps().back().cuts, 250);
  EXPECT_EQ(wm::note::All().size(), std::size_t(wm::note::kCutsShown) + 100u);
  EXPECT_EQ(wm::note::NoticeCount(), 151);
  wm::note::Reset();
}

}  // namespace
