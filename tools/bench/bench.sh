#!/usr/bin/env bash
# The benchmark: a large sample installation, converted with piped answers,
# against `cp -r` of the same source tree; the message pass on its own
# against `cp -r` of the message directory; and the whole conversion once
# more on a terminal (tmux, 80 x 25).
#
#   tools/bench/bench.sh BUILD_DIR [SCALE] [REPEAT]
#
# Every figure is the median of REPEAT runs (default 3). Wall time and peak
# resident memory come from /usr/bin/time. Each conversion runs in a fresh
# tree of hard links to the one generated installation (the converted
# listings and CORVANTA.DAT are replaced by new files, so the generated
# files stay as they were), so every run and every copy reads the same
# files. The message pass is timed by a second conversion of the same tree
# without MODEM.DAT: it stops in order (exit code 1) right after the message
# bases, so it times the string table, the area definitions and the message
# bases.
# WM2CV=path runs another converter binary on the same installation.
set -euo pipefail

build=${1:?usage: bench.sh BUILD_DIR [SCALE] [REPEAT]}
scale=${2:-20}
repeat=${3:-3}
build=$(cd "$build" && pwd)
wm2cv=${WM2CV:-$build/wm2cv}
sample=$build/wm2cv-sample
work=$build/bench
results=$build/bench-results.txt
answers='Y\ncorvanta\nwendmoor\nY\n'

[ -x "$wm2cv" ] && [ -x "$sample" ] || { echo "bench: build first (make)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is needed (Debian: apt-get install time)" >&2; exit 1; }
have_tmux=1
command -v tmux >/dev/null || have_tmux=0

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# timed OUT CMD...: runs CMD under /usr/bin/time, its output into OUT;
# prints "seconds kilobytes exit-code".
timed() {
  local into=$1 out=$work/time.$$
  shift
  /usr/bin/time -f '%e %M %x' -o "$out" "$@" >"$into" 2>&1 || true
  tail -1 "$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -g | tail -1; }

# A tree for one conversion: the generated source as hard links, the
# target as a real copy (it is small: the installer's CORVANTA.DAT).
fresh_run() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp -al "$work/gen/wendmoor" "$work/run/wendmoor"
  cp -r "$work/gen/corvanta" "$work/run/corvanta"
  sync
}

convert_piped() {
  (cd "$work/run" && printf "$answers" | timed "$work/log.txt" "$wm2cv")
}

# check_exit CODE WHAT [EXPECTED]: stops the benchmark when a run did not
# end with the expected exit code (default 0).
check_exit() {
  [ "$1" = "${3:-0}" ] || { echo "bench: $2 ended with exit code $1:" >&2; tail "$work/log.txt" >&2; exit 1; }
}

echo "Generating the installation (scale $scale)..."
read -r gen _ rc < <(timed /dev/null "$sample" "$work/gen" --scale "$scale" --seed 1)
check_exit "$rc" "wm2cv-sample"
sync
src_bytes=$(du -sb "$work/gen/wendmoor" | cut -f1)
msg_bytes=$(du -sb "$work/gen/wendmoor/msgs" | cut -f1)
brd_bytes=$(find "$work/gen/wendmoor/msgs" -iname '*.brd' -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n }')
messages=$(find "$work/gen/wendmoor/msgs" -iname '*.mix' -printf '%s\n' | awk '{ n += $1 / 25 } END { print n }')

