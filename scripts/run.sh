#!/bin/sh
# Installs what is missing, builds the explorer and starts it on $DISPLAY from
# the folder that holds its two pictures.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target tavrel-explorer
cd build/app
exec ./tavrel-explorer
