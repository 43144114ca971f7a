#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's own package checker finds no error and no warning in the .deb files, mvsim's and, when
# built, python3-mvsim's (notes of lower levels are shown, not counted).
#   check-lintian.sh PACKAGE_DIR
# A build whose packager set no maintainer says who built it, e.g. "mvsim built by root <root@vm>";
# the checker's judgement of that address (a machine without a mail domain, root as the contact) is
# about the build machine, not the package, so those tags alone are left out for such builds.
set -euo pipefail
shopt -s nullglob
debs=("$1"/*.deb)
[ ${#debs[@]} -ge 1 ] || { echo "FAIL: no package in $1"; exit 1; }
suppress=()
if dpkg-deb --field "${debs[0]}" Maintainer | grep -q '^mvsim built by '; then
  suppress=(--suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog,root-in-contact)
fi
lintian --display-info --fail-on error,warning "${suppress[@]}" "${debs[@]}"
