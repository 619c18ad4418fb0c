#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need,
# and the npm modules of the web pages. Idempotent and quick when all is present.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  libpugixml-dev libexpat1-dev libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libminizip-dev
  libcurl4-openssl-dev libicu-dev libgdal-dev libsqlite3-dev sqlite3
  libfluidsynth-dev fluidsynth fluid-soundfont-gm
  libcairo2-dev libpango1.0-dev fonts-noto-cjk
  libcli11-dev libshp-dev gpsbabel librsvg2-bin appstream bash-completion groff-base gdal-bin libimage-exiftool-perl
  gettext
  python3 python3-pyftpdlib python3-openssl
  xvfb xauth x11-apps x11-utils imagemagick unzip chromium openbox xdotool
  shared-mime-info desktop-file-utils xdg-utils
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${#missing[@]} Debian packages: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
else
  echo "setup: all Debian packages present"
fi

# npm modules of the web pages, when the project has any.
if [ -f "$here/package.json" ]; then
  if [ ! -d "$here/node_modules" ] || [ "$here/package-lock.json" -nt "$here/node_modules" ]; then
    (cd "$here" && npm ci --no-audit --no-fund)
  fi
fi
