#!/bin/sh
# Builds the explorer for 64-bit Windows with mingw-w64 into build-win/ (its
# zip is build-win/tavrel-explorer-*-windows-x86_64.zip) and runs the Windows
# build's tests under Wine: every test program of that build, on an Xvfb with
# a window manager, then the end-to-end test, which a Linux program (built in
# build-win/linux/) drives through XTest on an Xvfb of its own, in code
# pages 1252 and 932. Installs what is missing first. The Wine prefix, the
# test logs and the screenshots stay in build-win/.
set -eu
cd "$(dirname "$0")/.."
top=$PWD
win=$top/build-win
jobs=$(nproc)

export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all
# No offer to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Inside xvfb-run (see below): a window manager, then each test program once.
# A program passes when it exits with 0 and GoogleTest itself reports passed
# tests and no failed ones: a program that never ran reports nothing.
if [ "${1:-}" = "--test-programs-on-this-display" ]; then
  ready="$win/test-results/openbox.ready"
  rm -f "$ready"
  openbox --startup "touch $ready" >/dev/null 2>&1 &
  wm=$!
  i=0
  while [ ! -e "$ready" ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
  failed=""
  run() {  # run NAME LOG [ENV...]: the test program NAME.exe
    program=$(find "$win/tests" -name "$1.exe" | head -n 1)
    log=$2
    shift 2
    status=0
    (cd "$(dirname "$program")" && env "$@" timeout 900 wine "$program") >"$log" 2>&1 || status=$?
    summary=$(grep -a -E '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$log" | tr -d '\r' || true)
    if [ $status -eq 0 ] && [ -n "$summary" ] && ! grep -a -q '^\[  FAILED  \]' "$log"; then
      echo "test-windows: $(basename "$log" .log): ${summary#\[  PASSED  \] }"
    else
      echo "test-windows: $(basename "$log" .log) FAILED (exit $status; see $log)"
      grep -a -E '^\[  FAILED  \]|Failure' "$log" | tr -d '\r' | head -n 20 || true
      failed="$failed $(basename "$log" .log)"
    fi
  }
  for program in $(find "$win/tests" -name '*_tests.exe' | sort); do
    name=$(basename "$program" .exe)
    run "$name" "$win/test-results/$name.log"
  done
  # Once more in the code page of the system the explorer was made for (932).
  if [ -d "$win/locale/ja_JP.UTF-8" ]; then
    run win32_tests "$win/test-results/win32_tests-cp932.log" LC_ALL=ja_JP.UTF-8 LOCPATH="$win/locale"
  fi
  wineserver -k || true
  kill $wm 2>/dev/null || true
  wait $wm 2>/dev/null || true
  [ -z "$failed" ]
  exit $?
fi

scripts/install-deps.sh --windows

cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$win" -j "$jobs"
# The end-to-end test's driver runs on Linux.
cmake -S . -B "$win/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_BENCH=OFF -DTAVREL_WINDOWS_BUILD_DIR="$win"
cmake --build "$win/linux" -j "$jobs" --target wine_e2e_tests

# The Wine prefix, made once; and the Japanese locale, which gives Wine
# code page 932 (without it the Wine tests run in code page 1252).
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
[ -f "$WINEPREFIX/system.reg" ] || { echo "test-windows: no Wine prefix could be made"; exit 1; }
if [ ! -d "$win/locale/ja_JP.UTF-8" ]; then
  mkdir -p "$win/locale"
  localedef -i ja_JP -f UTF-8 "$win/locale/ja_JP.UTF-8" >/dev/null 2>&1 ||
    echo "test-windows: could not compile ja_JP.UTF-8; testing in code page 1252 only"
fi

mkdir -p "$win/test-results"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" --test-programs-on-this-display || status=1

log="$win/test-results/wine_e2e_tests.log"
if timeout 900 "$win/linux/tests/win32/wine_e2e_tests" >"$log" 2>&1 &&
  grep -q -E '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
  echo "test-windows: wine_e2e_tests: passed (screenshots in $win/screenshots)"
else
  echo "test-windows: wine_e2e_tests FAILED (see $log)"
  grep -E '^\[  FAILED  \]|Failure' -A4 "$log" | head -n 40 || true
  status=1
fi
exit $status
