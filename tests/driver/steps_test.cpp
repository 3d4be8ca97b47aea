// The table of steps as the one description of a step: the steps it needs
// are steps before it, every fixed file it names is one no message area may
// overwrite, and the fixed files each step really opens and writes are the
// ones it names.
#include "driver/steps.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/directories.h"
#include "convert/messages/area_messages.h"
#include "convert/run.h"
#include "driver/run_files.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/notices.h"
#include "support/fixture.h"
#include "support/small_install.h"
#include "support/step_env.h"

namespace {

using wm::Dir;

const Dir kDirs[] = {Dir::kSourceConfig, Dir::kSourceData, Dir::kSourceMsg,
                     Dir::kTargetConfig, Dir::kTargetData, Dir::kTargetMsg};

std::string Upper(std::string s) { return wm::dos::UpperAscii(s); }

// A file as the checks compare them: its directory and its name in upper case.
using Named = std::pair<Dir, std::string>;

std::set<Named> NamedIn(const std::vector<wm::FixedFile>& files) {
  std::set<Named> out;
  for (const wm::FixedFile& f : files) out.insert({f.dir, Upper(f.name)});
  return out;
}

std::string Show(const std::set<Named>& files) {
  std::string out;
  for (const Named& f : files) {
    out += ' ';
    out += std::to_string(int(f.first));
    out += ':';
    out += f.second;
  }
  return out.empty() ? " (none)" : out;
}

TEST(Steps, EachNamesItselfOnceAndNeedsOnlyAStepBeforeIt) {
  std::set<std::string> before;
  for (const wm::ConversionStep& step : wm::ConversionSteps()) {
    if (step.needs) {
      EXPECT_TRUE(before.count(step.needs)) << step.name << " needs " << step.needs;
      EXPECT_NE(step.needsWhy, nullptr) << step.name;
    }
    EXPECT_TRUE(before.insert(step.name).second) << step.name;
    EXPECT_NE(step.counts.size(), 0u) << step.name;
  }
}

// Every fixed file of the table, in the directory it names, is refused as a
// message area's .HDR or .DAT: by its own name where it ends in .DAT (the
// messages directory being that directory), and by a link to it from the
// messages directory whatever its name.
TEST(Steps, EveryFixedFileOfTheTableIsRefusedAsAnAreasFile) {
  const std::vector<wm::FixedFile> fixed = wm::FixedFilesOfTheRun();
  ASSERT_FALSE(fixed.empty());
  for (const wm::FixedFile& f : fixed) {
    wmtest::StepEnv env;
    const std::string path = wm::PathOf(env.dirs, f);
    SCOPED_TRACE(path);
    const wm::dos::Resolved r = wm::dos::Resolve(path);
    ASSERT_EQ(r.error, 0);
    wmtest::WriteFile(r.host, wmtest::Bytes(10, 'f'));
    wm::dos::ForgetCache();

    const std::string name = Upper(f.name);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0) {
      env.dirs.targetMsg = env.dirs[f.dir];
      // In another case than the table's: names are found without regard to it.
      std::string fileBase = f.name;
      fileBase.resize(fileBase.size() - 4);
      for (char& c : fileBase) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c >= 'a' && c <= 'z' ? c - 32 : c);
      std::string clash;
      EXPECT_EQ(wm::HowAreaStarts(fileBase, wm::StartAreaPass(env.run), &clash), wm::AreaStart::kOverwrites);
      EXPECT_EQ(clash, env.dirs.targetMsg + fileBase + ".DAT");
      env.dirs.targetMsg = "tgt\\msgs\\";
    }

    ASSERT_EQ(::link(r.host.c_str(), env.Host("tgt/msgs/LINKED.HDR").c_str()), 0) << errno;
    wm::dos::ForgetCache();
    std::string clash;
    EXPECT_EQ(wm::HowAreaStarts("LINKED", wm::StartAreaPass(env.run), &clash), wm::AreaStart::kOverwrites);
    EXPECT_EQ(clash, "tgt\\msgs\\LINKED.HDR");
    // A FileBase of its own is no clash.
    EXPECT_EQ(wm::HowAreaStarts("FRESH", wm::StartAreaPass(env.run)), wm::AreaStart::kCreates);
  }
}

// The check before the first write sets every target against every source
// from its own walk of the conversion's files: its fixed files are the
// table's, the log beside CORVANTA.DAT among them.
TEST(Steps, TheWalkOfTheCheckBeforeTheFirstWriteHasTheTablesFixedFiles) {
  wmtest::StepEnv env;
  std::set<std::string> table, walked;
  for (const wm::FixedFile& f : wm::FixedFilesOfTheRun()) table.insert(Upper(wm::PathOf(env.dirs, f)));
  wm::RunFilesWanted want;
  want.log = env.dirs.targetConfig + "WM2CV.LOG";
  wm::WalkFilesOfTheConversion(env.dirs, want, [&](const wm::RunUnit& u) {
    if (u.kind != wm::RunUnit::Kind::kFixed) return;
    for (const wm::RunSource& s : u.sources) walked.insert(Upper(s.path));
    for (const wm::RunTarget& t : u.targets) walked.insert(Upper(t.path));
  });
  EXPECT_EQ(walked, table);
}

