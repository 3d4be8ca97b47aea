#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, side by side.
#   fuzz/run.sh BUILD_DIR SECONDS
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what
# it finds in BUILD_DIR/fuzz-corpus/<target>/; a failing input goes to
# BUILD_DIR/fuzz-artifacts/. Exits 1 when any target failed.
set -uo pipefail
build=${1:?build directory}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch/wm2cv-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
pids=()
names=()
for bin in "$build"/fuzz/*_fuzz; do
  name=$(basename "$bin")
  mkdir -p "$build/fuzz-corpus/$name" "$scratch/$name"
  TMPDIR="$scratch/$name" "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
    "$build/fuzz-corpus/$name" "$here/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
if [ ${#pids[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/${names[$i]}.log" | grep -o '[0-9]*$')
    printf '%-24s ok   %s runs\n' "${names[$i]}" "${runs:-?}"
  else
    failed=1
    printf '%-24s FAILED (log: %s)\n' "${names[$i]}" "$build/fuzz-logs/${names[$i]}.log"
    grep -E 'ERROR|runtime error|check failed|Test unit written' "$build/fuzz-logs/${names[$i]}.log" | head -5
  fi
done
exit $failed
