#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb from the build folder with CPack, checks its control fields and unpacks it into
# PACKAGE_DIR/root for the checks that run the packaged programs.
#   build-package.sh CPACK BUILD_DIR PACKAGE_DIR
set -euo pipefail
cpack="$1" build="$2" out="$3"
rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
shopt -s nullglob
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: CPack made ${#debs[@]} packages, not one"
  exit 1
fi
deb="${debs[0]}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mvsim ] || fail "the package is named '$(field Package)'"
[ "$(field Section)" = science ] || fail "the section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]] || fail "the maintainer is '$(field Maintainer)'"
[ "$(field Description | wc -l)" -gt 2 ] || fail "the description has no extended part"
# The dependencies come from the shared libraries the programs link, each with its least version.
depends="$(field Depends)"
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
  [[ ", $depends" == *", $library (>= "* ]] || fail "Depends lacks $library (>= ...): $depends"
done
# mvsim-batch's fit links GSL, whose package name carries its soname (libgsl27 in Debian 12).
grep -Eq '(^|, )libgsl[0-9]+ \(>= ' <<<"$depends" || fail "Depends lacks libgsl (>= ...): $depends"

[[ "$(field Recommends)" == *fonts-ipafont-gothic*fonts-liberation2* ]] ||
  fail "Recommends lacks the fonts of the windows: $(field Recommends)"

dpkg-deb --extract "$deb" "$out/root"
[ $failures -eq 0 ]
