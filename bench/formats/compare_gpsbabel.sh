#!/bin/sh
# Side-by-side run against the real gpsbabel on the large benchmark files.
# usage: bench/formats/compare_gpsbabel.sh BUILD_DIR [FOLDER] [ROUNDS]
# The two programs take turns; the best wall time of each (the machine may be
# busy with other work) and their ratio are printed at the end, with the
# larger peak memory of each. The outputs of two trailbook-cli runs must be
# byte-identical but for the save time in the metadata.
set -e
build=${1:?build folder}
dir=${2:-/tmp/tbbench}
rounds=${3:-3}
here=$(dirname "$0")
[ -f "$dir/big.gpx" ] || python3 "$here/make_big_files.py" "$dir"
cli="$build/bin/trailbook-cli"
log="$dir/times.txt"
: > "$log"
i=0
while [ "$i" -lt "$rounds" ]; do
  /usr/bin/time -a -o "$log" -f "tb %e %U %S %M" "$cli" convert "$dir/big.gpx" -o "$dir/out.gpx"
  /usr/bin/time -a -o "$log" -f "gb %e %U %S %M" gpsbabel -i gpx -f "$dir/big.gpx" -o gpx -F "$dir/out_gpsbabel.gpx"
  [ "$i" -eq 0 ] && cp "$dir/out.gpx" "$dir/out_first.gpx"
  i=$((i + 1))
done
awk '
  { n[$1]++; if (!($1 in best) || $2 < best[$1]) { best[$1] = $2; user[$1] = $3; sys[$1] = $4 }
    if ($5 > peak[$1]) peak[$1] = $5 }
  END {
    printf "trailbook-cli convert: best wall %.2f s (user %.2f s, sys %.2f s), peak %d KB\n", best["tb"], user["tb"], sys["tb"], peak["tb"]
    printf "gpsbabel gpx->gpx:     best wall %.2f s (user %.2f s, sys %.2f s), peak %d KB\n", best["gb"], user["gb"], sys["gb"], peak["gb"]
    printf "speed %.1fx gpsbabel, peak memory %.2fx gpsbabel\n", best["gb"] / best["tb"], peak["tb"] / peak["gb"]
  }' "$log"
# The metadata time (line 10) is the save time.
if cmp -s "$dir/out_first.gpx" "$dir/out.gpx" || [ "$(sed 10d "$dir/out_first.gpx" | cksum)" = "$(sed 10d "$dir/out.gpx" | cksum)" ]; then
  echo "outputs of the runs identical"
else
  echo "outputs of the runs DIFFER"
fi
/usr/bin/time -f "trailbook-cli info (NMEA $(du -m "$dir/big.nmea" | cut -f1) MB): wall %e s, user %U s, sys %S s, peak %M KB" \
  "$cli" info "$dir/big.nmea" > /dev/null
[ -f "$dir/big.fit" ] || gpsbabel -i gpx -f "$dir/big.gpx" -o garmin_fit -F "$dir/big.fit"
for round in 1 2; do
  /usr/bin/time -f "trailbook-cli info (FIT): wall %e s, user %U s, sys %S s, peak %M KB" \
    "$cli" info "$dir/big.fit" > /dev/null
  /usr/bin/time -f "gpsbabel garmin_fit read: wall %e s, user %U s, sys %S s, peak %M KB" \
    gpsbabel -i garmin_fit -f "$dir/big.fit" -x nuketypes,waypoints,tracks,routes -o gpx -F /dev/null
done
