#!/bin/sh
# Builds the tree with the sanitizers and runs the tests there:
#   address  build-asan: address and undefined-behaviour checks, leak check at
#            exit; every test.
#   thread   build-tsan: the data-race checker; every test but the soak, which
#            runs on one thread and takes minutes there.
# Any report fails the test that caused it. Both builds when no argument is
# given. TAVREL_BUILD_JOBS sets the build's parallelism (default: all cores).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TAVREL_BUILD_JOBS:-$(nproc)}
scripts/install-deps.sh

build() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE="$2" -DTAVREL_BENCH=OFF
  cmake --build "$1" -j "$jobs"
}

run_address() {
  build build-asan address
  ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tests/sanitizers/asan.supp" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --test-dir build-asan --output-on-failure -j 2
}

run_thread() {
  build build-tsan thread
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j 2 -LE soak
}

[ $# -gt 0 ] || set -- address thread
for sanitizer in "$@"; do
  case "$sanitizer" in
    address) run_address ;;
    thread) run_thread ;;
    *) echo "usage: $0 [address] [thread]" >&2; exit 2 ;;
  esac
done
