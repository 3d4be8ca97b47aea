// The console the converters write to: the screen model behind it, the face
// that shows it (a terminal or a plain transcript) and the keyboard.
// Converters and the driver use only these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace wm::con {

void Write(std::string_view text);
void WriteNumber(std::int64_t n);
// Text followed by a line end (13 10); WriteLine() alone is a blank line.
void WriteLine(std::string_view text = {});
void SetColor(int foreground);
void SetBackground(int background);
void ClearScreen();
void SetWindow(int left, int top, int right, int bottom);
void ClearWindow();
void ClearToEndOfRow();
// Cursor position relative to the text window, 1-based.
int WhereX();
int WhereY();
void GotoXY(int x, int y);

// One key without echo; escape sequences (arrows, function keys) are no
// keys. Ends the program with "No more input: conversion stopped." and exit
// code 1 when the input has ended.
std::uint8_t ReadKey();
// One line with echo, at most 255 characters kept. Backspace and Delete
// take back a character, Ctrl-U the whole answer; escape sequences and the
// other control keys are ignored.
std::string ReadLine();
// After a yes/no key from a pipe or a file: drops the line end that follows
// it, so "Y\n/dir\n" and "Y/dir\n" answer alike.
void SwallowLineEnd();

// A point where the screen is consistent, such as the end of a progress
// update: the terminal may be refreshed here (at most about 30 times a
// second). Line ends are such points too. Writes in between are never shown
// half done.
void Tick();

// Shows the latest state now (before a wait and at the end).
void Flush();

// The model itself, for the faces and the tests.
Screen& ScreenModel();

}  // namespace wm::con
