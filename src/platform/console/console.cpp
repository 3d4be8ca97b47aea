#include "platform/console/console.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/console/face.h"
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

// Every write of text passes here: byte by byte while the pager may stop it.
// `glyphs`: data, every byte shown as its character (see con::WriteData).
void Emit(std::string_view text, bool glyphs = false) {
  if (!g_pager.Active()) {
    if (glyphs)
      g_screen.WriteGlyphs(text);
    else
      g_screen.Write(text);
    return;
  }
  for (char c : text) {
    if (glyphs)
      g_screen.WriteGlyphs(std::string_view(&c, 1));
    else
      g_screen.Write(std::string_view(&c, 1));
    if (g_pager.Active()) g_pager.Check();
  }
}

// Lines the faces need said, at a row start.
void SayFaceMessages() {
  if (g_muteDepth > 0) return;
  for (std::size_t i = 0; i < g_faces.size(); ++i) {
    std::string m = g_faces[i]->TakeMessage();
    if (m.empty()) continue;
    Emit(m, true);  // a face's message names a path: data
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

void WriteData(std::string_view text) { Emit(text, true); }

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

std::string ReadLine() {
  Asking();
  std::string line;
  WaitingForKey();
  bool afterOneKey = std::exchange(g_afterOneKey, false);
  for (;;) {
    std::optional<std::uint8_t> b = NextKey();
    if (!b) {
      if (line.empty()) NoMoreInput();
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
      do {
        if (line.empty()) break;
        line.pop_back();
        g_screen.Write("\b \b");
      } while (*b == kCtrlU);
    } else if (*b < 0x20) {
      // Tab and the other control keys are not part of an answer.
    } else if (line.size() < 255) {
      line += char(*b);
      g_screen.Write(std::string_view(reinterpret_cast<const char*>(&*b), 1));
    }
    WaitingForKey();
  }
  g_screen.LineEnd();
  return line;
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
