#!/bin/sh
# Installs the Debian packages that building, running and testing the explorer
# need, and only those that are missing. As root it runs apt-get; otherwise it
# prints the one command to run. Quick and silent when everything is there.
set -eu

# build: compiler, CMake, X11 with MIT-SHM, FreeType and fontconfig, fonts
#        (DejaVu for Latin, Droid fallback for CJK), GoogleTest, Benchmark
# run:   xdg-utils (xdg-open opens files)
# tests: Xvfb with xauth, XTest to drive the real pointer; clang with
#        libFuzzer and its sanitizer run-times for the fuzz targets
packages="g++ cmake make pkg-config libx11-dev libxext-dev libfreetype-dev
libfontconfig-dev fonts-dejavu-core fonts-droid-fallback libgtest-dev
libbenchmark-dev xdg-utils xvfb xauth libxtst-dev clang libfuzzer-14-dev
libclang-rt-14-dev"

have=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $packages 2>/dev/null |
  awk '$1 == "ii" { print $2 }' || true)
missing=""
for p in $packages; do
  echo "$have" | grep -qx "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "install-deps: installing $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "install-deps: missing packages; run:"
  echo "  sudo apt-get install $missing"
  exit 1
fi
