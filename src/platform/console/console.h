// The console the converters write to: the screen model behind it, the faces
// that show it (a terminal, a plain transcript, the log) and the keyboard.
// Converters and the driver use only these calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/screen.h"

namespace wm::con {

void Write(std::string_view text);
// A string from a data file: every byte is a character on the screen (its
// code-page glyph), so no control byte in it can move the cursor.
void WriteData(std::string_view text);
// A text of this machine's (a host path, an answer typed, or a path built
// from them): in a UTF-8 locale each UTF-8 character is shown as its
// code-page character, or '?' where there is none, and keeps its bytes for
// the transcript and the log; every other byte is shown as WriteData shows it.
void WriteHost(std::string_view text);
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
// keys. When the input has ended the run's hook ends the program (see
// con::SetHooks in face.h).
std::uint8_t ReadKey();
// One line with echo, at most 255 bytes kept. Backspace and Delete take
// back a character (all the bytes of a UTF-8 one in a UTF-8 locale), Ctrl-U
// the whole answer; escape sequences and the
// other control keys are ignored. An input that ends while the answer is
// empty ends the program as in ReadKey; a last line without its line end is
// the answer. On a terminal, a line end that is the first key after a
// one-key answer (see SwallowLineEnd) belongs to that answer and is dropped.
std::string ReadLine();
// After a yes/no key: drops the line end that follows it, so "Y\n/dir\n"
// and "Y/dir\n" answer alike. From a pipe or a file it is taken now; on a
// terminal the next ReadLine drops it if it is the first key typed.
void SwallowLineEnd();

// True once a key or an answer was read from an interactive console: the
// run asked the operator something there.
bool AskedOnTerminal();

// A point where the screen is consistent, such as the end of a progress
// update: the terminal may be refreshed here (at most about 30 times a
// second). Line ends are such points too. Writes in between are never shown
// half done.
void Tick();

// Shows the latest state now (before a wait and at the end).
void Flush();

// The model itself, for the faces and the tests.
Screen& ScreenModel();

// True when someone is at a terminal: the screen is drawn on one and the
// keys come from one.
bool Interactive();

// While paging, on an interactive console, a text longer than the window
// stops at each window-full with "-- more --" on the bottom row, so no row
// scrolls away unseen. Keys typed before the prompt showed are dropped;
// Space or Enter shows the next page; q, a lone Esc or the run's interrupt
// (see InterruptPagerFromSignal) leaves the rest unshown: paging ends and
// the terminal keeps that page (Face::Hold) while the rest still reaches
// the other faces. Other keys are ignored. Elsewhere paging changes nothing.
void BeginPaging();
void EndPaging();
// For the interrupt's signal handler, safe in one: while the pager waits
// for its key, the interrupt is its key to leave, and this returns true
// (the run goes on); otherwise false.
bool InterruptPagerFromSignal();

// While muted, every write (and WhereX, WhereY, GotoXY) works on a scratch
// copy of the screen that no face sees; Unmute puts the screen back as it
// was before Mute. Nested calls count. The rehearsal runs the conversion's
// steps this way.
void Mute();
void Unmute();

// While one lives, the lines that the rows written become whole go out
// together when it ends, in one write per face where they fit: for the few
// rows of one item shown at once. Scopes nest; the outermost one counts.
class LinesTogether {
 public:
  LinesTogether();
  ~LinesTogether();
  LinesTogether(const LinesTogether&) = delete;
  LinesTogether& operator=(const LinesTogether&) = delete;
};

}  // namespace wm::con
