// The signals that end, stop and continue a run.
#pragma once

namespace wm {

// Ctrl-C, Ctrl-\, a termination or a hang-up ends the run at once:
// temporary files removed, the terminal restored, exit code 130 for Ctrl-C
// and 128 + the signal's number for the others, which also leave the line
// "Conversion stopped by signal SIGTERM." (or SIGQUIT, SIGHUP) on the
// standard error. Ctrl-C while the pager waits for its key only leaves the
// pager (see con::InterruptPagerFromSignal). Ctrl-Z restores the terminal
// before the stop; the continue puts raw keys back, redraws the screen and has the listings trusted
// within a step looked at again (files may have changed meanwhile); a
// resized window is redrawn too. A closed output pipe is not a reason to
// stop, nor a file-size limit: the write fails instead, as on a full disk.
void InstallExitSignals();

}  // namespace wm
