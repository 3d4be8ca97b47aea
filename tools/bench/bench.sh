#!/usr/bin/env bash
# The benchmark: the converter against cp on one large sample installation.
#
#   tools/bench/bench.sh BUILD_DIR [SCALE] [REPEAT]
#
# Environment: WM2CV=path times another converter binary; COLD=1 drops the
# page cache before every timed run (where that is allowed); NOTICES=N sets
# the size of the board of notices (0 leaves it out); SKEWED=0 leaves out
# the skewed boards; MIN_SECONDS (default 5) and MAX_ROUNDS (default 20)
# bound the extra rounds of short pairs (see Method).
#
# Every figure is a pair, a conversion and the copy it is measured against:
#   - the whole conversion with piped answers against `cp -r` of the source
#     tree, and against the parallel copy of the same tree (PCOPY, default
#     BUILD_DIR/wm2cv-parallel-copy: 8 threads of copy_file_range, what
#     copying it can cost at best), which is a row of its own against
#     `cp -r`. A binary with --no-sync runs it with --no-sync; it then adds the
#     conversion as it runs by default (ending with syncfs) against `cp -r`
#     followed by `sync -f` of the copy (syncfs of its file system). A binary
#     with --jobs adds `--jobs 1` (with --no-sync if it has that) against
#     `cp -r`. The rehearsal (--check, same answers) and the same conversion
#     on a terminal (tmux, 80 x 25) are measured against the piped one.
#   - the message pass against `cp -r` of the message directory: the same
#     tree without MODEM.DAT, so the conversion stops in order (exit code 1)
#     right after the message bases (string table, area definitions, bases).
#   - the users step (USER.LST to USERS.DAT) against `cp -r` of USER.LST and
#     MACRO.LST, and the file areas with their listings (UPLOADS.DAT, the
#     .DIR files) against `cp -r` of those files. Each is measured by
#     subtraction: a whole conversion of a tree holding that step's input
#     and no other large one (BOARDS.DAT, USER.LST, UPLOADS.DAT emptied, the
#     message directory emptied, the .DIR files removed, except the step's
#     own), minus the median conversion of the tree with none of them (the
#     small steps, reported as a figure of its own; its median, not the
#     round's run, so that one disturbed run of it does not swing a round).
#   - a board of a million notices (NOTICES, default 1 000 000; 0 leaves it
#     out): the small sample with that many more file areas whose listings
#     are missing (wm2cv-sample --missing-listings), each area a notice. Its
#     conversion is set against `cp -r` of its tree and its rehearsal
#     against that conversion; what it is for is the peak resident memory,
#     which must not grow with the notices. The first round checks that
#     the log holds a line for every one.
#   - skewed boards (SKEWED=0 leaves them out), each the small sample with
#     one part made large (wm2cv-sample --shape): one area of 1 000 000
#     short messages, one listing of 500 000 entries, 200 000 users, 20 000
#     message areas. Each conversion is set against `cp -r` of its own tree;
#     what they show is a unit of work too big to share out, and the peak
#     resident memory, which must not grow with the number of areas.
#   The steps other than the whole conversion use --no-sync where the binary
#   has it, so they time the step's work alone.
#
# Method: REPEAT rounds (default 5), then extra rounds of the pairs whose
# size grows with the scale and of the skewed boards, as many as it takes
# for the median of their conversions in the full rounds to add up to
# MIN_SECONDS (at most MAX_ROUNDS rounds in all): at a small scale a run
# takes tens of milliseconds, and a few rounds of it are noise on a busy
# machine. In a round every pair runs its copy, then its conversion, and each timed run follows the same preparation: the
# output of the run before removed, a fresh tree for the conversion made
# (hard links to the generated source, the small target copied), `sync`,
# and with COLD=1 the page cache dropped. So the copy and the conversion
# both write into memory freed just before, and read the same files. A
# figure gives the median of each side and the median of the rounds' ratios
# (conversion / copy of the same round), with their range. Wall time is the
# shell's microsecond clock around /usr/bin/time, which gives the peak
# resident memory (the largest of the rounds).
#
# The converted tree's checksums (every file but the log, which carries the
# date) go to BUILD_DIR/bench-checksums.txt; the other whole conversions of
# the first round must give the same bytes. The figures go to
# BUILD_DIR/bench-results.txt.
set -euo pipefail
export LC_ALL=C  # a decimal point in $EPOCHREALTIME and in awk

