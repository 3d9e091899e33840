#!/bin/sh
# Installs the Debian packages that the Windows build and its tests under Wine
# need, and only those that are missing. As root it runs apt-get; otherwise it
# prints the one command to run. Quick and silent when everything is there.
# (scripts/install-deps.sh installs what the Linux build and its tests need.)
set -eu

# build: the mingw-w64 cross compiler for 64-bit Windows; GoogleTest's sources,
#        which the Windows build compiles with it
# tests: 64-bit Wine; the X libraries its display driver loads at run time;
#        a small window manager (openbox), without which Wine waits two
#        seconds whenever it hides a window; locales, to compile the Japanese
#        locale that gives Wine code page 932
packages="g++-mingw-w64-x86-64 googletest wine wine64 libxrender1 libxrandr2
libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3 openbox locales"

have=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $packages 2>/dev/null |
  awk '$1 == "ii" { print $2 }' || true)
missing=""
for p in $packages; do
  echo "$have" | grep -qx "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "install-windows-deps: installing $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "install-windows-deps: missing packages; run:"
  echo "  sudo apt-get install --no-install-recommends $missing"
  exit 1
fi
