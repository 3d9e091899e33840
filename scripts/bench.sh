#!/bin/sh
# Builds the benchmarks in Release into build-bench/ and runs them all: each
# figure is printed beside a floor measured in the same run and its target.
# Arguments name a subset: open, frame, program (the explorer under Xvfb),
# close (the explorer under openbox, closed from it), follow (the explorer
# under Xvfb while 100,000 files are made in its shown folder and removed).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tavrel-bench tavrel-explorer >/dev/null
exec build-bench/bench/tavrel-bench "$@"
