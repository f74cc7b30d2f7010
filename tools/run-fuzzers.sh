#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time on its corpus. A crash, a sanitizer
# report or a hang (one input running longer than the timeout) fails the run.
set -e
# Absolute, because each target runs inside the build folder (where it leaves crash inputs, also
# for a target that works in a folder of its own).
build="$(cd "$1" && pwd)"
seconds="${2:-30}"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
for target in "$build"/*_fuzz; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  seeds="$root/fuzz/corpus/$name"
  work="$build/corpus-$name"
  mkdir -p "$work"
  # Words a target's inputs are made of (option names, keywords), where the target has them.
  dict=""
  [ -f "$root/fuzz/$name.dict" ] && dict="-dict=$root/fuzz/$name.dict"
  echo "== $name ($seconds s)"
  if ! (cd "$build" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/" $dict "$work" "$seeds" >"$build/$name.log" 2>&1); then
    tail -n 60 "$build/$name.log"
    status=1
  else
    tail -n 3 "$build/$name.log"
  fi
done
exit $status
