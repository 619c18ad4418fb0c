#!/usr/bin/env bash
# Builds the Debian package with CPack, lists it, extracts it and runs the
# extracted programs from there.
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/out/trailbook_*.deb)"
dpkg-deb -c "$deb" >"$work/list"
for f in ./usr/bin/trailbook-cli ./usr/libexec/trailbook/gpx2shp ./usr/libexec/trailbook/trailbook-cli-pages \
         ./usr/share/trailbook/trailbook.data \
         ./usr/share/trailbook/web/leaflet.js ./usr/share/applications/trailbook.desktop \
         ./usr/share/mime/packages/trailbook.xml ./usr/share/metainfo/org.trailbook.TrailBook.metainfo.xml \
         ./usr/share/man/man1/trailbook-cli.1.gz ./usr/share/doc/trailbook/copyright; do
  grep -q " $f\$" "$work/list" || fail "package lacks $f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
# dpkg-shlibdeps found the libraries, and the programs started at run time are named.
for d in libc6 libcurl4 libpugixml1v5 gpsbabel libfluidsynth3; do
  [[ "$depends" == *"$d"* ]] || fail "Depends lacks $d: $depends"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *fluid-soundfont-gm* ]] || fail "Recommends lacks the sound font"

dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
[ "$("$usr/bin/trailbook-cli" --version)" = "2.84" ] || fail "extracted trailbook-cli --version"
"$usr/bin/trailbook-cli" folders | grep -qxF "ProgramFolder=$usr/share/trailbook/" || fail "ProgramFolder"
"$usr/bin/trailbook-cli" info "$usr/share/trailbook/samples/nikko-hike.gpx" | grep -q "tracks: 1" || fail "info"
desktop-file-validate "$usr/share/applications/trailbook.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.trailbook.TrailBook.metainfo.xml" || fail "appstreamcli validate"
echo "package: all checks passed"
