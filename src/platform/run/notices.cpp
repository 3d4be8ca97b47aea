#include "platform/run/notices.h"

#include <algorithm>

#include "platform/files/dos_path.h"
#include "platform/files/rehearsal_store.h"

namespace wm::note {

struct StreamAccess {
  static std::vector<Notice>& All(Stream& s) { return s.all_; }
  static std::vector<Step>& Steps(Stream& s) { return s.steps_; }
};

namespace {

// What is raised outside any run (a test of one piece) goes to a stream of
// its own.
Stream g_outside;
// The run's stream: one pointer for the process, as a process runs one run
// at a time; set by CurrentStream.
Stream* g_current = &g_outside;
// The readers outlive a run (the standard error's lines last as long as
// the process) and hear whichever stream is current.
std::vector<Listener*> g_listeners;
thread_local Held* t_held = nullptr;
bool g_releasing = false;  // on the conductor, the only thread that releases

std::vector<Notice>& AllOf() { return StreamAccess::All(*g_current); }
std::vector<Step>& StepsOf() { return StreamAccess::Steps(*g_current); }

Step& Current() {
  std::vector<Step>& steps = StepsOf();
  if (steps.empty()) steps.push_back(Step{"Start", {}, 0, true});
  return steps.back();
}

}  // namespace

CurrentStream::CurrentStream(Stream& stream) : was_(g_current) { g_current = &stream; }
CurrentStream::~CurrentStream() { g_current = was_; }

void Listen(Listener* l) { g_listeners.push_back(l); }

void Unlisten(Listener* l) {
  g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), l), g_listeners.end());
}

void Raise(Notice n) {
  if (t_held) {
    t_held->notices.push_back(std::move(n));
    return;
  }
  if (n.hostPath.empty() && !n.dosPath.empty()) {
    dos::Resolved r = dos::Resolve(n.dosPath);
    n.hostPath = r.host;
    // A file only the rehearsal has written is named as the conversion
    // would have created it, so both name it alike.
    if (r.error == 0 && !r.exists) {
      const std::string name = r.host.substr(r.host.find_last_of('/') + 1);
      // (Not when it was written by another name, through a link whose end
      // this is: the conversion would find it here under this name.)
      if (std::optional<fs::rehearsal::Facts> e = fs::rehearsal::Look(r.parentHost, name))
        if (dos::UpperAscii(e->host.substr(e->host.find_last_of('/') + 1)) == dos::UpperAscii(name))
          n.hostPath = e->host;
    }
  }
  Step& s = Current();
  n.step = s.name;
  if (++s.raised[std::size_t(n.kind)] > kKeptPerKind) {
    for (Listener* l : g_listeners) l->OnNotice(n);
    return;
  }
  std::vector<Notice>& all = AllOf();
  all.push_back(std::move(n));
  for (Listener* l : g_listeners) l->OnNotice(all.back());
}

void Raise(Kind kind, std::string text, std::string dosPath, std::string advice) {
  Notice n;
  n.kind = kind;
  n.text = std::move(text);
  n.dosPath = std::move(dosPath);
  n.advice = std::move(advice);
  Raise(std::move(n));
}

void Cut(std::string_view what, std::string_view dosPath) {
  if (t_held) {
    // No step shows more than the first few, and none of a unit's past
    // its own first few could be among them.
    if (t_held->cutsKept < kCutsShown) {
      ++t_held->cutsKept;
      Notice n;
      n.kind = Kind::kCut;
      n.text = std::string(what);
      n.dosPath = std::string(dosPath);
      t_held->notices.push_back(std::move(n));
    } else {
      ++t_held->cutsMore;
    }
    return;
  }
  Step& s = Current();
  if (++s.cuts <= kCutsShown) Raise(Kind::kCut, std::string(what), std::string(dosPath));
}

void BeginStep(std::string_view name) { StepsOf().push_back(Step{std::string(name), {}, 0, true}); }

void Add(std::size_t counter, std::int64_t n) {
  if (t_held) {
    t_held->tallies[counter] += n;
    return;
  }
  Current().tallies[counter] += n;
}

void LeaveOut() { Current().ran = false; }

const std::vector<Notice>& All() { return AllOf(); }
const std::vector<Step>& Steps() { return StepsOf(); }

std::int64_t RaisedIn(const Step& s) {
  std::int64_t n = 0;
  for (std::int64_t k : s.raised) n += k;
  return n;
}

Counts CountsIn(const Step& s) {
  Counts c;
  for (std::size_t k = 0; k < kKinds; ++k) {
    if (Kind(k) == Kind::kCut) continue;  // counted whole below
    (WeightOf(Kind(k)) == Weight::kWarning ? c.warnings : c.notes) += s.raised[k];
  }
  c.notes += s.cuts;
  return c;
}

Counts RunCounts() {
  Counts c;
  for (const Step& s : StepsOf()) {
    const Counts one = CountsIn(s);
    c.warnings += one.warnings;
    c.notes += one.notes;
  }
  return c;
}

std::string Line(const Notice& n) {
  std::string line = n.text;
  if (!n.hostPath.empty() && line.find(n.hostPath) == std::string::npos) line += " (" + n.hostPath + ")";
  return line;
}

HoldNotices::HoldNotices(Held* into) : was_(t_held) { t_held = into; }
HoldNotices::~HoldNotices() { t_held = was_; }

bool Releasing() { return g_releasing; }

void Release(Held& held) {
  Held h = std::move(held);
  held = Held{};
  if (!h.notices.empty()) {
    // Ended however the raising ends (a listener running out of memory).
    struct Together {
      Together() { g_releasing = true; }
      ~Together() {
        g_releasing = false;
        for (Listener* l : g_listeners) l->OnReleased();
      }
    } together;
    for (Notice& n : h.notices) {
      if (n.kind == Kind::kCut)
        Cut(n.text, n.dosPath);
      else
        Raise(std::move(n));
    }
  }
  Step& s = Current();
  s.cuts += h.cutsMore;
  for (std::size_t t = 0; t < h.tallies.size(); ++t) s.tallies[t] += h.tallies[t];
}

}  // namespace wm::note
