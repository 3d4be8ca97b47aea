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
bool g_muted = false;
Screen g_unmuted;  // the real screen while muted

void Changed() {
  if (g_face && !g_muted) g_face->Refresh(false);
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
  if (g_face && !g_muted) g_face->Refresh(true);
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

void WriteData(std::string_view text) { g_screen.WriteGlyphs(text); }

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

std::uint8_t ReadKey() {
  WaitingForKey();
  std::optional<std::uint8_t> b = NextByte();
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
    std::optional<std::uint8_t> b = NextByte();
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
    if (*b == 8 || *b == 127) {
      if (!line.empty()) {
        line.pop_back();
        g_screen.Write("\b \b");
      }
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
  if (g_face && !g_muted) g_face->Refresh(true);
}

void Mute() {
  if (g_muted) return;
  g_unmuted = g_screen;
  g_screen.onRowScrollOut = nullptr;
  g_screen.onWindowClear = nullptr;
  g_screen.onWindowSet = nullptr;
  g_muted = true;
}

void Unmute() {
  if (!g_muted) return;
  g_screen = g_unmuted;
  g_muted = false;
}

}  // namespace con
}  // namespace wm
