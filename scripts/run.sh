#!/bin/sh
# Installs what is missing, builds the explorer and starts it on $DISPLAY from
# the folder that holds its two pictures. The Release build goes to
# build-release/, apart from the test build in build/.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF
cmake --build build-release -j "$(nproc)" --target tavrel-explorer
cd build-release/app
exec ./tavrel-explorer
