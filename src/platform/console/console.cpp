#include "platform/console/console.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console/face.h"
#include "platform/console/host_text.h"
#include "platform/console/keyboard.h"

namespace wm {

// The escape sequences' reading, with the keys' (further down).
namespace con {
namespace {
bool KeyPending();
void SkipEscapeSequence();
}  // namespace
}  // namespace con

namespace {

Screen g_screen;
std::vector<Face*> g_faces;
KeySource* g_keys = nullptr;
std::optional<std::uint8_t> g_pushedBack;
con::Hooks g_hooks;

// Muting: the screen as it stood at the first Mute, put back by the last
// Unmute; in between the faces are neither refreshed nor told of rows.
int g_muteDepth = 0;
Screen g_unmuted;
constexpr std::uint8_t kCtrlU = 0x15;
constexpr std::uint8_t kEsc = 0x1B;

// A key or an answer has been read from a terminal someone looks at.
bool g_askedOnTerminal = false;
// The last thing read was a one-key answer on a terminal: a line end typed
// right after it (Y and then Enter, out of habit) is not an answer.
bool g_afterOneKey = false;
// True while the pager waits for its key: an interrupt then leaves the
// pager, not the run. Read by a signal handler.
std::atomic<bool> g_pagerWaits{false};

void Changed() {
  if (g_muteDepth > 0) return;
  for (Face* f : g_faces) f->Refresh(false);
}

std::optional<std::uint8_t> NextByte() {
  if (g_pushedBack) {
    auto b = g_pushedBack;
    g_pushedBack.reset();
    return b;
  }
  if (!g_keys) return std::nullopt;
  // While the program waits, the operator may change the installation.
  if (g_hooks.keyRead) g_hooks.keyRead();
  return g_keys->Next();
}

// The run ends in its hook; a console left without one cannot go on.
[[noreturn]] void NoMoreInput() {
  if (g_hooks.inputEnded) g_hooks.inputEnded();
  std::abort();
}

void WaitingForKey() {
  if (g_muteDepth > 0) return;
  for (Face* f : g_faces) f->Refresh(true);
}

// The pager: keeps the row of the oldest row written since the operator
// last saw the window whole, and stops the output when that row has reached
// the top and the cursor the bottom, before it could scroll away.
class Pager : public ScreenReader {
 public:
  void Begin() {
    if (active_) return;
    active_ = true;
    unseenTop_ = g_screen.CursorRow();
    g_screen.AddReader(this);
  }
  void End() {
    if (!active_) return;
    active_ = false;
    g_screen.RemoveReader(this);
  }
  bool Active() const { return active_ && g_muteDepth == 0 && con::Interactive(); }
  // After each byte written while active.
  void Check() {
    const Screen& s = g_screen;
    if (s.WindowBottom() > s.WindowTop() && s.CursorRow() == s.WindowBottom() &&
        unseenTop_ <= s.WindowTop())
      Wait();
  }

 private:
  void OnRowScrollOut(int) override {
    if (unseenTop_ > g_screen.WindowTop()) --unseenTop_;
  }
  void OnWindowClear() override { unseenTop_ = g_screen.WindowTop(); }
  void OnWindowSet() override { unseenTop_ = g_screen.WindowTop(); }

  void Wait();

