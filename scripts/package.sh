#!/usr/bin/env bash
# Builds the Debian package trailbook_VERSION_ARCH.deb into build/ (or the
# folder given as $1) and checks it with lintian.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
"$here/scripts/setup.sh"
if ! command -v lintian >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq lintian
fi
"$here/scripts/build.sh" "$build"
(cd "$build" && cpack -G DEB)
deb="$(ls -t "$build"/trailbook_*.deb | head -n1)"
# Errors fail the script; warnings are shown.
lintian --fail-on error "$deb"
echo "package: $deb"
