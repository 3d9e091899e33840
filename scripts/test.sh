#!/bin/sh
# Installs what is missing, builds everything into build/ and runs every test;
# fails when the tests leave a process running (scripts/leaves-nothing.py).
#
# --desktop: the same on a machine with a desktop installed and from inside a
# user's session there. It installs two desktops' file managers and what they
# bring (scripts/install-deps.sh --desktop-peers), then runs all of the above
# with a display (an Xvfb) and a session bus of the user's already running and
# HOME a scratch folder of the user's; it fails when the suite leaves a file
# in that HOME or a name on the user's bus (a service it had the bus start).
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") ;;
  --desktop)
    scripts/install-deps.sh --desktop-peers
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    HOME=$home xvfb-run -a dbus-run-session -- sh -c '
      set -eu
      scripts/test.sh
      names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListNames | sed -n "s/^ *string \"\([^:].*\)\"$/\1/p" | grep -vx org.freedesktop.DBus || true)
      [ -z "$names" ] || { echo "test: the suite left names on the user'"'"'s bus: $names" >&2; exit 1; }'
    left=$(find "$home" -mindepth 1)
    if [ -n "$left" ]; then
      echo "test: the suite left files in the user's home:" >&2
      echo "$left" >&2
      exit 1
    fi
    exit 0
    ;;
  *) echo "usage: scripts/test.sh [--desktop]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
scripts/leaves-nothing.py ctest --test-dir build --output-on-failure -j 2
