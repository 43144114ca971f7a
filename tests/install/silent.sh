#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a checker and fails when it fails or has anything at all to say: a hint counts as a finding.
#   silent.sh COMMAND [ARGUMENT...]
set -uo pipefail
output="$("$@" 2>&1)"
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
  printf '%s\n' "$output"
  echo "$(basename "$1") exited with $status"
  exit 1
fi
