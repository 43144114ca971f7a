#!/usr/bin/env bash
# The programs unpacked from the .deb run: both print this version (the windows' program without any
# display), and a short series prints the very bytes the build tree's mvsim-batch prints.
#   check-package-runs.sh ROOT VERSION BUILT_MVSIM_BATCH
set -euo pipefail
root="$1" version="$2" built="$3"
bin="$root/usr/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

answer="$("$bin/mvsim-batch" --version)"
[ "$answer" = "mvsim-batch $version" ] || fail "mvsim-batch --version says '$answer'"
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/mvsim" --version)"
[ "$answer" = "mvsim $version" ] || fail "mvsim --version says '$answer'"

# A scratch working folder, so that no "dirinfo" of the caller's folder plays a part.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
series=(series --molecules 1000 --branches 3 --units 4 --electrons 5.5 --samples 4 --quiet)
"$bin/mvsim-batch" "${series[@]}" >packaged.txt || fail "the packaged mvsim-batch series exited with $?"
"$built" "${series[@]}" >built.txt
head -n 1 packaged.txt | grep -q "^No. of molecules used in simulation = 1000" ||
  fail "the packaged series printed no report: $(head -c 200 packaged.txt)"
cmp packaged.txt built.txt || fail "the packaged and the built mvsim-batch print different reports"
[ ! -e dirinfo ] || fail "the series wrote dirinfo"

[ $failures -eq 0 ]
