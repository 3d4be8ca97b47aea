#include "driver/same_files.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/console/colors.h"
#include "common/directories.h"
#include "convert/messages/area_messages.h"
#include "driver/run_files.h"
#include "driver/run_log.h"
#include "driver/steps.h"
#include "platform/run/claimed_job.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// What ReadByTheConversion answers from: for every source of the last
// rehearsal's check that a later read may want back (all but a listing
// rewritten in place that is no other source), half of its key (see
// NameKey), sorted: 4 bytes a
// source (4 MB for a million listings). Two files whose halves agree are
// both taken as read, which costs only the memory or spill of keeping the
// bytes of a file no step reads back.
std::vector<std::uint32_t> g_readKeys;
bool g_readKnown = false;
// The directory ReadByTheConversion was last asked of, and its identity:
// a rehearsal changes no directory, and its files are asked of directory
// by directory.
std::mutex g_lastDirLock;
std::string g_lastDir;
std::optional<fs::FileId> g_lastDirId;

std::string DirOf(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : host.substr(0, slash);
}

std::string LastName(const std::string& host) { return host.substr(host.find_last_of('/') + 1); }

// FNV-1a, 64 bits.
class Hash {
 public:
  Hash& Add(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t k = 0; k < n; ++k) h_ = (h_ ^ b[k]) * 1099511628211ull;
    return *this;
  }
  Hash& Add(std::string_view s) {
    Add(s.data(), s.size());
    return Add("", 1);  // so that "ab"+"c" and "a"+"bc" differ
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};

// A file by its directory and its name there, the name without regard to
// case: what a file the rehearsal writes is matched against.
std::uint64_t NameKey(const fs::FileId& dir, const std::string& name) {
  return Hash().Add(&dir.device, sizeof dir.device).Add(&dir.inode, sizeof dir.inode)
      .Add(dos::UpperAscii(name)).Value();
}

std::uint32_t Half(std::uint64_t key) { return std::uint32_t(key >> 32); }

// The identities of host directories, each asked once.
class Dirs {
 public:
  std::optional<fs::FileId> Of(const std::string& host) {
    auto [it, fresh] = ids_.try_emplace(host);
    if (fresh) it->second = fs::HostIdentity(host);
    return it->second;
  }

 private:
  std::map<std::string, std::optional<fs::FileId>> ids_;
};

// The directory entry a file is reached by: its directory and its name in
// it. Two paths reach one entry when one directory holds it under one name;
// otherwise a link (symbolic or hard) makes them one file.
struct Entry {
  std::optional<fs::FileId> dir;
  std::string name;
  bool operator==(const Entry& o) const {
    return dir && o.dir && *dir == *o.dir && name == o.name;
  }
};

// A file of the walk as the first look saw it. `key` is what two of them
// must share to be judged alike; `samePath` has a bit for each source of
// the unit whose path is this target's own (the unit reads the file and
// writes it anew: a listing onto itself, CORVANTA.DAT, MBASES.DAT read back).
struct Seen {
  fs::FileId file;
  std::uint64_t key = 0;
  std::uint32_t unit = 0;
  std::uint16_t slot = 0;
  bool target = false;
  std::uint8_t samePath = 0;
  // By file, targets after sources, alike ones together, the first of
  // them in the walk first.
  bool operator<(const Seen& o) const {
    if (!(file == o.file)) return file < o.file;
    return std::tuple(target, key, unit, slot) < std::tuple(o.target, o.key, o.unit, o.slot);
  }
};

struct Candidate {
  std::uint32_t targetUnit;
  std::uint16_t targetSlot;
  std::uint32_t sourceUnit;
  std::uint16_t sourceSlot;
  auto Order() const { return std::tuple(targetUnit, targetSlot, sourceUnit, sourceSlot); }
};

struct Pair {
  Candidate at;
  std::string target;  // its DOS path
  std::uint64_t source = 0;  // the source's entry (two spellings of one source are one)
  std::string line;
  bool link = false;
  bool areaFile = false;  // the target is a message area's
  bool log = false;       // the target is the run's log
};

struct OutsideLink {
  std::string target;
  std::string where;
};

