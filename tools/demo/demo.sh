#!/usr/bin/env bash
# make demo: a sample pair of installations in BUILD/demo and the converter
# started on it, for a newcomer to answer its questions by hand. The
# converter clears the terminal, so the answers are kept in sight while it
# runs: in the window's title, and in a small pane below when the demo runs
# inside tmux with room to spare.
set -u
build=${1:-build}
demo=$build/demo
answers="Y, then corvanta, then wendmoor, then Y"

rm -rf "$demo"
"$build/wm2cv-sample" "$demo" >/dev/null || exit 1

cat <<TEXT

A sample Wendmoor 2.7 installation is in $demo/wendmoor and a freshly
installed Corvanta 1.00 in $demo/corvanta. The converter asks four questions:

   Would you like to continue?                  Y
   Where is your copy of CORVANTA.DAT located?  corvanta   (and Enter)
   Where is your copy of STATUS.DAT located?    wendmoor   (and Enter)
   Convert your message bases?                  Y

The converter clears the screen: the answers stay in the window's title
while it runs.
TEXT
printf 'Press Enter to start.'
read -r _ || true

pane=
if [ -t 1 ]; then
  # The title as it was is kept on the terminal's title stack (where the
  # terminal has one) and put back afterwards.
  printf '\033[22;0t\033]0;wm2cv demo - answer %s\007' "$answers"
  if [ -n "${TMUX:-}" ] && command -v tmux >/dev/null && [ "$(tput lines 2>/dev/null || echo 0)" -ge 32 ]; then
    pane=$(tmux split-window -d -v -l 6 -P -F '#{pane_id}' \
      "printf '\\n  wm2cv demo - the answers:\\n  %s\\n' '$answers'; exec sleep 86400" 2>/dev/null) || pane=
  fi
fi

(cd "$demo" && ../wm2cv)
rc=$?

[ -n "$pane" ] && tmux kill-pane -t "$pane" 2>/dev/null
[ -t 1 ] && printf '\033]0;\007\033[23;0t'

echo
[ "$rc" -ne 0 ] && echo "The converter ended with exit code $rc."
echo "The converted Corvanta installation is in $demo/corvanta (the sample"
echo "source stays in $demo/wendmoor)."
if [ -f "$demo/corvanta/WM2CV.LOG" ]; then
  echo "The log of the run is there too: $demo/corvanta/WM2CV.LOG"
else
  echo "The log of the run, WM2CV.LOG, goes there too (beside CORVANTA.DAT)."
fi
exit 0
