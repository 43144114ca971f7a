#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the classic source against the exact law on the grid that sets its boundary
# (docs/random-sources.md). Prints every command before its output. About 6 CPU-minutes, most of
# it in the 10,000,000-molecule cases; run it on an idle machine or under nice.
# Usage: bench/classic-source-boundary.sh [BUILD_DIR]   (default: build)
set -euo pipefail
bin="${1:-build}/bin"

spread() { echo "\$ mvsim_classic_spread $*"; nice -n 5 "$bin/mvsim_classic_spread" "$@"; echo; }
compare() { echo "\$ mvsim-batch compare $*"; nice -n 5 "$bin/mvsim-batch" compare "$@"; echo; }

# Series of 1,000 runs where they are quick: the program itself and the standalone tool.
compare --molecules 10000 --branches 2 --units 2 --electrons 2.2 --samples 1000
spread 10000 2 2 2.2 1000
spread 10000 12 10 114 1000
compare --molecules 10000 --branches 12 --units 10 --electrons 114 --samples 1000

# Fewer runs where the shortfall stands out, scaled to 1,000 runs.
spread 100000 12 10 60 20
spread 100000 12 10 114 10
spread 1000000 12 10 6 30
spread 1000000 12 10 60 10
spread 3000000 12 10 6 20
spread 10000000 2 2 0.4 8
spread 10000000 2 2 2 8
spread 10000000 2 2 3.8 8
spread 10000000 2 10 10 8
spread 10000000 12 10 0.3 8
spread 10000000 12 10 1.2 8
spread 10000000 12 10 6 1

# The control: the same placement on a 64-bit generator shows no shortfall.
spread 10000000 2 2 2 8 --source splitmix
