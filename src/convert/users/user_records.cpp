#include "convert/users/user_records.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/tallies.h"
#include "platform/console/colors.h"
#include "common/counted_string.h"
#include "common/dates.h"
#include "common/directories.h"
#include "platform/console/running_count.h"
#include "platform/run/unit_pipeline.h"
#include "platform/console/console.h"
#include "platform/run/exit.h"
#include "platform/files/file.h"
#include "platform/run/notices.h"

namespace wm {

namespace {

// Members 1 to 250 of a 32-byte set of members 0-255.
void AddMembers1To250(Byte* set) {
  set[0] |= 0xFE;
  for (int i = 1; i <= 30; ++i) set[i] |= 0xFF;
  set[31] |= 0x07;
}

}  // namespace

TgtUserRec BuildUserRecord(const SrcUserRec& source, const SrcMacroRec& macros, int* cuts) {
  TgtUserRec target{};
  Byte* t = target.data();
  int cut = ApplyMoves(kUserMoves, t, source.data());
  t[kTgtFlagsWithMember7] |= 0x80;
  PutU16(t, 433, 0);
  PutU16(t, 439, 0);
  PutU16(t, 441, 0);
  PutU8(t, 443, 1);

  const UnixDate date = ToUnixDate(UnpackDateTime(source.data() + kSrcUserDate));
  for (int k = 0; k < kTgtDateEntries; ++k) PutI32(t, kTgtDateTable + 4 * k, date);
  for (std::size_t set : kTgtMemberSets) AddMembers1To250(t + set);

  for (int k = 0; k < kMacroTexts; ++k)
    cut += MoveStr(t, kTgtMacroTexts + (kTgtMacroCapacity + 1) * k, kTgtMacroCapacity,
                   macros.data(), (kMacroTextCapacity + 1) * k, kMacroTextCapacity);
  if (cuts) *cuts = cut;
  return target;
}

namespace {

// Users per unit of work: a range of records, read at their record offsets
// and converted into a buffer of the range's own, which goes to USERS.DAT in
// one write at the range's offset. Workers that each write a record at a
// time queue on the file's lock; one write of half a megabyte does not. The
// buffer (256 records, 566 kB) lives while its range works, so eight
// workers hold under 5 MB of them.
constexpr std::int64_t kUsersPerRange = 256;

// What the ranges of one run of the step share, on the conductor.
struct UsersStep {
  const Directories* dirs = nullptr;
  fs::File users;
  fs::File converted;
  MacroReader macros;
  std::int64_t total = 0;
  bool macroFileMade = false;  // the empty stand-in for a missing MACRO.LST
  // The first record of the lowest range discarded, failed or restarted
  // after a full disk: the file ends there or before it, and no range after
  // it cuts it to a longer size. None once a range is shown: the ranges from
  // there on write past any cut.
  std::int64_t cutFrom = -1;
};

class UserRange : public WorkUnit {
 public:
  UserRange(UsersStep& step, std::int64_t first, std::int64_t end)
      : step_(step), first_(first), end_(end), reached_(first) {}

  void Prepare() {
    source_ = step_.users.Twin();
    target_ = step_.converted.Twin();
    macros_ = TwinOf(step_.macros);
  }

  void Work() override {
    std::int64_t withMacros = 0;
    struct Tallies {
      std::int64_t& users;
      std::int64_t& macros;
      std::int64_t first;
      ~Tallies() {
        note::Add(tally::kUsers, users - first);
        note::Add(tally::kMacros, macros);
      }
    } tallies{reached_, withMacros, first_};
    std::vector<Byte> out;
    out.reserve(std::size_t(end_ - first_) * kTgtUserSize);
    try {
      source_.SeekRecord(first_);
      for (std::int64_t r = first_; r < end_; ++r) {
        if (Cancelled()) return;
        bool found = false;
        const int cuts = ConvertOne(r, out, &found);
        if (found) ++withMacros;
        NoteCuts(r, cuts);
      }
    } catch (...) {
      // A source failed (or memory ran out): the records converted before
      // it go out as a run record by record would have left them, and the
      // failure stands.
      try {
        WriteOut(out);
      } catch (...) {
      }
      reached_ = first_ + std::int64_t(out.size() / kTgtUserSize);
      throw;
    }
    try {
      WriteOut(out);
    } catch (Failure&) {
      // The write stopped part way (a full disk): the file has whole
      // records up to there, cut in Failed(), and the count shows the
      // record whose write failed, as a run record by record shows it.
      const std::int64_t end = target_.WrittenEnd();
      const std::int64_t start = first_ * std::int64_t(kTgtUserSize);
      const std::int64_t whole = end <= start ? 0 : (end - start) / std::int64_t(kTgtUserSize);
      const std::int64_t failing = std::min(end_ - 1, first_ + whole);
      Progress(failing + 1);
      reached_ = failing;
      throw;
    }
    reached_ = end_;
    source_.Close();
    target_.Close();
    if (macros_.file) macros_.file->Close();
  }

  void ShowProgress() override { ShowCount(ProgressSoFar()); }

  // Its records converted again from its first: handles of its own anew
  // (the old ones let go) and USERS.DAT cut at its first record as a
  // discard cuts it, so that neither its writes nor those of the ranges
  // after it take room. The ranges after a full disk restart in order, the
  // one that met it last: the file ends where that one starts, as a
  // sequential run had it.
  bool Restart() override {
    fs::File source, target;
    MacroReader macros;
    try {
      source = step_.users.Twin();
      target = step_.converted.Twin();
      macros = TwinOf(step_.macros);
    } catch (...) {
      return false;
    }
    Discard();
    source_ = std::move(source);
    target_ = std::move(target);
    macros_ = std::move(macros);
    reached_ = first_;
    return true;
  }

