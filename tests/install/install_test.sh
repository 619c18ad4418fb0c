#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and runs the installed programs:
# they must find their data in share/trailbook, the converter in libexec, and
# the desktop files must validate.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" || {
  cat "$work/install.log"; fail "cmake --install"; }
usr="$work/root/usr"
# The build tree must play no part: nothing may find its data there.
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
# A socket of its own: another test's copy of the program must not take this one's file.
export TRAILBOOK_INSTANCE_SOCKET="$work/trailbook.sock"
mkdir -p "$TMPDIR"
unset TRAILBOOK_PROGRAM_FOLDER

for f in bin/trailbook-cli libexec/trailbook/gpx2shp libexec/trailbook/trailbook-cli-pages \
         share/trailbook/trailbook.data share/trailbook/template.html share/trailbook/style.tpl \
         share/trailbook/googlemaps.tpl share/trailbook/center_pointer.png share/trailbook/create_course.html \
         share/trailbook/edit_on_map.html share/trailbook/map_pages.js share/trailbook/web/leaflet.js \
         share/trailbook/web/uPlot.iife.min.js share/trailbook/samples/nikko-hike.gpx \
         share/applications/trailbook.desktop share/mime/packages/trailbook.xml \
         share/metainfo/org.trailbook.TrailBook.metainfo.xml \
         share/icons/hicolor/scalable/apps/trailbook.svg \
         share/icons/hicolor/scalable/mimetypes/application-x-trailbook.svg \
         share/icons/hicolor/48x48/apps/trailbook.png \
         share/icons/hicolor/256x256/mimetypes/application-x-trailbook.png \
         share/man/man1/trailbook.1.gz share/man/man1/trailbook-cli.1.gz \
         share/bash-completion/completions/trailbook-cli share/doc/trailbook/copyright; do
  [ -e "$usr/$f" ] || fail "not installed: $f"
done
[ -z "$(find "$usr/share" -name '*.py')" ] || fail "build scripts installed"
if [ -e "$build/bin/trailbook" ]; then [ -x "$usr/bin/trailbook" ] || fail "not installed: bin/trailbook"; fi

cli="$usr/bin/trailbook-cli"
[ "$("$cli" --version)" = "2.84" ] || fail "--version"
"$cli" folders | grep -qxF "ProgramFolder=$usr/share/trailbook/" || { "$cli" folders; fail "ProgramFolder"; }
# Started through a symbolic link, as /usr/bin links often are.
ln -s "$cli" "$work/tb"
"$work/tb" folders | grep -qxF "ProgramFolder=$usr/share/trailbook/" || fail "ProgramFolder through a link"

sample="$usr/share/trailbook/samples/nikko-hike.gpx"
"$cli" publish "$sample" -o "$work/site/page.html" 2>"$work/err" || { cat "$work/err"; fail "publish"; }
for f in style.css googlemaps.js center_pointer.png leaflet.js uPlot.iife.min.js page_prf0.png; do
  [ -f "$work/site/page_files/$f" ] || fail "page without $f"
done
mkdir -p "$work/shp"
"$cli" convert "$sample" -o "$work/shp/tour.shp" 2>"$work/err" || { cat "$work/err"; fail "Shapefile through the installed converter"; }
ls "$work/shp" | grep -q '\.shp$' || fail "no Shapefile written"
"$cli" convert "$sample" -o "$work/tour.tbk" 2>/dev/null || fail "convert to .tbk"
# The installed program finds its English catalogue.
english="$(LC_ALL= LANG=en_US.UTF-8 "$cli" info "$work/none.gpx" 2>&1 || true)"
[ "$english" = "Error: File not found." ] || fail "English messages: $english"

desktop-file-validate "$usr/share/applications/trailbook.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$usr/share/metainfo/org.trailbook.TrailBook.metainfo.xml" || fail "appstreamcli validate"
# The MIME package compiles and maps .tbk to the type.
cp -r "$usr/share/mime" "$work/mime"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database"
grep -q 'application/x-trailbook:\*\.tbk' "$work/mime/globs" || fail "no *.tbk glob"
# The manual pages are well-formed roff.
for page in trailbook trailbook-cli; do
  out="$(zcat "$usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)" || fail "groff $page"
  [ -z "$out" ] || { echo "$out"; fail "groff warnings in $page.1"; }
done
# The completion offers a command's options and the choices of --kind.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completions="$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(trailbook-cli convert --ki); COMP_CWORD=2; COMP_LINE="trailbook-cli convert --ki"; COMP_POINT=${#COMP_LINE}
    _trailbook_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=(trailbook-cli convert --kind t); COMP_CWORD=3; COMP_LINE="trailbook-cli convert --kind t"; COMP_POINT=${#COMP_LINE}
    _trailbook_cli; echo "${COMPREPLY[*]}"
  ' _ "$usr/share/bash-completion/completions/trailbook-cli")"
  [ "$completions" = $'--kind\ntracks' ] || { echo "$completions"; fail "bash completion"; }
fi

# The installed desktop program opens the tour and builds its map preview from
# the installed templates and libraries.
if [ -x "$usr/bin/trailbook" ]; then
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  QT_QPA_PLATFORM=offscreen TRAILBOOK_AUTOCLOSE_MS=15000 "$usr/bin/trailbook" "$work/tour.tbk" \
    >"$work/app.log" 2>&1 &
  app=$!
  found=0
  for _ in $(seq 1 300); do
    if [ -f "$TMPDIR/GoogleMapsPreview_files/leaflet.js" ]; then found=1; break; fi
    kill -0 $app 2>/dev/null || break
    sleep 0.1
  done
  status=0
  wait $app || status=$?
  [ $found = 1 ] || { cat "$work/app.log"; fail "the installed trailbook made no map preview"; }
  [ $status = 0 ] || { cat "$work/app.log"; fail "trailbook exited with $status"; }
  [ -f "$XDG_CONFIG_HOME/Hillcrest/trailbook.ini" ] || fail "trailbook wrote no settings"
fi
echo "installed layout and programs: all checks passed"