bool Written(const RunTarget& t, const std::vector<bool>& there) {
  return (t.needs < 0 || there[std::size_t(t.needs)]) && (t.unless < 0 || !there[std::size_t(t.unless)]);
}

class Checker {
 public:
  Checker(const Run& run, bool rehearsing) : run_(run), dirs_(run.dirs), rehearsing_(rehearsing) {}

  // The first look: every file once, those that exist kept by identity.
  // The walk's units go in windows: their sources' names resolved here, in
  // the walk's order, their entries looked at by the run's workers beside
  // this thread (thousands of looks, each a system call), then each unit
  // taken in turn as the walk gave it.
  void Enumerate(const RunFilesWanted& want) {
    // An empty message directory holds none of the areas' own targets (each
    // is a plain name in it): there is nothing of them to look at.
    const bool noAreaTargets = dos::IsEmptyDirectory(dirs_.targetMsg);
    // The units of one window copied over those of the last (their
    // strings' room kept).
    std::vector<RunUnit> window;
    std::size_t held = 0;
    WalkFilesOfTheConversion(dirs_, want, [&](const RunUnit& u) {
      if (held < window.size())
        window[held] = u;
      else
        window.push_back(u);
      if (++held < kWindow) return;
      TakeWindow(window, held, noAreaTargets);
      held = 0;
    });
    TakeWindow(window, held, noAreaTargets);
    std::sort(readKeys_.begin(), readKeys_.end());
    // A listing rewritten in place whose file no other source shares and no
    // other unit writes: what it writes is never read back (a half that
    // agrees with another's is kept).
    std::sort(inPlaceKeys_.begin(), inPlaceKeys_.end());
    std::sort(targetKeys_.begin(), targetKeys_.end());
    for (std::size_t k = 0; k < inPlaceKeys_.size(); ++k) {
      const std::uint32_t key = inPlaceKeys_[k];
      const bool shared = (k > 0 && inPlaceKeys_[k - 1] == key) ||
                          (k + 1 < inPlaceKeys_.size() && inPlaceKeys_[k + 1] == key) ||
                          std::binary_search(readKeys_.begin(), readKeys_.end(), key) ||
                          std::binary_search(targetKeys_.begin(), targetKeys_.end(), key);
      if (shared) readKeys_.push_back(key);
    }
    for (std::vector<std::uint32_t>* keys : {&inPlaceKeys_, &targetKeys_}) {
      keys->clear();
      keys->shrink_to_fit();
    }
    std::sort(readKeys_.begin(), readKeys_.end());
    readKeys_.erase(std::unique(readKeys_.begin(), readKeys_.end()), readKeys_.end());
  }

