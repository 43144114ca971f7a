#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch folder laid out as a package lays it out (DESTDIR, prefix /usr).
#   stage.sh CMAKE BUILD_DIR STAGE_DIR
set -euo pipefail
cmake="$1" build="$2" stage="$3"
rm -rf "$stage"
DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr >/dev/null