  void ShowWorked() override {
    step_.cutFrom = -1;  // the ranges from here on write past any cut
    ShowCount(ProgressSoFar());
    if (!macros_.missingSaid) return;
    // Only the step's first user with macros says the file is missing and
    // has the empty stand-in made: here, before the range's own failure if
    // it has one, as a sequential run makes it at that user. A failure to
    // make it is the range's failure, after its notices.
    std::vector<note::Notice>& held = HeldWorkNotices().notices;
    if (step_.macroFileMade) {
      std::erase_if(held, [](const note::Notice& n) {
        return n.kind == note::Kind::kMissing && n.text == kMacroFileMissing;
      });
      return;
    }
    step_.macroFileMade = true;
    try {
      fs::File::Create(MacroFiles(*step_.dirs).target, kMacroRecSize).Close();
    } catch (Failure& f) {
      FailFirst(std::move(f));
    }
  }

  // Left, it ends the step: the users from its record that failed on.
  std::string Name() const override { return "USER.LST from record " + std::to_string(reached_ + 1); }

  // What it wrote goes too, and so does what any range after it wrote:
  // the file is cut where the lowest range discarded begins (the ranges
  // are discarded in order, so the first one discarded cuts, and one after
  // a failed range none: that one cuts where it stopped).
  void Discard() override {
    source_.Discard();
    target_.Discard();
    if (macros_.file) macros_.file->Discard();
    if (step_.cutFrom >= 0 && step_.cutFrom <= first_) return;
    step_.cutFrom = first_;
    step_.converted.CutTo(first_ * std::int64_t(kTgtUserSize));
  }

  bool HoldsFiles() const override {
    return source_.IsOpen() || target_.IsOpen() || (macros_.file && macros_.file->IsOpen());
  }

  // The records converted before the failure stay, as far as they were
  // written out, in whole records; none after them.
  void Failed() override {
    step_.cutFrom = first_;
    const std::int64_t record = std::int64_t(kTgtUserSize);
    const std::int64_t start = first_ * record;
    if (target_.IsOpen()) {
      const std::int64_t end = target_.WrittenEnd();
      target_.CutTo(end <= start ? start : end - (end - start) % record);
    } else {
      // Closed: every record the range converted is there (none when its
      // preparation failed).
      step_.converted.CutTo(reached_ * record);
    }
  }

 private:
  void ShowCount(std::int64_t n) const {
    if (n <= 0) return;
    con::GotoXY(1, con::WhereY());
    con::ClearToEndOfRow();
    con::SetColor(color::kLightBlue);
    con::Write("Converting user number ");
    WriteRunningCount(n, step_.total, " Users");
  }

  // Converts record r onto the end of `out`; the number of texts cut.
  int ConvertOne(std::int64_t r, std::vector<Byte>& out, bool* found) {
    SrcUserRec source{};
    source_.ReadRecord(source.data());
    const SrcMacroRec texts = LoadUserMacros(source, macros_, found);
    int cuts = 0;
    const TgtUserRec target = BuildUserRecord(source, texts, &cuts);
    out.insert(out.end(), target.begin(), target.end());
    Progress(r + 1);
    return cuts;
  }

  void NoteCuts(std::int64_t r, int cuts) {
    if (cuts > 0)
      note::Cut("USER.LST record " + std::to_string(r + 1) + ": " + std::to_string(cuts) +
                    (cuts == 1 ? " text" : " texts") + " cut to fit the target's fields.",
                UserFiles(*step_.dirs).source);
  }

  // The converted records at the range's offset, in one write.
  void WriteOut(const std::vector<Byte>& out) {
    if (out.empty()) return;
    target_.SeekRecord(first_);
    target_.Write(out.data(), out.size());
  }

  UsersStep& step_;
  std::int64_t first_, end_;
  std::int64_t reached_;  // the records converted
  fs::File source_, target_;
  MacroReader macros_;
};

}  // namespace

FilePair UserFiles(const Directories& dirs) {
  return {dirs.sourceData + "user.lst", dirs.targetData + "users.dat"};
}

void ConvertUsers(const Run& run) {
  const Directories& dirs = run.dirs;
  con::WriteLine();
  UsersStep step;
  step.dirs = &dirs;
  const FilePair files = UserFiles(dirs);
  step.users = fs::File::Open(files.source, kSrcUserSize);
  step.converted = fs::File::Create(files.target, kTgtUserSize);
  step.macros = OpenMacroSource(dirs);
  step.total = step.users.SizeRecords();
  // A part-record at the end is read as one more record: a short read.
  const std::int64_t bytes = step.users.SizeBytes();
  const std::int64_t records = (bytes + std::int64_t(kSrcUserSize) - 1) / std::int64_t(kSrcUserSize);
  {
    UnitPipeline pipe(UnitPipeline::Rehearsal::kStepEnds, run.workers.get(), run.options.keepGoing);
    for (std::int64_t first = 0; first < records; first += kUsersPerRange) {
      auto range = std::make_unique<UserRange>(step, first, std::min(records, first + kUsersPerRange));
      pipe.Prepare(*range, [&] { range->Prepare(); });
      pipe.Add(std::move(range));
    }
    pipe.ShowAll();
  }
  step.users.Close();
  step.converted.Close();
  if (step.macros.file) step.macros.file->Close();

  con::Write(" ... ");
  con::SetColor(color::kLightGreen);
}

}  // namespace wm
