#include "platform/console.h"

#include <optional>

#include "platform/exit.h"
#include "platform/face.h"
#include "platform/keyboard.h"

namespace wm {

namespace {

Screen g_screen;
Face* g_face = nullptr;
KeySource* g_keys = nullptr;
std::optional<std::uint8_t> g_pushedBack;

constexpr std::uint8_t kCtrlU = 0x15;

void Changed() {
  if (g_face) g_face->Refresh(false);
}

std::optional<std::uint8_t> NextByte() {
  if (g_pushedBack) {
    auto b = g_pushedBack;
    g_pushedBack.reset();
    return b;
  }
  if (!g_keys) return std::nullopt;
  return g_keys->Next();
}

[[noreturn]] void NoMoreInput() {
  if (g_screen.WhereX() != 1) g_screen.LineEnd();
  g_screen.Write("No more input: conversion stopped.");
  g_screen.LineEnd();
  ExitProgram(kExitStopped);
}

void WaitingForKey() {
  if (g_face) g_face->Refresh(true);
}

}  // namespace

void InstallConsole(Face* face, KeySource* keys) {
  g_face = face;
  g_keys = keys;
  g_pushedBack.reset();
}

void ResetConsole() {
  g_screen = Screen();
  g_face = nullptr;
  g_keys = nullptr;
  g_pushedBack.reset();
}

namespace con {

Screen& ScreenModel() { return g_screen; }

void Write(std::string_view text) { g_screen.Write(text); }

void WriteNumber(std::int64_t n) { Write(std::to_string(n)); }

void WriteLine(std::string_view text) {
  g_screen.Write(text);
  g_screen.LineEnd();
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

}  // namespace

std::uint8_t ReadKey() {
  WaitingForKey();
  std::optional<std::uint8_t> b = NextKey();
  if (!b) NoMoreInput();
  return *b;
}

// After an accepted Y or N from a pipe, its line end goes with it.
void SwallowLineEnd() {
  if (g_keys && g_keys->IsTerminal()) return;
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
  std::string line;
  WaitingForKey();
  for (;;) {
    std::optional<std::uint8_t> b = NextKey();
    if (!b) {
      if (line.empty()) NoMoreInput();
      break;
    }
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

void Flush() {
  if (g_face) g_face->Refresh(true);
}

}  // namespace con
}  // namespace wm