  bool active_ = false;
  int unseenTop_ = 1;
};

Pager g_pager;

// The pager's key: Space or Enter for the next page, q or Esc (or an
// interrupt) to leave the rest unshown; nullopt when the keys have ended.
// Other keys, escape sequences among them, are no answer to the prompt.
enum class PagerKey { kNextPage, kLeave };

std::optional<PagerKey> ReadPagerKey() {
  for (;;) {
    g_pagerWaits.store(true);
    std::optional<std::uint8_t> b = NextByte();
    g_pagerWaits.store(false);
    if (!b) return std::nullopt;
    switch (*b) {
      case ' ':
      case '\r':
      case '\n': return PagerKey::kNextPage;
      case 'q':
      case 'Q':
      case kInterruptKey: return PagerKey::kLeave;
      case kEsc:
        if (!con::KeyPending()) return PagerKey::kLeave;  // a lone Esc
        con::SkipEscapeSequence();
        break;
      default: break;
    }
  }
}

void Pager::Wait() {
  Screen& s = g_screen;
  const int row = s.WindowBottom();
  std::array<Cell, Screen::kCols> saved;
  for (int c = 1; c <= Screen::kCols; ++c) saved[std::size_t(c - 1)] = s.At(c, row);
  const int x = s.WhereX(), y = s.WhereY();
  const std::uint8_t attr = s.Attribute();
  s.GotoXY(1, row - s.WindowTop() + 1);
  s.Write("-- more --");
  WaitingForKey();
  // Keys typed before the prompt was there were not meant for it.
  g_pushedBack.reset();
  g_keys->Discard();
  std::optional<PagerKey> key = ReadPagerKey();
  for (int c = 1; c <= Screen::kCols; ++c) s.SetCell(c, row, saved[std::size_t(c - 1)]);
  s.GotoXY(x, y);
  s.SetForeground(attr & 0x0F);
  s.SetBackground(attr >> 4);
  unseenTop_ = row;
  if (!key) End();  // the keys have ended: the rest is written whole
  WaitingForKey();
  if (key == PagerKey::kLeave) {
    // The rest goes on into the model, for the log and a transcript; the
    // terminal keeps this page.
    End();
    for (Face* f : g_faces)
      if (f->IsTerminal()) f->Hold();
  }
}

// How a text's bytes become cells: the program's own text with its control
// bytes, data (every byte a character, see con::WriteData), or the host's
// text (see con::WriteHost).
enum class Text { kOwn, kData, kHost };

void Put(std::string_view text, Text kind, bool utf8) {
  switch (kind) {
    case Text::kOwn: g_screen.Write(text); break;
    case Text::kData: g_screen.WriteGlyphs(text); break;
    case Text::kHost: g_screen.WriteHost(text, utf8); break;
  }
}

// Every write of text passes here: a character at a time while the pager
// may stop it.
void Emit(std::string_view text, Text kind = Text::kOwn) {
  const bool utf8 = kind == Text::kHost && HostIsUtf8();
  if (!g_pager.Active()) return Put(text, kind, utf8);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = std::max<std::size_t>(1, utf8 ? Utf8CharLength(text, i) : 0);
    Put(text.substr(i, n), kind, utf8);
    i += n;
    if (g_pager.Active()) g_pager.Check();
  }
}

// Lines the faces need said, at a row start.
void SayFaceMessages() {
  if (g_muteDepth > 0) return;
  for (std::size_t i = 0; i < g_faces.size(); ++i) {
    std::string m = g_faces[i]->TakeMessage();
    if (m.empty()) continue;
    Emit(m, Text::kHost);  // a face's message names a path of this machine
    Emit("\r\n");
  }
}

}  // namespace

void InstallConsole(Face* face, KeySource* keys) {
  g_faces.clear();
  if (face) g_faces.push_back(face);
  g_keys = keys;
  g_pushedBack.reset();
}

void AddFace(Face* face) {
  if (face && std::find(g_faces.begin(), g_faces.end(), face) == g_faces.end())
    g_faces.push_back(face);
}

void RemoveFace(Face* face) { g_faces.erase(std::remove(g_faces.begin(), g_faces.end(), face), g_faces.end()); }

void ResetConsole() {
  g_pager.End();
  if (g_muteDepth > 0) {
    g_muteDepth = 0;
    g_screen.PauseReaders(false);
  }
  g_screen = Screen();
  g_faces.clear();
  g_keys = nullptr;
  g_pushedBack.reset();
  g_hooks = con::Hooks();
  g_askedOnTerminal = false;
  g_afterOneKey = false;
}