  // The files of the old installation that the conversion does not read
  // are never to be written either: a target that is one of them by
  // another name (a link) would destroy it. Its directories (the three of
  // the old installation and those of the listings read) are listed once,
  // each entry looked at once, and only when a target that is there is
  // none of the sources.
  std::vector<Pair> OldFiles() {
    std::vector<Pair> pairs;
    // The few targets there, each looked for among the many sources once.
    std::vector<fs::FileId> there;
    for (const ExistingTarget& t : existing_) there.push_back(t.file);
    std::sort(there.begin(), there.end());
    std::set<fs::FileId> sources;
    for (const fs::FileId& f : sourceFiles_)
      if (std::binary_search(there.begin(), there.end(), f)) sources.insert(f);
    std::erase_if(existing_, [&](const ExistingTarget& t) { return sources.count(t.file) != 0; });
    if (existing_.empty()) return pairs;
    std::map<fs::FileId, std::vector<OldEntry>> old;
    std::set<fs::FileId> listed;
    for (const std::string& dir : OldDirectories()) {
      const dos::Resolved r = dos::Resolve(dir);
      if (r.error || !r.exists) continue;
      const std::optional<fs::FileId> id = ids_.Of(r.host);
      if (!id || !listed.insert(*id).second) continue;
      for (const std::string& name : dos::EntryNames(dir)) {
        if (!IsPlainFileName(name) || targetEntries_.count({*id, name})) continue;
        const fs::Reached at = fs::Reach(dir + name);
        // A link is no file of the old installation's own; the file it
        // leads to is, where one of these directories holds it.
        if (at.link || !at.file) continue;
        old[*at.file].push_back({Entry{id, name}, dir + name});
      }
    }
    for (const ExistingTarget& t : existing_) {
      auto it = old.find(t.file);
      std::string intoTree;
      if (it == old.end() && !IntoOldTree(t.path, &intoTree)) continue;
      if (t.kind == RunUnit::Kind::kMessageArea && !PassCreates(t.fileBase)) continue;
      if (it == old.end()) {
        Pair p;
        p.at = {t.unit, t.slot, UINT32_MAX, UINT16_MAX};
        p.target = t.path;
        p.source = Hash().Add(intoTree).Value();
        p.link = true;
        p.line = t.path + " is the same file as " + intoTree + " (a link): converting would destroy it.";
        p.areaFile = t.kind == RunUnit::Kind::kMessageArea;
        p.log = t.how == TargetWrite::kAppend;
        pairs.push_back(std::move(p));
        continue;
      }
      const OldEntry* hit = &it->second.front();
      // A replacement renames over the entry its links end at: an old file
      // by another name keeps its bytes.
      if (t.how == TargetWrite::kReplace) {
        const Entry end = FinalEntry(LookAt(t.path));
        hit = nullptr;
        for (const OldEntry& e : it->second)
          if (e.entry == end) hit = &e;
        if (!hit) continue;
      }
      Pair p;
      p.at = {t.unit, t.slot, UINT32_MAX, UINT16_MAX};
      p.target = t.path;
      p.source = Hash().Add(&hit->entry.dir->device, sizeof hit->entry.dir->device)
                     .Add(&hit->entry.dir->inode, sizeof hit->entry.dir->inode)
                     .Add(hit->entry.name).Value();
      p.link = true;
      p.line = t.path + " is the same file as " + hit->dosPath + " (a link): converting would destroy it.";
      p.areaFile = t.kind == RunUnit::Kind::kMessageArea;
      p.log = t.how == TargetWrite::kAppend;
      pairs.push_back(std::move(p));
    }
    return pairs;
  }

  // Every target and source that are one file, but for a target and a
  // source of one unit with one path, and but for the ones that would be
  // judged alike (the same paths, written the same way).
  std::vector<Candidate> Candidates() {
    // Only a file that some target is can make a candidate: the sources of
    // every other file (nearly all) are left out before the sort.
    std::vector<fs::FileId> targetFiles;
    for (const Seen& s : seen_)
      if (s.target) targetFiles.push_back(s.file);
    std::sort(targetFiles.begin(), targetFiles.end());
    std::erase_if(seen_, [&](const Seen& s) {
      return !s.target && !std::binary_search(targetFiles.begin(), targetFiles.end(), s.file);
    });
    std::sort(seen_.begin(), seen_.end());
    std::vector<Candidate> out;
    for (std::size_t first = 0; first < seen_.size();) {
      std::size_t end = first;
      while (end < seen_.size() && seen_[end].file == seen_[first].file) ++end;
      std::vector<const Seen*> sources, targets;
      for (std::size_t k = first; k < end; ++k) {
        std::vector<const Seen*>& into = seen_[k].target ? targets : sources;
        if (into.empty() || into.back()->key != seen_[k].key) into.push_back(&seen_[k]);
      }
      for (const Seen* t : targets)
        for (const Seen* s : sources)
          if (t->unit != s->unit || !((t->samePath >> s->slot) & 1u))
            out.push_back({t->unit, t->slot, s->unit, s->slot});
      first = end;
    }
    seen_.clear();
    seen_.shrink_to_fit();
    return out;
  }

