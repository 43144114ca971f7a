#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb from the build folder with CPack, checks its control fields and unpacks it into
# PACKAGE_DIR/root for the checks that run the packaged programs; with the Python package (PYTHON ON)
# also python3-mvsim's .deb, unpacked into the same root.
#   build-package.sh CPACK BUILD_DIR PACKAGE_DIR PYTHON
set -euo pipefail
cpack="$1" build="$2" out="$3" python="${4:-OFF}"
rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
shopt -s nullglob
debs=("$out"/*.deb)
expected=1
[ "$python" = ON ] && expected=2
if [ ${#debs[@]} -ne $expected ]; then
  echo "FAIL: CPack made ${#debs[@]} packages, not $expected: ${debs[*]}"
  exit 1
fi
mains=("$out"/mvsim_*.deb)
[ ${#mains[@]} -eq 1 ] || { echo "FAIL: no package mvsim among ${debs[*]}"; exit 1; }
deb="${mains[0]}"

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
if dpkg-deb --contents "$deb" | grep -q dist-packages; then fail "the package mvsim holds the Python package"; fi

if [ "$python" = ON ]; then
  pythons=("$out"/python3-mvsim_*.deb)
  [ ${#pythons[@]} -eq 1 ] || { echo "FAIL: no package python3-mvsim among ${debs[*]}"; exit 1; }
  deb="${pythons[0]}"
  [ "$(field Section)" = python ] || fail "python3-mvsim's section is '$(field Section)'"
  [ "$(field Description | wc -l)" -gt 2 ] || fail "python3-mvsim's description has no extended part"
  depends="$(field Depends)"
  for dependency in "python3 (>= " "python3 (<< " python3-numpy python3-pandas "libc6 (>= " "libstdc++6 (>= "; do
    [[ ", $depends" == *", $dependency"* ]] || fail "python3-mvsim's Depends lacks $dependency: $depends"
  done
  contents="$(dpkg-deb --contents "$deb")"
  for file in mvsim/__init__.py "mvsim/_mvsim.cpython-"; do
    grep -q "/usr/lib/python3/dist-packages/$file" <<<"$contents" || fail "python3-mvsim lacks $file"
  done
  if grep -q " ./usr/bin/" <<<"$contents"; then fail "python3-mvsim holds the programs"; fi
  dpkg-deb --extract "$deb" "$out/root"
fi
[ $failures -eq 0 ]
