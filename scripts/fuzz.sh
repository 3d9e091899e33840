#!/bin/sh
# Builds the fuzz targets with clang into build-fuzz/ and runs each on its
# checked-in seeds for the given seconds (default 20). New inputs go to
# build-fuzz/fuzz-work/<target>/, crash reproducers to
# build-fuzz/fuzz-crashes/; the checked-in corpus is only read. Fails when
# any target finds a crash or a broken property.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-20}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds]" >&2; exit 2 ;;
esac

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target fuzzers

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
mkdir -p "$build/fuzz-crashes"
failed=""
for name in text_helpers drive_paths bmp utf8; do
  corpus="fuzz/corpus/$name"
  target="$build/fuzz/fuzz_$name"
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" "$work" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$name-" >"$build/fuzz-$name.log" 2>&1; then
    tail -n 60 "$build/fuzz-$name.log" >&2
    failed="$failed $name"
  fi
  grep -E '^stat::number_of_executed_units' "$build/fuzz-$name.log" | sed "s/^/fuzz: $name: /" || true
done
if [ -n "$failed" ]; then
  echo "fuzz: failed:$failed (reproducers in $build/fuzz-crashes/)" >&2
  exit 1
fi
echo "fuzz: no crash"