namespace con {

void SetHooks(Hooks hooks) { g_hooks = std::move(hooks); }

Screen& ScreenModel() { return g_screen; }

void Write(std::string_view text) { Emit(text); }

void WriteData(std::string_view text) { Emit(text, Text::kData); }

void WriteHost(std::string_view text) { Emit(text, Text::kHost); }

void WriteNumber(std::int64_t n) { Write(std::to_string(n)); }

void WriteLine(std::string_view text) {
  Emit(text);
  Emit("\r\n");
  SayFaceMessages();
  Changed();
}

void SetColor(int foreground) { g_screen.SetForeground(foreground); }
void SetBackground(int background) { g_screen.SetBackground(background); }

void ClearScreen() { g_screen.ClearScreen(); }

void SetWindow(int left, int top, int right, int bottom) {
  g_screen.SetWindow(left, top, right, bottom);
}

void ClearWindow() { g_screen.ClearWindow(); }

void ClearToEndOfRow() { g_screen.ClearToEndOfRow(); }

int WhereX() { return g_screen.WhereX(); }
int WhereY() { return g_screen.WhereY(); }
void GotoXY(int x, int y) { g_screen.GotoXY(x, y); }

namespace {

// How long a lone Esc waits for the rest of a sequence it may start.
constexpr int kEscapeWaitMs = 50;

bool KeyPending() { return g_pushedBack || (g_keys && g_keys->Pending(kEscapeWaitMs)); }

// Drops the rest of an escape sequence after its Esc: Esc [ parameters
// final byte (arrows, Delete, function keys), Esc O x (keypad, F1 to F4) and
// Esc with one printable key (Alt and a key). A lone Esc (nothing follows
// soon) is dropped alone; a control byte after it is a key of its own.
void SkipEscapeSequence() {
  if (!KeyPending()) return;
  std::optional<std::uint8_t> b = NextByte();
  if (!b) return;
  if (*b == '[') {
    while (KeyPending()) {
      std::optional<std::uint8_t> c = NextByte();
      if (!c) return;
      if (*c >= 0x40 && *c <= 0x7E) return;  // the final byte
      if (*c < 0x20 || *c > 0x3F) {           // not a parameter or intermediate
        if (*c < 0x20) g_pushedBack = c;
        return;
      }
    }
    return;
  }
  if (*b == 'O') {
    if (KeyPending()) {
      std::optional<std::uint8_t> c = NextByte();
      if (c && *c < 0x20) g_pushedBack = c;
    }
    return;
  }
  if (*b < 0x20 || *b == 0x7F) g_pushedBack = b;
}

// The next key byte with escape sequences taken out; nullopt at the end.
std::optional<std::uint8_t> NextKey() {
  for (;;) {
    std::optional<std::uint8_t> b = NextByte();
    if (!b || *b != 0x1B) return b;
    SkipEscapeSequence();
  }
}

// A key or an answer is wanted: on an interactive console the run has
// asked the operator something.
void Asking() {
  if (g_muteDepth == 0 && Interactive()) g_askedOnTerminal = true;
}

}  // namespace

std::uint8_t ReadKey() {
  Asking();
  g_afterOneKey = false;
  WaitingForKey();
  std::optional<std::uint8_t> b = NextKey();
  if (!b) NoMoreInput();
  return *b;
}

// After an accepted Y or N from a pipe, its line end goes with it; on a
// terminal the line end comes later, if at all, and the next answer drops it.
void SwallowLineEnd() {
  if (g_keys && g_keys->IsTerminal()) {
    g_afterOneKey = true;
    return;
  }
  std::optional<std::uint8_t> b = NextByte();
  if (!b) return;
  if (*b == '\n') return;
  if (*b == '\r') {
    std::optional<std::uint8_t> c = NextByte();
    if (c && *c != '\n') g_pushedBack = c;
    return;
  }
  g_pushedBack = b;
}

namespace {

// An answer as it is typed: its bytes and where each character begins, so
// that Backspace takes back a whole character. In a UTF-8 locale the bytes
// of a character come together before it is shown; a byte that cannot
// belong to one is a character of its own.
class Answer {
 public:
  explicit Answer(bool utf8) : utf8_(utf8) {}
  const std::string& Text() const { return line_; }
  bool Empty() const { return line_.empty() && partial_.empty(); }
  void Add(std::uint8_t b) {
    if (!utf8_ || b < 0x80) {
      Whole();
      return Keep(std::string(1, char(b)));
    }
    if (!partial_.empty() && (b & 0xC0) != 0x80) Whole();
    partial_ += char(b);
    if (partial_.size() == 1 && Expected(b) == 0) return Whole();
    if (partial_.size() < Expected(std::uint8_t(partial_[0]))) return;
    Whole();
  }
  // Drops the bytes of a character not ended yet (never shown); false when
  // there were none.
  bool DropPartial() {
    if (partial_.empty()) return false;
    partial_.clear();
    return true;
  }
  // The last character taken back; false when there was none.
  bool TakeBack() {
    if (starts_.empty()) return false;
    line_.resize(starts_.back());
    starts_.pop_back();
    return true;
  }
  // The bytes of a character begun and never ended, each a character.
  void Whole() {
    if (partial_.empty()) return;
    const std::string p = std::move(partial_);
    partial_.clear();
    if (Utf8CharLength(p, 0) == p.size()) return Keep(p);
    for (char c : p) Keep(std::string(1, c));
  }

