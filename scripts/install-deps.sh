#!/bin/sh
# Installs the Debian packages that building, running and testing the explorer
# need, and only those that are missing; with --windows, also those of the
# Windows build and its tests under Wine. As root it runs apt-get; otherwise
# it prints the one command to run. Quick and silent when everything is there.
set -eu

# build: compiler, CMake, X11 (its events read through XCB) with MIT-SHM, FreeType and fontconfig, HarfBuzz
#        (shaping) and FriBidi (text direction), fonts (DejaVu for Latin,
#        Greek, Cyrillic, Arabic and Hebrew, Droid fallback for CJK),
#        GoogleTest, Benchmark
# run:   xdg-utils (xdg-open opens files)
# tests: Xvfb with xauth, XTest to drive the real pointer, a window manager
#        (openbox) to close the program from, desktop-file-validate for the
#        installed desktop entry; Python for the include-graph check; clang
#        with libFuzzer and its sanitizer run-times for the fuzz targets
packages="g++ cmake make pkg-config libx11-dev libx11-xcb-dev libxcb1-dev libxext-dev libfreetype-dev
libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core fonts-droid-fallback libgtest-dev
libbenchmark-dev xdg-utils xvfb xauth libxtst-dev openbox desktop-file-utils python3 clang libfuzzer-14-dev
libclang-rt-14-dev"

# --windows, build: the mingw-w64 cross compiler for 64-bit Windows;
#        GoogleTest's sources, which the Windows build compiles with it
# --windows, tests: 64-bit Wine; the X libraries its display driver loads at
#        run time; a small window manager (openbox), without which Wine waits
#        two seconds whenever it hides a window; locales, to compile the
#        Japanese locale that gives Wine code page 932
windows_packages="g++-mingw-w64-x86-64 googletest wine wine64 libxrender1
libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 openbox
locales"

case "${1:-}" in
  "") ;;
  --windows) packages="$packages $windows_packages" ;;
  *) echo "usage: scripts/install-deps.sh [--windows]" >&2; exit 2 ;;
esac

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
  echo "  sudo apt-get install --no-install-recommends $missing"
  exit 1
fi
