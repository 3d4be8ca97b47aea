#include "platform/run/notices.h"

#include <algorithm>

#include "platform/files/dos_path.h"
#include "platform/files/rehearsal_store.h"

namespace wm::note {

namespace {

std::vector<Notice> g_all;
std::vector<Step> g_steps;
std::vector<Listener*> g_listeners;
thread_local Held* t_held = nullptr;

Step& Current() {
  if (g_steps.empty()) g_steps.push_back(Step{"Start", {}, 0, true});
  return g_steps.back();
}

}  // namespace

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
  g_all.push_back(std::move(n));
  for (Listener* l : g_listeners) l->OnNotice(g_all.back());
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

void BeginStep(std::string_view name) { g_steps.push_back(Step{std::string(name), {}, 0, true}); }

void Add(std::size_t counter, std::int64_t n) {
  if (t_held) {
    t_held->tallies[counter] += n;
    return;
  }
  Current().tallies[counter] += n;
}

void LeaveOut() { Current().ran = false; }

const std::vector<Notice>& All() { return g_all; }
const std::vector<Step>& Steps() { return g_steps; }

std::int64_t RaisedIn(const Step& s) {
  std::int64_t n = 0;
  for (std::int64_t k : s.raised) n += k;
  return n;
}

std::int64_t NoticeCount() {
  std::int64_t n = 0;
  for (const Step& s : g_steps) n += RaisedIn(s) - s.raised[std::size_t(Kind::kCut)] + (s.cuts > 0 ? 1 : 0);
  return n;
}

std::string Line(const Notice& n) {
  std::string line = n.text;
  if (!n.hostPath.empty() && line.find(n.hostPath) == std::string::npos) line += " (" + n.hostPath + ")";
  return line;
}

HoldNotices::HoldNotices(Held* into) : was_(t_held) { t_held = into; }
HoldNotices::~HoldNotices() { t_held = was_; }

void Release(Held& held) {
  Held h = std::move(held);
  held = Held{};
  for (Notice& n : h.notices) {
    if (n.kind == Kind::kCut)
      Cut(n.text, n.dosPath);
    else
      Raise(std::move(n));
  }
  Step& s = Current();
  s.cuts += h.cutsMore;
  for (std::size_t t = 0; t < h.tallies.size(); ++t) s.tallies[t] += h.tallies[t];
}

void Reset() {
  g_all.clear();
  g_steps.clear();
}

}  // namespace wm::note
