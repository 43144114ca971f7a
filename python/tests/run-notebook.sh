#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Executes a notebook with Debian's Jupyter on a copy in a scratch folder of the build, so that the
# source tree is never written; any error in a cell fails.
#   run-notebook.sh PYTHON3 NOTEBOOK FOLDER
set -euo pipefail
python="$1" notebook="$2" folder="$3"
rm -rf "$folder"
mkdir -p "$folder"
cp "$notebook" "$folder/"
cd "$folder"
export PYDEVD_DISABLE_FILE_VALIDATION=1  # the kernel's debugger would warn about frozen modules
"$python" -m jupyter nbconvert --to notebook --execute --ExecutePreprocessor.timeout=240 \
  --output executed.ipynb "$(basename "$notebook")"
