#!/bin/sh
# Side-by-side run against the real gpsbabel on the large benchmark files.
# usage: bench/formats/compare_gpsbabel.sh BUILD_DIR [FOLDER]
set -e
build=${1:?build folder}
dir=${2:-/tmp/tbbench}
here=$(dirname "$0")
[ -f "$dir/big.gpx" ] || python3 "$here/make_big_files.py" "$dir"
cli="$build/bin/trailbook-cli"
for round in 1 2; do
  /usr/bin/time -f "trailbook-cli convert: wall %e s, user %U s, sys %S s, peak %M KB" \
    "$cli" convert "$dir/big.gpx" -o "$dir/out.gpx"
  /usr/bin/time -f "gpsbabel gpx->gpx:     wall %e s, user %U s, sys %S s, peak %M KB" \
    gpsbabel -i gpx -f "$dir/big.gpx" -o gpx -F "$dir/out_gpsbabel.gpx"
done
/usr/bin/time -f "trailbook-cli info (NMEA $(du -m "$dir/big.nmea" | cut -f1) MB): wall %e s, user %U s, sys %S s, peak %M KB" \
  "$cli" info "$dir/big.nmea" > /dev/null
[ -f "$dir/big.fit" ] || gpsbabel -i gpx -f "$dir/big.gpx" -o garmin_fit -F "$dir/big.fit"
for round in 1 2; do
  /usr/bin/time -f "trailbook-cli info (FIT): wall %e s, user %U s, sys %S s, peak %M KB" \
    "$cli" info "$dir/big.fit" > /dev/null
  /usr/bin/time -f "gpsbabel garmin_fit read: wall %e s, user %U s, sys %S s, peak %M KB" \
    gpsbabel -i garmin_fit -f "$dir/big.fit" -x nuketypes,waypoints,tracks,routes -o gpx -F /dev/null
done
