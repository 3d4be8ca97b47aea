#!/bin/sh
# Holds the sources to the arrows of the house: which folder may include
# which. Prints every include that runs against them and fails if any does.
#   driver   -> convert, common, platform (every wing)
#   convert  -> common, platform (every wing)
#   common   -> common only
#   platform/run     -> run, files, console, outcome
#   platform/files   -> files, outcome
#   platform/console -> console
#   platform/outcome -> outcome
# Usage: include_arrows.sh [SOURCE_ROOT] (the folder that holds src/).
root=${1:-.}
cd "$root/src" || exit 2

allowed() {  # allowed FROM_FOLDER INCLUDED_PATH
  case "$1" in
    driver) case "$2" in driver/* | convert/* | common/* | platform/*) return 0 ;; esac ;;
    convert) case "$2" in convert/* | common/* | platform/*) return 0 ;; esac ;;
    common) case "$2" in common/*) return 0 ;; esac ;;
    platform/run) case "$2" in platform/run/* | platform/files/* | platform/console/* | platform/outcome/*) return 0 ;; esac ;;
    platform/files) case "$2" in platform/files/* | platform/outcome/*) return 0 ;; esac ;;
    platform/console) case "$2" in platform/console/*) return 0 ;; esac ;;
    platform/outcome) case "$2" in platform/outcome/*) return 0 ;; esac ;;
  esac
  return 1
}

status=0
found=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort); do
  case "$file" in
    platform/*) from=$(echo "$file" | cut -d/ -f1-2) ;;
    *) from=$(echo "$file" | cut -d/ -f1) ;;
  esac
  case "$from" in
    driver | convert | common | platform/run | platform/files | platform/console | platform/outcome) ;;
    *) echo "$file: in no folder of the house"; status=1; continue ;;
  esac
  found=$((found + 1))
  for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    if ! allowed "$from" "$inc"; then
      echo "$file includes $inc: $from may not include that"
      status=1
    fi
  done
done
[ "$found" -gt 0 ] || { echo "no sources under $root/src"; exit 2; }
exit $status