declare -a cp_all cp_msgs conv conv_rss msg msg_rss check check_rss term term_rss
for ((i = 0; i < repeat; ++i)); do
  echo "Round $((i + 1)) of $repeat..."
  rm -rf "$work/copy"; sync
  read -r t _ rc < <(timed /dev/null cp -r "$work/gen/wendmoor" "$work/copy"); cp_all+=("$t")
  check_exit "$rc" "cp"
  rm -rf "$work/copy"; sync
  read -r t _ rc < <(timed /dev/null cp -r "$work/gen/wendmoor/msgs" "$work/copy"); cp_msgs+=("$t")
  check_exit "$rc" "cp"
  rm -rf "$work/copy"

  fresh_run
  read -r t k rc < <(convert_piped); conv+=("$t"); conv_rss+=("$k")
  check_exit "$rc" "the conversion"
  grep -q "you should be ready to fire" "$work/log.txt" || { echo "bench: the conversion did not finish:" >&2; tail "$work/log.txt" >&2; exit 1; }
  if [ "$i" -eq 0 ]; then
    (cd "$work/run" && find corvanta wendmoor -type f | LC_ALL=C sort | xargs md5sum) >"$build/bench-checksums.txt"
  fi

  # The rehearsal of the same installation: reads what the conversion
  # reads, writes nothing.
  fresh_run
  read -r t k rc < <(cd "$work/run" && printf "$answers" | timed "$work/log.txt" "$wm2cv" --check); check+=("$t"); check_rss+=("$k")
  check_exit "$rc" "the rehearsal"
  grep -q "Verdict: the conversion would complete" "$work/log.txt" || { echo "bench: the rehearsal found a problem:" >&2; tail "$work/log.txt" >&2; exit 1; }

  fresh_run
  rm "$work/run/wendmoor/data/MODEM.DAT"
  read -r t k rc < <(convert_piped); msg+=("$t"); msg_rss+=("$k")
  check_exit "$rc" "the message pass" 1
  grep -q "MODEM.DAT" "$work/log.txt" || { echo "bench: the message pass did not end at MODEM.DAT:" >&2; tail "$work/log.txt" >&2; exit 1; }

  if [ "$have_tmux" -eq 1 ]; then
    fresh_run
    sock=wm2cv-bench-$$
    rm -f "$work/time.tmux"
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -c "$work/run" \
      "printf '$answers' | /usr/bin/time -f '%e %M %x' -o '$work/time.tmux' '$wm2cv'; tmux -L $sock wait-for -S done"
    tmux -L "$sock" wait-for done
    tmux -L "$sock" kill-server 2>/dev/null || true
    read -r t k rc < <(tail -1 "$work/time.tmux"); term+=("$t"); term_rss+=("$k")
    check_exit "$rc" "the conversion in tmux"
  fi
done

m_cp_all=$(printf '%s\n' "${cp_all[@]}" | median)
m_cp_msgs=$(printf '%s\n' "${cp_msgs[@]}" | median)
m_conv=$(printf '%s\n' "${conv[@]}" | median)
m_msg=$(printf '%s\n' "${msg[@]}" | median)
r_conv=$(printf '%s\n' "${conv_rss[@]}" | maximum)
r_msg=$(printf '%s\n' "${msg_rss[@]}" | maximum)
m_check=$(printf '%s\n' "${check[@]}" | median)
r_check=$(printf '%s\n' "${check_rss[@]}" | maximum)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

{
  echo "wm2cv benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs"
  echo "converter: $wm2cv"
  echo "installation: scale $scale, $messages messages ($brd_bytes bytes of .BRD), source tree $((src_bytes / 1048576)) MB, message directory $((msg_bytes / 1048576)) MB (generated in ${gen%% *} s)"
  echo "median of $repeat runs; peak RSS is the largest of the runs"
  echo
  printf '%-34s %9s %9s %10s\n' "" "wall s" "ratio" "peak RSS"
  printf '%-34s %9s %9s %10s\n' "cp -r of the source tree" "$m_cp_all" "1.00" "-"
  printf '%-34s %9s %9s %7s KB\n' "whole conversion, piped" "$m_conv" "$(ratio "$m_conv" "$m_cp_all")" "$r_conv"
  printf '%-34s %9s %9s %7s KB\n' "rehearsal (--check), piped" "$m_check" "$(ratio "$m_check" "$m_cp_all")" "$r_check"
  printf '%-34s %9s %9s %10s\n' "cp -r of the message directory" "$m_cp_msgs" "1.00" "-"
  printf '%-34s %9s %9s %7s KB\n' "message pass, piped" "$m_msg" "$(ratio "$m_msg" "$m_cp_msgs")" "$r_msg"
  if [ "$have_tmux" -eq 1 ]; then
    m_term=$(printf '%s\n' "${term[@]}" | median)
    r_term=$(printf '%s\n' "${term_rss[@]}" | maximum)
    printf '%-34s %9s %9s %7s KB\n' "whole conversion, tmux 80x25" "$m_term" "$(ratio "$m_term" "$m_cp_all")" "$r_term"
    echo
    echo "terminal / piped: $(ratio "$m_term" "$m_conv")"
  else
    echo
    echo "terminal run skipped: tmux is not installed"
  fi
  echo
  echo "rehearsal / conversion: $(ratio "$m_check" "$m_conv")"
  echo
  echo "targets: whole conversion <= 1.5 x the copy; peak RSS < 16 MB; terminal <= 1.10 x piped; rehearsal <= the conversion"
  runs="runs (s): cp ${cp_all[*]} | conversion ${conv[*]} | cp msgs ${cp_msgs[*]} | message pass ${msg[*]} | rehearsal ${check[*]}"
  [ "$have_tmux" -eq 0 ] || runs="$runs | tmux ${term[*]}"
  echo "$runs"
} | tee "$results"
echo "(written to $results; checksums of the converted tree in $build/bench-checksums.txt)"
