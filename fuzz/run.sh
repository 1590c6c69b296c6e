#!/bin/sh
# Runs the fuzz target: first on every kept regression input, then for a
# while from a seed corpus of the project's fixtures and examples.
# usage: run.sh <fuzzer> <source dir> <work dir> <dictionary> <seconds> [libFuzzer flags...]
set -eu
fuzzer=$1 root=$2 work=$3 dictionary=$4 seconds=$5
shift 5

rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"

# Every fixture and example file is one seed, named by its place in the tree.
for top in "$root/tests/fixtures" "$root/examples" "$root/fuzz/seeds"; do
  [ -d "$top" ] || continue
  find "$top" -type f -print | while IFS= read -r file; do
    name=$(printf '%s' "${file#"$root"/}" | tr '/ ' '__')
    cp "$file" "$work/seeds/$name"
  done
done

if [ -n "$(ls -A "$root/fuzz/regressions" 2>/dev/null)" ]; then
  "$fuzzer" -artifact_prefix="$work/artifacts/" "$root"/fuzz/regressions/*
fi

exec "$fuzzer" -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
  -dict="$dictionary" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" \
  "$work/corpus" "$work/seeds"