// What happens to the files of the six directories, by inotify: every file
// opened (by name, in upper case), and among them those written and those
// read from.
class Watch {
 public:
  explicit Watch(const std::map<Dir, std::string>& hostDirs) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0) << errno;
    for (const auto& [dir, host] : hostDirs) {
      const int wd = inotify_add_watch(fd_, host.c_str(),
                                       IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO |
                                           IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
      EXPECT_GE(wd, 0) << host << ": " << errno;
      dirOf_[wd] = dir;
    }
  }
  ~Watch() {
    if (fd_ >= 0) ::close(fd_);
  }

  struct Seen {
    std::set<Named> touched, written, read;
  };
  // Everything since the last call.
  Seen Take() {
    Seen seen;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (char* p = buffer; p < buffer + got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        p += sizeof(inotify_event) + e->len;
        EXPECT_FALSE(e->mask & IN_Q_OVERFLOW);
        if (e->len == 0 || (e->mask & IN_ISDIR)) continue;  // the directory itself (a listing)
        const std::string name = e->name;
        if (name.empty() || name[0] == '.') continue;  // a replacement's temporary
        const Named f{dirOf_.at(e->wd), Upper(name)};
        seen.touched.insert(f);
        if (e->mask & (IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE)) seen.written.insert(f);
        if (e->mask & (IN_ACCESS | IN_CLOSE_NOWRITE)) seen.read.insert(f);
      }
    }
    return seen;
  }

 private:
  int fd_ = -1;
  std::map<int, Dir> dirOf_;
};

// A small complete installation converted step by step: the files with
// names of their own that each step opens, writes and reads (a message
// area's files and the listings, named by records, are left out). One
// Seen a step, in the table's order.
std::vector<Watch::Seen> SeenByStep(bool withMacros) {
  wmtest::SmallInstall in;
  wmtest::Complete(in);
  // A user with macros: without MACRO.LST the step makes the empty one.
  in.Put("data/USER.LST", wmtest::User("SYSOP", 1));
  if (withMacros) in.Put("data/MACRO.LST", wmtest::Join({wmtest::Macros("one"), wmtest::Macros("two")}));
  wm::ResetConsole();
  wm::dos::ClearDriveMap();
  wm::dos::ForgetCache();
  wm::dos::SetCurrentDirectory(in.root.path());
  wm::Run run;
  run.options.messages = true;
  run.dirs = {"wendmoor\\", "wendmoor\\data\\", "wendmoor\\msgs\\",
              "corvanta\\", "corvanta\\data\\", "corvanta\\msgs\\"};
  run.fixedFiles = wm::FixedFilesOfTheRun();
  const std::map<Dir, std::string> hostDirs = {
      {Dir::kSourceConfig, in.root / "wendmoor"},     {Dir::kSourceData, in.root / "wendmoor/data"},
      {Dir::kSourceMsg, in.root / "wendmoor/msgs"},   {Dir::kTargetConfig, in.root / "corvanta"},
      {Dir::kTargetData, in.root / "corvanta/data"}, {Dir::kTargetMsg, in.root / "corvanta/msgs"}};

  // The files of the areas and the listings, by the walk the check before
  // the first write makes.
  std::set<Named> units;
  wm::WalkFilesOfTheConversion(run.dirs, {}, [&](const wm::RunUnit& u) {
    if (u.kind == wm::RunUnit::Kind::kFixed) return;
    std::vector<std::string> paths;
    for (const wm::RunSource& s : u.sources) paths.push_back(s.path);
    for (const wm::RunTarget& t : u.targets) paths.push_back(t.path);
    for (const std::string& p : paths) {
      const wm::dos::Resolved r = wm::dos::ResolveForCreate(p);
      for (const auto& [dir, host] : hostDirs)
        if (r.parentHost == host) units.insert({dir, Upper(r.host.substr(r.host.find_last_of('/') + 1))});
    }
  });
  EXPECT_EQ(units.size(), 6u) << Show(units);  // GENERAL's four, FILES.DIR read and written

  std::vector<Watch::Seen> out;
  Watch watch(hostDirs);
  watch.Take();
  for (const wm::ConversionStep& step : wm::ConversionSteps()) {
    wm::note::BeginStep(step.name);
    wm::dos::TrustListingsForStep trust;
    EXPECT_EQ(wmtest::RunStep([&] { step.run(run); }), -1) << step.name;
    out.push_back(watch.Take());
    for (std::set<Named>* s : {&out.back().touched, &out.back().written, &out.back().read})
      for (const Named& f : units) s->erase(f);
  }
  return out;
}

// What each step opens, writes and reads of the fixed files is what the
// table names: some only in one installation (the empty MACRO.LST is
// written where the old one is missing), so two are converted, one with
// MACRO.LST and one without, and each step's files are the ones both saw.
TEST(Steps, EachStepOpensTheFixedFilesTheTableNamesAndNoOther) {
  const std::vector<Watch::Seen> with = SeenByStep(true), without = SeenByStep(false);
  const std::span<const wm::ConversionStep> steps = wm::ConversionSteps();
  ASSERT_EQ(with.size(), steps.size());
  ASSERT_EQ(without.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const wm::ConversionStep& step = steps[k];
    SCOPED_TRACE(step.name);
    Watch::Seen seen = with[k];
    seen.touched.insert(without[k].touched.begin(), without[k].touched.end());
    seen.written.insert(without[k].written.begin(), without[k].written.end());
    seen.read.insert(without[k].read.begin(), without[k].read.end());
    const std::set<Named> reads = NamedIn(step.reads), writes = NamedIn(step.writes);
    std::set<Named> named = reads;
    named.insert(writes.begin(), writes.end());
    EXPECT_EQ(seen.touched, named) << "opened:" << Show(seen.touched) << "\nnamed:" << Show(named);
    EXPECT_EQ(seen.written, writes) << "written:" << Show(seen.written) << "\nnamed:" << Show(writes);
    EXPECT_EQ(seen.read, reads) << "read:" << Show(seen.read) << "\nnamed:" << Show(reads);
  }
}

}  // namespace