  // The second look, at the units of the candidates alone: which of them
  // would destroy their source.
  std::vector<Pair> Judge(const RunFilesWanted& want, std::vector<Candidate> candidates) {
    std::vector<Pair> pairs;
    if (candidates.empty()) return pairs;
    std::set<std::uint32_t> needed;
    for (const Candidate& c : candidates) {
      needed.insert(c.targetUnit);
      needed.insert(c.sourceUnit);
    }
    std::map<std::uint32_t, RunUnit> units;
    WalkFilesOfTheConversion(dirs_, want, [&](const RunUnit& u) {
      if (needed.count(u.serial)) units.emplace(u.serial, u);
    });
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.Order() < b.Order(); });
    for (const Candidate& c : candidates) {
      auto tu = units.find(c.targetUnit), su = units.find(c.sourceUnit);
      if (tu == units.end() || su == units.end()) continue;  // the walk changed meanwhile
      if (c.targetSlot >= tu->second.targets.size() || c.sourceSlot >= su->second.sources.size()) continue;
      if (std::optional<Pair> p = JudgeOne(tu->second, tu->second.targets[c.targetSlot],
                                           su->second.sources[c.sourceSlot])) {
        p->at = c;
        pairs.push_back(std::move(*p));
      }
    }
    return pairs;
  }

  const std::vector<OutsideLink>& Links() const { return links_; }
  std::vector<std::uint32_t> TakeReadKeys() {
    readKeys_.shrink_to_fit();
    return std::move(readKeys_);
  }

 private:
  struct Look {
    fs::Reached at;
    Entry entry;
  };

  // Units a window holds at most: some hundred kilobytes of their paths.
  static constexpr std::size_t kWindow = 256;

  // The entries of resolved paths, [first, end) of them.
  class LookAtEntries : public ClaimedJob {
   public:
    LookAtEntries(const std::vector<dos::Resolved>& where, std::vector<fs::Reached>& at, std::size_t first,
                  std::size_t end)
        : where_(where), at_(at), first_(first), end_(end) {}

   protected:
    void Do() override {
      for (std::size_t k = first_; k < end_; ++k) at_[k] = fs::ReachResolved(where_[k]);
    }

   private:
    const std::vector<dos::Resolved>& where_;
    std::vector<fs::Reached>& at_;
    std::size_t first_, end_;
  };

  // Every source of the window's first `held` units looked at (see
  // Enumerate), then each unit.
  void TakeWindow(const std::vector<RunUnit>& window, std::size_t held, bool noAreaTargets) {
    std::vector<dos::Resolved> where;
    for (std::size_t k = 0; k < held; ++k)
      for (const RunSource& s : window[k].sources) where.push_back(dos::Resolve(s.path));
    std::vector<fs::Reached> at(where.size());
    WorkerPool* pool = run_.workers.get();
    // A part for each worker and one for this thread; a part no worker has
    // begun when this thread wants it is done here.
    const std::size_t parts = pool ? std::min<std::size_t>(std::size_t(pool->Workers()) + 1, where.size() / 32 + 1) : 1;
    // Shared with the worker it is posted to, which may come to it only
    // once this thread has done it.
    std::vector<std::shared_ptr<LookAtEntries>> jobs;
    for (std::size_t p = 0; p < parts; ++p) {
      jobs.push_back(std::make_shared<LookAtEntries>(where, at, where.size() * p / parts,
                                                     where.size() * (p + 1) / parts));
      jobs.back()->Posted();
    }
    if (parts > 1) {
      std::vector<std::function<void()>> posts;
      for (std::size_t p = 1; p < parts; ++p) posts.push_back([job = jobs[p]] { job->Run(); });
      try {
        pool->Start();
        pool->Post(posts);
      } catch (...) {
        // Not handed out: each part is done here, below.
      }
    }
    // Every part waited for, the first failure handed on.
    std::exception_ptr failure;
    for (const std::shared_ptr<LookAtEntries>& job : jobs)
      if (std::exception_ptr f = job->Wait(); f && !failure) failure = f;
    if (failure) std::rethrow_exception(failure);
    std::size_t next = 0;
    for (std::size_t k = 0; k < held; ++k) {
      Take(window[k], at.data() + next, noAreaTargets);
      next += window[k].sources.size();
    }
  }

  // One unit of the walk, its sources' entries `sourceAt`.
  void Take(const RunUnit& u, const fs::Reached* sourceAt, bool noAreaTargets) {
    there_.assign(u.sources.size(), false);
    for (std::size_t k = 0; k < u.sources.size(); ++k) {
      const RunSource& s = u.sources[k];
      const fs::Reached& at = sourceAt[k];
      if (rehearsing_ && !at.parentHost.empty())
        if (std::optional<fs::FileId> dir = ids_.Of(at.parentHost))
          (RewritesOnlyItself(u, k) ? inPlaceKeys_ : readKeys_).push_back(Half(NameKey(*dir, LastName(at.host))));
      if (!s.readBack) oldDirs_.insert(DosDirOf(s.path));
      if (!at.file) continue;
      there_[k] = true;
      sourceFiles_.push_back(*at.file);
      seen_.push_back({*at.file, Hash().Add(s.path).Add(s.readBack ? "r" : "").Value(), u.serial,
                       std::uint16_t(k), false, 0});
    }
    if (noAreaTargets && u.kind == RunUnit::Kind::kMessageArea) return;
    for (std::size_t k = 0; k < u.targets.size(); ++k) {
      const RunTarget& t = u.targets[k];
      if (!Written(t, there_)) continue;
      const fs::Reached at = fs::Reach(t.path);
      // What a unit writes a later one may read (a listing's target that is
      // another area's listing, kept in place): a message area's files are
      // none (no listing is a .HDR or .DAT).
      if (rehearsing_ && u.kind != RunUnit::Kind::kMessageArea && !at.parentHost.empty() &&
          !(t.how == TargetWrite::kListing && IsOwnSource(u, t.path)))
        if (std::optional<fs::FileId> dir = ids_.Of(at.parentHost))
          targetKeys_.push_back(Half(NameKey(*dir, LastName(at.host))));
      if (at.link) NoteLink(t.path, at.host);
      // A link to a file not there: its create makes that file where the
      // link leads, which may be in the old installation (see OldFiles).
      if (at.link && !at.file)
        existing_.push_back({kNoFile, u.serial, std::uint16_t(k), u.kind, u.fileBase, t.path, t.how});
      if (!at.file) continue;
      if (!at.parentHost.empty())
        if (std::optional<fs::FileId> dir = ids_.Of(at.parentHost))
          targetEntries_.insert({*dir, LastName(at.host)});
      existing_.push_back({*at.file, u.serial, std::uint16_t(k), u.kind, u.fileBase, t.path, t.how});
      std::uint8_t samePath = 0;
      for (std::size_t s = 0; s < u.sources.size() && s < 8; ++s)
        if (u.sources[s].path == t.path) samePath |= std::uint8_t(1u << s);
      Hash key;
      key.Add(t.path).Add(&t.how, sizeof t.how);
      if (t.from >= 0) key.Add(u.sources[std::size_t(t.from)].path);
      seen_.push_back({*at.file, key.Value(), u.serial, std::uint16_t(k), true, samePath});
    }
  }

  // A listing converted in place reads its file before it writes it anew.
  static bool RewritesOnlyItself(const RunUnit& u, std::size_t source) {
    if (u.kind != RunUnit::Kind::kListing) return false;
    const std::string& path = u.sources[source].path;
    return std::any_of(u.targets.begin(), u.targets.end(),
                       [&](const RunTarget& t) { return t.how == TargetWrite::kListing && t.path == path; });
  }
  static bool IsOwnSource(const RunUnit& u, const std::string& path) {
    return std::any_of(u.sources.begin(), u.sources.end(), [&](const RunSource& s) { return s.path == path; });
  }

  Look LookAt(const std::string& dosPath) {
    Look l;
    l.at = fs::Reach(dosPath);
    if (!l.at.parentHost.empty()) l.entry = {ids_.Of(l.at.parentHost), LastName(l.at.host)};
    return l;
  }

  // The entry a replacement of the file takes the place of: where its
  // symbolic links end.
  Entry FinalEntry(const Look& l) {
    const std::string end = fs::LinkEnd(l.at.host);
    if (end.empty() || end == l.at.host) return l.entry;
    return {ids_.Of(DirOf(end)), LastName(end)};
  }

  std::optional<Pair> JudgeOne(const RunUnit& unit, const RunTarget& t, const RunSource& s) {
    // An area whose files the message pass itself refuses to write creates nothing.
    if (unit.kind == RunUnit::Kind::kMessageArea && !PassCreates(unit.fileBase)) return std::nullopt;
    const Look target = LookAt(t.path), source = LookAt(s.path);
    if (!target.at.file || !source.at.file || !(*target.at.file == *source.at.file)) return std::nullopt;
    std::optional<Look> from;
    if (t.from >= 0) from = LookAt(unit.sources[std::size_t(t.from)].path);
    const bool fromIsIt = from && from->at.file && *from->at.file == *target.at.file;
    bool destroys = true;
    switch (t.how) {
      case TargetWrite::kCreate:
      case TargetWrite::kAppend: break;
      // The copy leaves a target that is its own source's file untouched.
      case TargetWrite::kCopy: destroys = !fromIsIt; break;
      // A replacement renames over the entry its links end at: another name
      // of the file (a hard link) keeps the old bytes.
      case TargetWrite::kListing: destroys = !fromIsIt || FinalEntry(target) == FinalEntry(source); break;
      case TargetWrite::kReplace: destroys = FinalEntry(target) == FinalEntry(source); break;
    }
    if (!destroys) return std::nullopt;
    // By design: one entry reached by the same name, which its own unit
    // rewrites in place or a later step reads back.
    const bool sameEntry = target.entry == source.entry;
    if (sameEntry && ((from && from->entry == target.entry) || s.readBack)) return std::nullopt;
    Pair p;
    p.target = t.path;
    if (source.entry.dir)
      p.source = Hash().Add(&source.entry.dir->device, sizeof source.entry.dir->device)
                     .Add(&source.entry.dir->inode, sizeof source.entry.dir->inode)
                     .Add(source.entry.name).Value();
    p.link = !sameEntry;
    p.line = t.path + " is the same file as " + s.path + (p.link ? " (a link)" : "") +
             ": converting would destroy it.";
    p.areaFile = unit.kind == RunUnit::Kind::kMessageArea;
    p.log = t.how == TargetWrite::kAppend;
    return p;
  }

  // A target that is a symbolic link to a file elsewhere in the old
  // installation's tree (below its configuration directory, in none of the
  // directories the conversion reads): that file is the old installation's
  // too. `dosPath` gets its DOS path there.
  bool IntoOldTree(const std::string& target, std::string* dosPath) {
    const dos::Resolved r = dos::Resolve(target);
    if (r.error || !r.exists) return false;
    const std::string end = fs::LinkEnd(r.host);
    if (end.empty()) return false;
    const std::string dir = fs::RealDirectory(DirOf(end));
    if (dir.empty()) return false;
    auto realOf = [](const std::string& dosDir) {
      const dos::Resolved d = dos::Resolve(dosDir);
      return d.error || !d.exists ? std::string() : fs::RealDirectory(d.host);
    };
    auto under = [&](const std::string& root) {
      return !root.empty() && root != "/" && (dir == root || dir.compare(0, root.size() + 1, root + "/") == 0);
    };
    // The new installation's own directories are its files, not the old one's.
    for (const std::string* d : {&dirs_.targetConfig, &dirs_.targetData, &dirs_.targetMsg})
      if (under(realOf(*d))) return false;
    for (const std::string* d : {&dirs_.sourceConfig, &dirs_.sourceData, &dirs_.sourceMsg}) {
      const std::string root = realOf(*d);
      if (!under(root)) continue;
      std::string rel = dir.size() > root.size() ? dir.substr(root.size() + 1) + "/" : std::string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      std::string base = *d;
      if (!base.empty() && base.back() != '\\' && base.back() != ':') base += '\\';
      *dosPath = base + rel + LastName(end);
      return true;
    }
    return false;
  }

  bool PassCreates(const std::string& fileBase) {
    if (!passState_) {
      passState_.emplace(StartAreaPass(run_));
      ForEachAreaRecord(dirs_, [&](const Byte* record) { AddAreaSources(*passState_, record); });
    }
    return HowAreaStarts(fileBase, *passState_) == AreaStart::kCreates;
  }

  // A target that is a symbolic link: noted when it leads out of both
  // installations (a loop is the create's own failure to report).
  void NoteLink(const std::string& dosPath, const std::string& host) {
    const std::string end = fs::LinkEnd(host);
    if (end.empty() || !linked_.insert(dosPath).second) return;
    const std::string dir = fs::RealDirectory(DirOf(end));
    if (!dir.empty() && Inside(dir)) return;
    const std::string where = dir.empty() ? end : (dir == "/" ? "/" : dir + "/") + LastName(end);
    links_.push_back({dosPath, where});
  }

  bool Inside(const std::string& realDir) {
    if (!installed_) {
      installed_.emplace();
      for (const std::string* d : {&dirs_.sourceConfig, &dirs_.sourceData, &dirs_.sourceMsg,
                                   &dirs_.targetConfig, &dirs_.targetData, &dirs_.targetMsg}) {
        const dos::Resolved r = dos::Resolve(*d);
        if (r.error || !r.exists) continue;
        const std::string real = fs::RealDirectory(r.host);
        if (!real.empty()) installed_->push_back(real);
      }
    }
    for (const std::string& d : *installed_)
      if (d == "/" || realDir == d || realDir.compare(0, d.size() + 1, d + "/") == 0) return true;
    return false;
  }

  // A target that was there before the run, as the first look found it.
  // The identity of a link's end that is not there: no file has it.
  static constexpr fs::FileId kNoFile{~std::uint64_t(0), ~std::uint64_t(0)};
  struct ExistingTarget {
    fs::FileId file;
    std::uint32_t unit = 0;
    std::uint16_t slot = 0;
    RunUnit::Kind kind = RunUnit::Kind::kFixed;
    std::string fileBase;
    std::string path;
    TargetWrite how = TargetWrite::kCreate;
  };
  struct OldEntry {
    Entry entry;
    std::string dosPath;
  };

  // The old installation's directories: its own three and those of the
  // listings read, but for the new installation's where they are not
  // also one of those three.
  std::vector<std::string> OldDirectories() {
    std::vector<std::string> out = {dirs_.sourceConfig, dirs_.sourceData, dirs_.sourceMsg};
    std::set<std::string> own;
    for (const std::string* d : {&dirs_.sourceConfig, &dirs_.sourceData, &dirs_.sourceMsg})
      own.insert(DirKey(*d));
    std::set<std::string> targets;
    for (const std::string* d : {&dirs_.targetConfig, &dirs_.targetData, &dirs_.targetMsg})
      targets.insert(DirKey(*d));
    for (const std::string& d : oldDirs_) {
      const std::string key = DirKey(d);
      if (own.count(key) || targets.count(key)) continue;
      out.push_back(d);
    }
    return out;
  }

  // A directory by where it is on the host, or by its spelling when it is
  // not there.
  std::string DirKey(const std::string& dosDir) {
    const dos::Resolved r = dos::Resolve(dosDir);
    if (r.error || !r.exists) return "?" + dos::UpperAscii(dosDir);
    const std::optional<fs::FileId> id = ids_.Of(r.host);
    return id ? std::to_string(id->device) + ":" + std::to_string(id->inode) : "?" + dos::UpperAscii(dosDir);
  }

  // The directory string of a DOS path, its separator kept ("" for a bare
  // name).
  static std::string DosDirOf(const std::string& dosPath) {
    const std::size_t at = dosPath.find_last_of("\\/:");
    return at == std::string::npos ? std::string() : dosPath.substr(0, at + 1);
  }

  const Run& run_;
  const Directories& dirs_;
  bool rehearsing_;
  Dirs ids_;
  std::set<std::string> oldDirs_;
  std::vector<fs::FileId> sourceFiles_;
  std::vector<ExistingTarget> existing_;
  std::set<std::pair<fs::FileId, std::string>> targetEntries_;
  std::vector<bool> there_;
  std::vector<Seen> seen_;
  std::vector<std::uint32_t> readKeys_;
  std::vector<std::uint32_t> inPlaceKeys_;  // of listings rewritten in place
  std::vector<std::uint32_t> targetKeys_;   // of the other units' targets but message areas'
  std::set<std::string> linked_;
  std::vector<OutsideLink> links_;
  std::optional<AreaPassState> passState_;
  std::optional<std::vector<std::string>> installed_;
};

}  // namespace

