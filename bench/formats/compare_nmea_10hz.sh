#!/bin/sh
# info on a 10 Hz NMEA log of 1,000,000 fixes against gpsbabel's nmea reader.
# usage: bench/formats/compare_nmea_10hz.sh BUILD_DIR [FOLDER] [ROUNDS]
# The two programs take turns; the best wall time of each (the machine may be
# busy) and their ratio are printed, with the points each one read. gpsbabel
# is timed reading only (its data dropped before any output, as in
# compare_gpsbabel.sh); one more untimed run counts its points.
set -e
build=${1:?build folder}
dir=${2:-/tmp/tbbench}
rounds=${3:-3}
here=$(dirname "$0")
log="$dir/nmea10hz.nmea"
mkdir -p "$dir"
[ -f "$log" ] || python3 "$here/make_10hz_nmea.py" "$log"
cli="$build/bin/trailbook-cli"
times="$dir/nmea10hz_times.txt"
: > "$times"
i=0
while [ "$i" -lt "$rounds" ]; do
  /usr/bin/time -a -o "$times" -f "tb %e %U %S %M" "$cli" info --json "$log" > "$dir/nmea10hz_info.json"
  /usr/bin/time -a -o "$times" -f "gb %e %U %S %M" gpsbabel -i nmea -f "$log" \
    -x nuketypes,waypoints,tracks,routes -o gpx -F /dev/null
  i=$((i + 1))
done
gpsbabel -t -i nmea -f "$log" -o unicsv -F "$dir/nmea10hz_gpsbabel.csv"
awk '
  { if (!($1 in best) || $2 < best[$1]) { best[$1] = $2; user[$1] = $3; sys[$1] = $4 }
    if ($5 > peak[$1]) peak[$1] = $5 }
  END {
    printf "trailbook-cli info: best wall %.2f s (user %.2f s, sys %.2f s), peak %d KB\n", best["tb"], user["tb"], sys["tb"], peak["tb"]
    printf "gpsbabel nmea read: best wall %.2f s (user %.2f s, sys %.2f s), peak %d KB\n", best["gb"], user["gb"], sys["gb"], peak["gb"]
    printf "speed %.1fx gpsbabel\n", best["gb"] / best["tb"]
  }' "$times"
printf "points: trailbook-cli %s, gpsbabel %s\n" \
  "$(grep -m1 '"points"' "$dir/nmea10hz_info.json" | tr -dc 0-9)" \
  "$(($(wc -l < "$dir/nmea10hz_gpsbabel.csv") - 1))"
