#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The programs unpacked from the .deb run: both print this version and their licence (the windows'
# program without any display), the windows' program says in one line that it has no display, and a
# short series prints the very bytes the build tree's mvsim-batch prints.
#   check-package-runs.sh ROOT VERSION BUILT_MVSIM_BATCH
set -euo pipefail
root="$1" version="$2" built="$3"
bin="$root/usr/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --version: the name and version first, then the licence, as GNU programs say it.
licence="License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>."
answer="$("$bin/mvsim-batch" --version)"
[ "$(head -n 1 <<<"$answer")" = "mvsim-batch $version" ] || fail "mvsim-batch --version says '$answer'"
grep -qxF "$licence" <<<"$answer" || fail "mvsim-batch --version names no licence: '$answer'"
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/mvsim" --version)"
[ "$(head -n 1 <<<"$answer")" = "mvsim $version" ] || fail "mvsim --version says '$answer'"
grep -qxF "$licence" <<<"$answer" || fail "mvsim --version names no licence: '$answer'"

# Without a display the windows' program says so in one line and ends with status 1, not Qt's abort:
# with no display at all, and with one that does not answer.
for display in "" ":65530"; do
  status=0
  message="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$bin/mvsim" 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 1 ] || fail "mvsim with DISPLAY='$display' ended with status $status"
  [ "$(wc -l <<<"$message")" -eq 1 ] && [[ "$message" == "mvsim: "*display*mvsim-batch* ]] ||
    fail "mvsim with DISPLAY='$display' said: $message"
done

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

# The packaged Python package, where it was built, gives the same report from Debian's python3.
packages="$root/usr/lib/python3/dist-packages"
if [ -d "$packages/mvsim" ]; then
  PYTHONPATH="$packages" /usr/bin/python3 -c '
import sys, mvsim
report = mvsim.series(molecules=1000, branches=3, units=4, electrons=5.5, samples=4).report
sys.stdout.buffer.write(report.encode())' >python.txt || fail "the packaged Python package failed"
  cmp python.txt built.txt || fail "the packaged Python package and the built mvsim-batch give different reports"
fi

[ $failures -eq 0 ]
