// Damaged installations by the hundred, each drawn from its seed, with the
// rehearsal and the workers held to the sequential conversion on every one
// (see held_to_sequential.h for the promises checked). The seeds are shared
// out among shards, each a test of its own, so that ctest runs them side
// by side.
//
//   WM2CV_DAMAGED_COUNT=N  seeds 0 to N - 1 (default kInTheSuite)
//   WM2CV_DAMAGED_SEED=N   that seed alone (in the first shard)
//   WM2CV_DAMAGED_KEEP=DIR leaves each failing installation (or the one seed
//                          asked for) in DIR/seed-N
//   WM2CV_DAMAGED_VERBOSE=1 tells every seed's damages and outcome
//   WM2CV_DAMAGED_HUGE=0   leaves out the few seeds with over 15 000 message
//                          areas (for the sanitizer builds, where they are slow)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/damaged/damaged_installation.h"
#include "e2e/damaged/held_to_sequential.h"
#include "support/fixture.h"

namespace {

using wmtest::damaged::Mismatch;

constexpr int kShards = 15;
constexpr long kInTheSuite = 300;

long FromEnvironment(const char* name, long otherwise) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return otherwise;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == '\0' && n >= 0 ? n : otherwise;
}

std::string ThisProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string("wm2cv_damaged_tests");
}

// The failure message: the seed, the damages, what disagrees, and how to
// see it again.
std::string Account(const wmtest::damaged::Installation& inst, const wmtest::damaged::Held& held) {
  const std::vector<Mismatch>& found = held.mismatches;
  std::string s = "seed " + std::to_string(inst.seed) + ": " + std::to_string(found.size()) +
                  (found.size() == 1 ? " mismatch" : " mismatches") + "\n";
  for (const std::string& d : inst.damages) s += "  damage: " + d + "\n";
  s += "  outcome: " + held.outcome + "\n";
  for (const Mismatch& m : found) s += "  [" + m.check + "] " + m.detail + "\n";
  if (found.empty()) return s;
  s += "  again: WM2CV_DAMAGED_SEED=" + std::to_string(inst.seed) + " " + ThisProgram() +
       "  (WM2CV_DAMAGED_KEEP=DIR keeps the installation)\n";
  return s;
}

class DamagedInstallations : public ::testing::TestWithParam<int> {};

TEST_P(DamagedInstallations, RehearsalAndWorkersAgreeWithTheSequentialConversion) {
  const int shard = GetParam();
  const long only = FromEnvironment("WM2CV_DAMAGED_SEED", -1);
  if (only >= 0 && shard != 0) GTEST_SKIP() << "WM2CV_DAMAGED_SEED runs in the first shard";
  const long count = FromEnvironment("WM2CV_DAMAGED_COUNT", kInTheSuite);
  const char* keep = std::getenv("WM2CV_DAMAGED_KEEP");
  const bool verbose = FromEnvironment("WM2CV_DAMAGED_VERBOSE", 0) != 0;
  const bool huge = FromEnvironment("WM2CV_DAMAGED_HUGE", 1) != 0;
  long checked = 0;
  for (long seed = only >= 0 ? only : shard; only >= 0 ? seed == only : seed < count;
       seed += only >= 0 ? 1 : kShards) {
    if (only < 0 && !huge && wmtest::damaged::IsHuge(std::uint32_t(seed))) continue;
    wmtest::TempDir dir;
    const std::string installation = dir / "damaged";
    const wmtest::damaged::Installation inst = wmtest::damaged::WriteDamaged(installation, std::uint32_t(seed));
    const wmtest::damaged::Held held = wmtest::damaged::HoldToSequential(installation, dir.path());
    ++checked;
    if (verbose) std::printf("%s", Account(inst, held).c_str());
    if (!held.mismatches.empty()) ADD_FAILURE() << Account(inst, held);
    if (keep != nullptr && *keep != '\0' && (only >= 0 || !held.mismatches.empty())) {
      const std::string to = std::string(keep) + "/seed-" + std::to_string(seed);
      wmtest::RemoveTree(to);
      wmtest::MakeDirs(keep);
      wmtest::damaged::CopyKeepingLinks(installation, to);
    }
  }
  if (checked == 0) GTEST_SKIP() << "no seed falls to this shard";
}

INSTANTIATE_TEST_SUITE_P(Shards, DamagedInstallations, ::testing::Range(0, kShards));

}  // namespace
