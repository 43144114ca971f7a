#!/usr/bin/env bash
# Debian's own package checker finds no error and no warning in the .deb (notes of lower levels are
# shown, not counted).
#   check-lintian.sh PACKAGE_DIR
set -euo pipefail
shopt -s nullglob
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: ${#debs[@]} packages in $1"; exit 1; }
lintian --display-info --fail-on error,warning "${debs[0]}"
