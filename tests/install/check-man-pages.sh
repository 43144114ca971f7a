#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed manual pages render without a single warning of groff (every category, -ww), have
# the sections a reader looks for, and mvsim-batch's page names every command and option that
# `mvsim-batch --help` lists, and shows --output in the synopsis of every command that takes it.
#   check-man-pages.sh MAN1_DIR MVSIM_BATCH
set -euo pipefail
man1="$1" batch="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in mvsim mvsim-batch; do
  file="$man1/$page.1.gz"
  if [ ! -f "$file" ]; then fail "$file is not installed"; continue; fi
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$file" >"$scratch/$page.txt" 2>"$scratch/$page.err"; then
    fail "man could not render $page(1)"
  fi
  if [ -s "$scratch/$page.err" ]; then
    fail "$page(1) renders with warnings:"
    cat "$scratch/$page.err"
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$scratch/$page.txt" || fail "$page(1) has no $section section"
  done
done

# In the page's source an option is written with escaped hyphens (\-\-molecules) and a command is
# the tag of its paragraph (.B reduce).
source_text="$(zcat "$man1/mvsim-batch.1.gz")"
commands="$("$batch" --help | awk '/^Subcommands:/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && NF { print $1 }')"
[ -n "$commands" ] || fail "mvsim-batch --help lists no commands"
for command in $commands; do
  grep -qx "\.B $command" <<<"$source_text" || fail "mvsim-batch(1) does not describe the command $command"
  options="$("$batch" "$command" --help |
    awk '/^Options:/ { listed = 1; next } /^[^ ]/ { listed = 0 } listed && NF { print $1 }' |
    tr ',' '\n' | grep -- '^--' || true)"
  for option in $options; do
    escaped="${option//-/\\-}"
    grep -qF -- "$escaped" <<<"$source_text" || fail "mvsim-batch(1) does not describe $option of $command"
  done
done
# A command that can write a file shows --output in its synopsis, where a reader looks first.
synopsis="$(awk '/^SYNOPSIS$/ { on = 1; next } /^[A-Z]/ { on = 0 } on' "$scratch/mvsim-batch.txt")"
for command in $commands; do
  "$batch" "$command" --help | grep -q -- '--output' || continue
  entry="$(awk -v RS= -v command="$command" '$1 == "mvsim-batch" && $2 == command' <<<"$synopsis")"
  grep -qF -- '--output' <<<"$entry" || fail "the synopsis of $command in mvsim-batch(1) does not show --output"
done
for option in --help --version; do
  grep -qF -- "${option//-/\\-}" <<<"$source_text" || fail "mvsim-batch(1) does not describe $option"
done

[ $failures -eq 0 ]