build=${1:?usage: bench.sh BUILD_DIR [SCALE] [REPEAT]}
scale=${2:-30}
repeat=${3:-5}
cold=${COLD:-0}
notices=${NOTICES:-1000000}
min_seconds=${MIN_SECONDS:-5}
max_rounds=${MAX_ROUNDS:-20}
skewed=${SKEWED:-1}
shapes=(area listing users areas)
build=$(cd "$build" && pwd)
wm2cv=${WM2CV:-$build/wm2cv}
[[ $wm2cv == /* ]] || wm2cv=$PWD/$wm2cv  # the runs start in their own trees
sample=$build/wm2cv-sample
pcopy=${PCOPY:-$build/wm2cv-parallel-copy}
work=$build/bench
results=$build/bench-results.txt
checksums=$build/bench-checksums.txt
answers='Y\ncorvanta\nwendmoor\nY\n'
tmux_socket=wm2cv-bench-$$

# ---------------------------------------------------------------- checks

die() {
  echo "bench: $*" >&2
  exit 1
}

# die_with_log MESSAGE: stops the benchmark, showing the end of the last
# conversion's output.
die_with_log() {
  echo "bench: $1:" >&2
  tail "$work/log.txt" >&2 || true
  exit 1
}

expect_exit() {  # CODE WHAT: the last measured run ended with CODE
  [ "$m_rc" = "$1" ] || die_with_log "$2 ended with exit code $m_rc (expected $1)"
}

expect_text() {  # TEXT WHAT: the last conversion's output holds TEXT
  grep -qF -- "$1" "$work/log.txt" || die_with_log "$2 did not say \"$1\""
}

# has_option OPTION: the converter's --help lists OPTION.
has_option() {
  grep -Eq -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<<"$help"
}

# ----------------------------------------------------------- preparation

# strip_tree DIR PART...: DIR, a tree of hard links to the generated source,
# loses the named parts: messages (BOARDS.DAT emptied, the message directory
# emptied), users (USER.LST emptied), listings (UPLOADS.DAT emptied, every
# .DIR removed), modem (MODEM.DAT removed). A file is emptied by replacing
# its link with a new empty file, so the generated file keeps its bytes.
strip_tree() {
  local dir=$1 part
  shift
  for part in "$@"; do
    case $part in
      messages) empty_file "$dir/data/BOARDS.DAT"; find "$dir/msgs" -mindepth 1 -delete ;;
      users) empty_file "$dir/data/USER.LST" ;;
      listings) empty_file "$dir/data/UPLOADS.DAT"; find "$dir" -type f -iname '*.dir' -delete ;;
      modem) rm "$dir/data/MODEM.DAT" ;;
    esac
  done
}

empty_file() {
  rm "$1"
  : >"$1"
}

# make_tree NAME PART...: the tree NAME under trees/, the generated source
# without the named parts (see strip_tree).
make_tree() {
  local name=$1
  shift
  cp -al "$work/gen/wendmoor" "$work/trees/$name"
  strip_tree "$work/trees/$name" "$@"
}

# make_inputs NAME PATTERN...: inputs/NAME, hard links to the source files
# matching the patterns (case ignored) at their places in the tree: what a
# step reads, for its copy to copy.
make_inputs() {
  local name=$1 pattern
  shift
  mkdir -p "$work/inputs/$name"
  for pattern in "$@"; do
    (cd "$work/gen/wendmoor" && find . -type f -iname "$pattern" -exec cp -l --parents -t "$work/inputs/$name" {} +)
  done
}

drop_caches() {
  echo 3 >/proc/sys/vm/drop_caches
}

# cold_allowed: dropping the page cache works here (root, writable /proc).
cold_allowed() {
  [ -w /proc/sys/vm/drop_caches ] && drop_caches 2>/dev/null
}

# prepare TREE [CORVANTA]: the same preparation before every timed run,
# copy or conversion: the earlier output removed, a fresh tree for a
# conversion (wendmoor/ hard links to TREE, corvanta/ a real copy of the
# installer's small tree, CORVANTA or the generated one), all written out,
# and with COLD=1 the page cache dropped.
prepare() {
  rm -rf "$work/copy" "$work/run"
  mkdir "$work/run"
  cp -al "$1" "$work/run/wendmoor"
  cp -r "${2:-$work/gen/corvanta}" "$work/run/corvanta"
  sync
  [ "$cold" -eq 0 ] || drop_caches
}

# ------------------------------------------------------------- measuring

seconds_between() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'
}

# measure DIR CMD...: runs CMD in DIR with the answers piped in (cp ignores
# them) and its output into log.txt; sets m_secs (wall clock), m_kb (peak
# resident memory) and m_rc (exit code).
measure() {
  local dir=$1 start end
  shift
  pushd "$dir" >/dev/null
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M %x' -o "$work/time.out" "$@" < <(printf '%b' "$answers") >"$work/log.txt" 2>&1 || true
  end=$EPOCHREALTIME
  popd >/dev/null
  read -r m_kb m_rc < <(tail -1 "$work/time.out")
  m_secs=$(seconds_between "$start" "$end")
}

# The script the tmux pane runs: the conversion with piped answers and its
# screen on the pane's terminal; "seconds kilobytes exit-code" into $1.
write_pane_script() {
  cat >"$work/pane.sh" <<'EOF'
set -u
export LC_ALL=C
out=$1 answers=$2
shift 2
start=$EPOCHREALTIME
/usr/bin/time -f '%M %x' -o "$out.time" "$@" < <(printf '%b' "$answers") || true
end=$EPOCHREALTIME
read -r kb rc < <(tail -1 "$out.time")
awk -v a="$start" -v b="$end" -v kb="$kb" -v rc="$rc" 'BEGIN { printf "%.4f %s %s\n", b - a, kb, rc }' >"$out"
EOF
}

# measure_in_tmux OPTION...: measure's figures for the conversion run in a
# tmux pane of 80 x 25 in the run tree.
measure_in_tmux() {
  local out=$work/tmux.out cmd
  rm -f "$out"
  echo "(the screen of the tmux run is not kept)" >"$work/log.txt"
  cmd=$(printf '%q ' bash "$work/pane.sh" "$out" "$answers" "$wm2cv" "$@")
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/run" \
    "$cmd; tmux -L $tmux_socket wait-for -S done"
  tmux -L "$tmux_socket" wait-for 'done'
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  [ -s "$out" ] || die "the conversion in tmux left no figures"
  read -r m_secs m_kb m_rc <"$out"
}

# Per figure, the rounds' figures as space-separated lists.
declare -A copy_s conv_s conv_kb

record_copy() { copy_s[$1]+=" $m_secs"; }
record_conversion() { conv_s[$1]+=" $m_secs"; conv_kb[$1]+=" $m_kb"; }

# time_copy FIGURE TREE FROM [sync]: the copy side of a figure, `cp -r FROM`
# (and with "sync" syncfs of the copy's file system) after preparing TREE.
time_copy() {
  local figure=$1 tree=$2 from=$3 how=${4:-}
  prepare "$tree"
  if [ "$how" = sync ]; then
    # shellcheck disable=SC2016 # the arguments are expanded by sh
    measure "$work" sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$from" "$work/copy"
  else
    measure "$work" cp -r "$from" "$work/copy"
  fi
  expect_exit 0 "the copy for $figure"
  record_copy "$figure"
}

# time_parallel_copy FIGURE TREE: the parallel copy of TREE after preparing it.
time_parallel_copy() {
  prepare "$2"
  measure "$work" "$pcopy" "$2" "$work/copy" 8
  expect_exit 0 "the parallel copy for $1"
  copy_s[$1]+=" $m_secs"
  conv_kb[$1]+=" $m_kb"
}

# time_conversion FIGURE TREE OPTION...: the conversion side of a figure,
# a conversion of TREE that must complete.
time_conversion() {
  local figure=$1 tree=$2
  shift 2
  prepare "$tree"
  measure "$work/run" "$wm2cv" "$@"
  expect_exit 0 "the conversion ($figure)"
  expect_text "you should be ready to fire" "the conversion ($figure)"
  record_conversion "$figure"
}

time_message_pass() {
  prepare "$work/trees/nomodem"
  measure "$work/run" "$wm2cv" "${step_options[@]}"
  expect_exit 1 "the message pass"
  expect_text "MODEM.DAT" "the message pass"
  record_conversion messages
}

time_rehearsal() {
  prepare "$work/gen/wendmoor"
  measure "$work/run" "$wm2cv" --check
  expect_exit 0 "the rehearsal"
  expect_text "Verdict: the conversion would complete" "the rehearsal"
  record_conversion check
}

# The board of notices: its conversion (with the log, as by default), and
# in the first round the log must hold every area skipped.
time_notices_conversion() {
  prepare "$work/notices/wendmoor" "$work/notices/corvanta"
  measure "$work/run" "$wm2cv" "${step_options[@]}"
  expect_exit 0 "the conversion of $notices notices"
  expect_text "you should be ready to fire" "the conversion of $notices notices"
  record_conversion notices
  if [ "$1" -eq 1 ]; then
    local logged
    logged=$(grep -c 'not found, area skipped' "$work/run/corvanta/WM2CV.LOG" || true)
    [ "$logged" -ge "$notices" ] ||
      die "the log of the conversion of $notices notices holds $logged areas skipped"
  fi
}

time_notices_rehearsal() {
  prepare "$work/notices/wendmoor" "$work/notices/corvanta"
  measure "$work/run" "$wm2cv" --check
  expect_exit 0 "the rehearsal of $notices notices"
  expect_text "Verdict: the conversion would complete" "the rehearsal of $notices notices"
  record_conversion notices_check
}

time_terminal() {
  prepare "$work/gen/wendmoor"
  measure_in_tmux "${step_options[@]}"
  expect_exit 0 "the conversion in tmux"
  record_conversion term
}

# tree_checksums: md5 of every file of the run tree but the log (it carries
# the date and the command line), in name order.
tree_checksums() {
  (cd "$work/run" && find corvanta wendmoor -type f ! -name WM2CV.LOG -print0 | sort -z | xargs -0 md5sum)
}

# same_output FIGURE: the run tree holds what the first whole conversion
# wrote, byte for byte.
same_output() {
  tree_checksums >"$work/checksums.$1"
  cmp -s "$checksums" "$work/checksums.$1" || {
    cp "$work/checksums.$1" "$build/bench-checksums-$1.txt"
    die "the conversion ($1) wrote other bytes than the piped one: compare $checksums with $build/bench-checksums-$1.txt"
  }
}

# The runs whose time grows with the scale, in groups that run whole: a
# copy and its conversion; the parallel copy with the whole conversion,
# which is set against it. The rehearsal and the tmux run are set against
# the whole conversion of the same rounds, the rounds both ran (see
# per_round). Each takes the round number.
scaled_groups=(whole check term durable jobs1 messages users listings small)

group_whole() {
  local src=$work/gen/wendmoor
  time_copy whole "$src" "$src"
  time_conversion whole "$src" "${step_options[@]}"
  [ "$1" -gt 1 ] || tree_checksums >"$checksums"
  time_parallel_copy parallel "$src"
}

group_check() { time_rehearsal; }

group_term() { [ "$have_tmux" -eq 0 ] || time_terminal; }

group_durable() {
  [ "$have_nosync" -eq 1 ] || return 0
  local src=$work/gen/wendmoor
  time_copy durable "$src" "$src" sync
  time_conversion durable "$src"
  [ "$1" -gt 1 ] || same_output durable
}

group_jobs1() {
  [ "$have_jobs" -eq 1 ] || return 0
  local src=$work/gen/wendmoor
  time_copy jobs1 "$src" "$src"
  time_conversion jobs1 "$src" --jobs 1 "${step_options[@]}"
  [ "$1" -gt 1 ] || same_output jobs1
}

group_messages() {
  time_copy messages "$work/trees/nomodem" "$work/gen/wendmoor/msgs"
  time_message_pass
}

group_users() {
  time_copy users "$work/trees/users" "$work/inputs/users"
  time_conversion users "$work/trees/users" "${step_options[@]}"
}

group_listings() {
  time_copy listings "$work/trees/listings" "$work/inputs/listings"
  time_conversion listings "$work/trees/listings" "${step_options[@]}"
}

group_small() {
  time_copy small "$work/trees/small" "$work/trees/small"
  time_conversion small "$work/trees/small" "${step_options[@]}"
}

# round N: every pair once, each copy right before its conversion.
round() {
  local group
  for group in "${scaled_groups[@]}"; do "group_$group" "$1"; done
  if [ "$notices" -gt 0 ]; then
    time_copy notices "$work/notices/wendmoor" "$work/notices/wendmoor"
    time_notices_conversion "$1"
    time_notices_rehearsal
  fi
  if [ "$skewed" -ne 0 ]; then
    local shape
    for shape in "${shapes[@]}"; do
      time_copy "shape_$shape" "$work/shapes/$shape/wendmoor" "$work/shapes/$shape/wendmoor"
      time_shape_conversion "$shape"
    done
  fi
}

# rounds_wanted GROUP: the rounds a group of scaled pairs takes, from the
# median of its conversions in the full rounds: enough for them to add up
# to MIN_SECONDS, at least REPEAT, at most MAX_ROUNDS; 0 for a group not
# measured. A median, so that one disturbed run does not cut the rounds.
rounds_wanted() {
  [ -n "${conv_s[$1]:-}" ] || { echo 0; return; }
  lines "${conv_s[$1]}" | median | awk -v m="$min_seconds" -v lo="$repeat" -v hi="$max_rounds" '{
    n = $1 > 0 ? int(m / $1 + 0.999999) : hi
    if (n < lo) n = lo
    if (n > hi) n = hi
    print n }'
}

# extra_rounds: after the full rounds, more rounds of the short pairs
# alone, each group up to its rounds_wanted: a run of tens of milliseconds
# gives a ratio only a median of many rounds can hold still on a busy
# machine.
# The skewed boards take part as groups of their own (shape_NAME).
extra_rounds() {
  local i=$repeat group groups short=("${scaled_groups[@]}")
  declare -A wanted
  if [ "$skewed" -ne 0 ]; then
    local shape
    for shape in "${shapes[@]}"; do short+=("shape_$shape"); done
  fi
  for group in "${short[@]}"; do wanted[$group]=$(rounds_wanted "$group"); done
  while ((i < max_rounds)); do
    groups=()
    for group in "${short[@]}"; do
      ((i < wanted[$group])) && groups+=("$group")
    done
    ((${#groups[@]} > 0)) || break
    ((++i))
    echo "Round $i (short pairs: ${groups[*]})..."
    for group in "${groups[@]}"; do run_group "$group" "$i"; done
  done
}

# run_group GROUP N: a scaled group, or a skewed board's copy and conversion.
run_group() {
  case $1 in
    shape_*)
      time_copy "$1" "$work/shapes/${1#shape_}/wendmoor" "$work/shapes/${1#shape_}/wendmoor"
      time_shape_conversion "${1#shape_}"
      ;;
    *) "group_$1" "$2" ;;
  esac
}

# A skewed board's conversion, as the board of notices is run.
time_shape_conversion() {
  prepare "$work/shapes/$1/wendmoor" "$work/shapes/$1/corvanta"
  measure "$work/run" "$wm2cv" "${step_options[@]}"
  expect_exit 0 "the conversion of the board of shape $1"
  expect_text "you should be ready to fire" "the conversion of the board of shape $1"
  record_conversion "shape_$1"
}

# ------------------------------------------------------------- reporting

# shellcheck disable=SC2086 # split on purpose
lines() { printf '%s\n' $1; }  # a space-separated list, one a line

median() {
  sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

maximum() { sort -g | tail -1; }

# per_round OP A B: the rounds' A OP B ("-" or "/"), one a line, for the
# rounds both lists have (a list with extra rounds has them at its end).
per_round() {
  paste -d ' ' <(lines "$2") <(lines "$3") | awk -v op="$1" 'NF == 2 {
    if (op == "-") print $1 - $2; else if ($2 > 0) print $1 / $2; else print "nan" }'
}

# row LABEL AGAINST BASE_LIST TIMES_LIST KB_LIST: one figure: the medians
# of both sides, the median of the rounds' ratios and their range, the
# largest peak resident memory, the number of rounds.
row() {
  local ratios range
  ratios=$(per_round / "$4" "$3")
  range=$(printf '%.2f..%.2f' "$(sort -g <<<"$ratios" | head -1)" "$(maximum <<<"$ratios")")
  printf '%-36s %-30s %8.3f %8.3f %6.2f  %-13s %6s KB %6s\n' "$1" "$2" \
    "$(lines "$3" | median)" "$(lines "$4" | median)" "$(median <<<"$ratios")" "$range" "$(lines "$5" | maximum)" \
    "$(wc -l <<<"$ratios")"
}

# step_times NAME: the rounds' times of a step measured by subtraction:
# the conversion of its tree minus the median of the small steps.
step_times() {
  local small
  small=$(lines "${conv_s[small]}" | median)
  lines "${conv_s[$1]}" | awk -v s="$small" '{ printf "%s ", $1 - s }'
}

mb() { awk -v b="$1" 'BEGIN { printf "%.0f MB", b / 1048576 }'; }
bytes_of() { du -sb "$1" | cut -f1; }

shape_label() {
  case $1 in
    area) echo "1 area, 1 000 000 messages" ;;
    listing) echo "1 listing, 500 000 entries" ;;
    users) echo "200 000 users" ;;
    areas) echo "20 000 message areas" ;;
  esac
}

report_header() {
  echo "wm2cv benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs, load average $load_before at the start, $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"
  echo "converter: $wm2cv ($("$wm2cv" --version 2>&1 | head -1))"
  echo "installation: scale $scale, $messages messages ($(mb "$brd_bytes") of .BRD), source tree $(mb "$(bytes_of "$work/gen/wendmoor")"), message directory $(mb "$(bytes_of "$work/gen/wendmoor/msgs")"), USER.LST and MACRO.LST $(mb "$(bytes_of "$work/inputs/users")"), listings $(mb "$(bytes_of "$work/inputs/listings")") (generated in $gen_secs s)"
  [ "$skewed" -eq 0 ] || echo "skewed boards: the small sample with one part made large (wm2cv-sample --shape ${shapes[*]})"
  [ "$notices" -eq 0 ] || echo "board of notices: the small sample and $notices file areas whose listings are missing, source tree $(mb "$(bytes_of "$work/notices/wendmoor")")"
  echo "$cache_note"
  echo "$options_note"
  echo "rounds: $repeat, then more of the short pairs, enough for their median conversion to add up to $min_seconds s (at most $max_rounds rounds); copy and conversion alternated, each after the same preparation; medians of each side, median and range of the rounds' ratios"
}

report_table() {
  local step=${step_options[*]:+ ${step_options[*]}}
  printf '%-36s %-30s %8s %8s %6s  %-13s %9s %6s\n' "conversion" "against" "copy s" "conv s" "ratio" "range" "peak RSS" "rounds"
  row "whole, piped$step" "cp -r of the source tree" "${copy_s[whole]}" "${conv_s[whole]}" "${conv_kb[whole]}"
  row "parallel copy, 8 threads" "cp -r of the source tree" "${copy_s[whole]}" "${copy_s[parallel]}" "${conv_kb[parallel]}"
  row "whole, piped$step" "the parallel copy" "${copy_s[parallel]}" "${conv_s[whole]}" "${conv_kb[whole]}"
  [ "$have_nosync" -eq 0 ] ||
    row "whole, piped (ends with syncfs)" "cp -r + sync -f of the copy" "${copy_s[durable]}" "${conv_s[durable]}" "${conv_kb[durable]}"
  [ "$have_jobs" -eq 0 ] ||
    row "whole, piped, --jobs 1$step" "cp -r of the source tree" "${copy_s[jobs1]}" "${conv_s[jobs1]}" "${conv_kb[jobs1]}"
  row "message pass$step" "cp -r of the message directory" "${copy_s[messages]}" "${conv_s[messages]}" "${conv_kb[messages]}"
  row "users step *$step" "cp -r of USER.LST, MACRO.LST" "${copy_s[users]}" "$(step_times users)" "${conv_kb[users]}"
  row "file areas and listings *$step" "cp -r of UPLOADS.DAT, *.DIR" "${copy_s[listings]}" "$(step_times listings)" "${conv_kb[listings]}"
  row "the small steps$step" "cp -r of that tree" "${copy_s[small]}" "${conv_s[small]}" "${conv_kb[small]}"
  row "rehearsal (--check)" "the piped whole conversion" "${conv_s[whole]}" "${conv_s[check]}" "${conv_kb[check]}"
  if [ "$notices" -gt 0 ]; then
    row "$notices notices$step" "cp -r of that tree" "${copy_s[notices]}" "${conv_s[notices]}" "${conv_kb[notices]}"
    row "$notices notices, rehearsal" "their conversion" "${conv_s[notices]}" "${conv_s[notices_check]}" "${conv_kb[notices_check]}"
  fi
  if [ "$skewed" -ne 0 ]; then
    local shape
    for shape in "${shapes[@]}"; do
      row "$(shape_label "$shape")$step" "cp -r of that tree" "${copy_s[shape_$shape]}" "${conv_s[shape_$shape]}" "${conv_kb[shape_$shape]}"
    done
  fi
  if [ "$have_tmux" -eq 1 ]; then
    row "whole, tmux 80x25$step" "the piped whole conversion" "${conv_s[whole]}" "${conv_s[term]}" "${conv_kb[term]}"
  else
    echo "tmux run skipped: tmux is not installed"
  fi
  echo "* a conversion of a tree with only this step's large input, minus the median of the small steps"
}

report_runs() {
  local figure
  echo "runs (s), copy | conversion, in round order:"
  for figure in whole durable jobs1 messages users listings small notices ${shapes[*]/#/shape_}; do
    [ -n "${copy_s[$figure]:-}" ] || continue
    echo "  $figure:${copy_s[$figure]} |${conv_s[$figure]}"
  done
  echo "  parallel copy:${copy_s[parallel]}"
  echo "  rehearsal:${conv_s[check]}"
  [ "$notices" -eq 0 ] || echo "  rehearsal of the notices:${conv_s[notices_check]}"
  [ "$have_tmux" -eq 0 ] || echo "  tmux:${conv_s[term]}"
}

report() {
  report_header
  echo
  report_table
  echo
  local whole_target=0.9
  if [ "$scale" -ge 100 ]; then whole_target=0.5; elif [ "$scale" -ge 30 ]; then whole_target=0.7; fi
  echo "targets: whole conversion --no-sync <= $whole_target x cp -r at this scale (0.5 at scale 100, 0.7 at 30, 0.9 at 3) and within 1.5 x the parallel copy from scale 30 up; with its syncfs <= 0.8 x cp -r and sync; each skewed board <= 1.0 x cp -r of its tree; peak RSS <= 16 MB in every row; terminal <= 1.10 x piped; rehearsal <= 0.5 x the conversion"
  report_runs
}

# ------------------------------------------------------------------ main

if [ ! -x "$wm2cv" ] || [ ! -x "$sample" ] || [ ! -x "$pcopy" ]; then die "build first (make)"; fi
[ -x /usr/bin/time ] || die "/usr/bin/time is needed (Debian: apt-get install time)"
have_tmux=1
command -v tmux >/dev/null || have_tmux=0

help=$("$wm2cv" --help 2>&1 || true)
have_nosync=0 have_jobs=0
has_option --no-sync && have_nosync=1
has_option --jobs && have_jobs=1
step_options=()
[ "$have_nosync" -eq 0 ] || step_options=(--no-sync)
options_note="options: --no-sync $([ "$have_nosync" -eq 1 ] && echo "measured" || echo "not in this binary: no figures with and without syncfs"); --jobs $([ "$have_jobs" -eq 1 ] && echo "measured (default and 1)" || echo "not in this binary: no --jobs 1 figure")"

cache_note="page cache: warm"
if [ "$cold" = 1 ]; then
  if cold_allowed; then
    cache_note="page cache: cold, dropped before every timed run"
  else
    cache_note="page cache: warm; COLD=1 asked, but dropping the page cache is not allowed here (it needs root and a writable /proc/sys/vm/drop_caches)"
    cold=0
  fi
else
  cold=0
fi
echo "$cache_note"
echo "$options_note"

rm -rf "$work"
mkdir -p "$work/trees"
trap 'tmux -L "$tmux_socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
write_pane_script
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)

echo "Generating the installation (scale $scale)..."
measure "$work" "$sample" "$work/gen" --scale "$scale" --seed 1
expect_exit 0 "wm2cv-sample"
gen_secs=$(printf '%.1f' "$m_secs")
make_tree nomodem modem
make_tree users messages listings
make_tree listings messages users
make_tree small messages users listings
make_inputs users user.lst macro.lst
make_inputs listings uploads.dat '*.dir'
if [ "$notices" -gt 0 ]; then
  echo "Generating the board of $notices notices..."
  measure "$work" "$sample" "$work/notices" --missing-listings "$notices"
  expect_exit 0 "wm2cv-sample --missing-listings"
fi
if [ "$skewed" -ne 0 ]; then
  mkdir -p "$work/shapes"
  for shape in "${shapes[@]}"; do
    echo "Generating the skewed board: $(shape_label "$shape")..."
    measure "$work" "$sample" "$work/shapes/$shape" --shape "$shape"
    expect_exit 0 "wm2cv-sample --shape $shape"
  done
fi
brd_bytes=$(find "$work/gen/wendmoor/msgs" -iname '*.brd' -printf '%s\n' | awk '{ n += $1 } END { printf "%d", n }')
messages=$(find "$work/gen/wendmoor/msgs" -iname '*.mix' -printf '%s\n' | awk '{ n += $1 / 25 } END { print n }')
sync

for ((i = 1; i <= repeat; ++i)); do
  echo "Round $i of $repeat..."
  round "$i"
done
extra_rounds

report | tee "$results"
echo "(written to $results; checksums of the converted tree in $checksums)"