 private:
  static std::size_t Expected(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
  }
  void Keep(const std::string& ch) {
    if (line_.size() + ch.size() > 255) return;
    starts_.push_back(line_.size());
    line_ += ch;
    if (ch.size() == 1 && !utf8_)
      g_screen.Write(ch);
    else
      g_screen.WriteHost(ch, utf8_);
  }
  bool utf8_;
  std::string line_;
  std::string partial_;
  std::vector<std::size_t> starts_;
};

}  // namespace

std::string ReadLine() {
  Asking();
  Answer answer(HostIsUtf8());
  WaitingForKey();
  bool afterOneKey = std::exchange(g_afterOneKey, false);
  for (;;) {
    std::optional<std::uint8_t> b = NextKey();
    if (!b) {
      if (answer.Empty()) NoMoreInput();
      break;
    }
    // A lone Enter right after a one-key answer belonged to that answer.
    const bool first = std::exchange(afterOneKey, false);
    if (first && (*b == '\r' || *b == '\n')) continue;
    if (*b == '\r') {
      // A terminal sends CR alone; from a pipe a CR LF pair is one line end.
      if (!(g_keys && g_keys->IsTerminal())) {
        std::optional<std::uint8_t> c = NextByte();
        if (c && *c != '\n') g_pushedBack = c;
      }
      break;
    }
    if (*b == '\n') break;
    if (*b == 8 || *b == 127 || *b == kCtrlU) {
      // Backspace and Delete take back one character, Ctrl-U all of them.
      if (answer.DropPartial() && *b != kCtrlU) continue;
      do {
        if (!answer.TakeBack()) break;
        g_screen.Write("\b \b");
      } while (*b == kCtrlU);
    } else if (*b < 0x20) {
      // Tab and the other control keys are not part of an answer.
    } else {
      answer.Add(*b);
    }
    WaitingForKey();
  }
  answer.Whole();
  g_screen.LineEnd();
  return answer.Text();
}

void Tick() { Changed(); }

void Flush() { WaitingForKey(); }

bool AskedOnTerminal() { return g_askedOnTerminal; }

bool InterruptPagerFromSignal() {
  if (!g_pagerWaits.load()) return false;
  InterruptKeyWaitFromSignal();
  return true;
}

bool Interactive() {
  if (!g_keys || !g_keys->IsTerminal()) return false;
  return std::any_of(g_faces.begin(), g_faces.end(), [](Face* f) { return f->IsTerminal(); });
}

void BeginPaging() { g_pager.Begin(); }
void EndPaging() { g_pager.End(); }

namespace {
int g_together = 0;
}  // namespace

LinesTogether::LinesTogether() {
  if (g_together++ == 0)
    for (Face* f : g_faces) f->HoldLines(true);
}

LinesTogether::~LinesTogether() {
  if (--g_together == 0)
    for (Face* f : g_faces) f->HoldLines(false);
}

void Mute() {
  if (g_muteDepth++ > 0) return;
  g_unmuted = g_screen;
  g_screen.PauseReaders(true);
}

void Unmute() {
  if (g_muteDepth == 0 || --g_muteDepth > 0) return;
  g_screen = g_unmuted;
  g_screen.PauseReaders(false);
}

}  // namespace con
}  // namespace wm
