#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a fuzz target: first on every kept regression input, then for a while
# from the kept corpus and the seeds. New inputs go to <work dir>/corpus,
# findings to <work dir>/artifacts; the source tree is only read.
# usage: run.sh <load|values|import> <fuzzer> <source dir> <work dir> <dictionary> <seconds> [libFuzzer flags...]
set -eu
target=$1 fuzzer=$2 root=$3 work=$4 dictionary=$5 seconds=$6
shift 6

case $target in
  # The project's fixtures and examples are whole configurations.
  load) seeds="tests/fixtures examples fuzz/seeds/load" maxLength=32768 ;;
  # Short texts; the wildcard matcher is quadratic in them.
  values) seeds="fuzz/seeds/values" maxLength=1024 ;;
  # A format's letter, then a file of another program of the node.
  import) seeds="fuzz/seeds/import" maxLength=16384 ;;
  *) echo "run.sh: unknown target $target (load, values or import)" >&2; exit 2 ;;
esac

rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"

# Every seed file is one input, named by its place in the tree.
for top in $seeds; do
  top="$root/$top"
  [ -d "$top" ] || continue
  find "$top" -type f -print | while IFS= read -r file; do
    name=$(printf '%s' "${file#"$root"/}" | tr '/ ' '__')
    cp "$file" "$work/seeds/$name"
  done
done

regressions="$root/fuzz/regressions/$target"
if [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
  "$fuzzer" -artifact_prefix="$work/artifacts/" "$regressions"/*
fi

kept="$root/fuzz/corpus/$target"
[ -d "$kept" ] || kept=
# libFuzzer writes new inputs to the first directory only.
exec "$fuzzer" -max_total_time="$seconds" -max_len="$maxLength" -timeout=10 -rss_limit_mb=2048 \
  -dict="$dictionary" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$@" \
  "$work/corpus" ${kept:+"$kept"} "$work/seeds"