SameFiles CheckTargetsAgainstSources(Run& run) {
  note::BeginStep(kSameFilesStep);
  const bool rehearsing = fs::Rehearsing();
  g_readKnown = false;
  g_readKeys.clear();
  {
    std::lock_guard<std::mutex> lock(g_lastDirLock);
    g_lastDir.clear();
  }
  dos::TrustListingsForStep trust;
  // The directories that hold thousands of the files are listed once, so
  // that looking each file up costs no more than its own look.
  const Directories& dirs = run.dirs;
  for (const std::string* d : {&dirs.sourceConfig, &dirs.sourceData, &dirs.sourceMsg, &dirs.targetConfig,
                               &dirs.targetData, &dirs.targetMsg})
    dos::ReadListing(*d);

  std::optional<bool> messages = MessagesAnswerSoFar(run);
  RunFilesWanted want;
  want.messageTargets = messages.value_or(true);
  want.log = DefaultLogFile(run);
  Checker checker(run, rehearsing);
  checker.Enumerate(want);
  if (rehearsing) {
    g_readKeys = checker.TakeReadKeys();
    g_readKnown = true;
  }
  std::vector<Pair> pairs = checker.Judge(want, checker.Candidates());
  // With the pairs of the same target, after them: in the order of the
  // steps and of their units.
  for (Pair& p : checker.OldFiles()) pairs.push_back(std::move(p));
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.at.Order() < b.at.Order(); });

  // The areas' files are targets only when the message bases are converted.
  const auto isArea = [](const Pair& p) { return p.areaFile; };
  if (!messages && std::any_of(pairs.begin(), pairs.end(), isArea)) {
    if (con::WhereX() != 1) con::WriteLine();
    messages = MessagesWanted(run);
    con::WriteLine();
  }
  if (messages == false) std::erase_if(pairs, isArea);

  SameFiles out;
  std::set<std::pair<std::string, std::uint64_t>> said;
  for (const Pair& p : pairs) {
    if (!said.emplace(p.target, p.source).second) continue;
    out.stops = true;
    out.logIsOne = out.logIsOne || p.log;
    if (con::WhereX() != 1) con::WriteLine();
    con::SetColor(color::kLightRed);
    con::WriteData(p.line);  // the paths are built from directory strings
    con::WriteLine();
    note::Notice n;
    n.kind = note::Kind::kStop;
    n.text = p.line;
    n.dosPath = p.target;
    n.exitCode = kExitStopped;
    n.advice = p.link ? "remove the link and put a file of its own in its place (a copy)"
                      : "give the file a name or a directory of its own";
    note::Raise(std::move(n));
  }
  // The conversion would write outside both installations: said as the
  // pairs are, on a row of its own, and raised.
  for (const OutsideLink& l : checker.Links()) {
    const std::string line = l.target + " is a symbolic link to " + l.where + ", outside both installations.";
    if (con::WhereX() != 1) con::WriteLine();
    con::SetColor(color::kLightRed);
    con::WriteData(line);
    con::WriteLine();
    note::Raise(note::Kind::kWarning, line, l.target,
                "the conversion writes the file the link leads to: make sure that file may change, "
                "or put a file of its own in the link's place");
  }
  return out;
}

bool ReadByTheConversion(const std::string& hostPath) {
  if (!g_readKnown) return true;
  std::string host = DirOf(hostPath);
  std::optional<fs::FileId> dir;
  {
    std::lock_guard<std::mutex> lock(g_lastDirLock);
    if (host != g_lastDir) {
      g_lastDirId = fs::HostIdentity(host);
      g_lastDir = std::move(host);
    }
    dir = g_lastDirId;
  }
  if (!dir) return false;
  return std::binary_search(g_readKeys.begin(), g_readKeys.end(), Half(NameKey(*dir, LastName(hostPath))));
}

}  // namespace wm
