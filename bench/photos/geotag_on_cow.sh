#!/bin/sh
# Geotagging 100 camera-sized photos on file systems that share blocks between
# files (XFS, btrfs): trailbook-cli next to exiftool on the same files, and
# whether the copies really share the image data with their sources.
#
# Needs root (loop mounts), mkfs.xfs and/or mkfs.btrfs, filefrag and exiftool;
# skips cleanly otherwise. The photos are the ones bench_photos makes in
# $TMPDIR/trailbook_bench_photos (run build/bench/bench_photos once first).
# When build/tests/test_photos is there, its sharing test runs on each too.
#
#   bench/photos/geotag_on_cow.sh [runs]     (default 3 runs each)
#   TRAILBOOK_CLI=path/to/trailbook-cli      (default build/bin/trailbook-cli)
set -u

runs=${1:-3}
here=$(cd "$(dirname "$0")/../.." && pwd)
cli=${TRAILBOOK_CLI:-$here/build/bin/trailbook-cli}
tests=$here/build/tests/test_photos
fixtures=${TMPDIR:-/tmp}/trailbook_bench_photos
work=${TMPDIR:-/tmp}/trailbook_cow_bench.$$

skip() {
    echo "skipped: $*"
    exit 0
}

[ "$(id -u)" = 0 ] || skip "loop mounts need root"
[ -x "$cli" ] || skip "no trailbook-cli at $cli"
[ -f "$fixtures/ready" ] || skip "no photos in $fixtures (run bench_photos once)"
command -v exiftool > /dev/null || skip "exiftool missing"
command -v filefrag > /dev/null || skip "filefrag missing"

mountpoint=
image=
cleanup() {
    if [ -n "$mountpoint" ]; then
        umount "$mountpoint" 2> /dev/null
        rmdir "$mountpoint" 2> /dev/null
    fi
    [ -n "$image" ] && rm -f "$image"
    mountpoint=
    image=
}
trap 'cleanup; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
mkdir -p "$work"

now() { date +%s.%N; }
elapsed() { echo "$1 $2" | awk '{ printf "%.0f ms", ($2 - $1) * 1000 }'; }

# Time of one command, run after the previous output is gone and on disk, and
# then of the sync that writes its output to the disk.
timed() {
    out=$1
    shift
    rm -rf "$out"
    mkdir -p "$out"
    sync
    start=$(now)
    "$@" > /dev/null 2>&1 || echo "(command failed: $1)"
    end=$(now)
    sync
    synced=$(now)
    echo "$(elapsed "$start" "$end") (+ sync $(elapsed "$end" "$synced"))"
}

# Blocks of the copies marked shared by FIEMAP, against all their blocks.
shared_blocks() {
    for f in "$1"/*.jpg; do
        filefrag -v "$f"
    done | awk -F: '/^ *[0-9]+:/ {
        split($2, range, /\.\./)
        blocks = range[2] - range[1] + 1
        total += blocks
        if ($0 ~ /shared/) shared += blocks
    } END { printf "%d of %d blocks shared", shared, total }'
}

measure() {
    fs=$1
    mkfs=$2
    command -v "$mkfs" > /dev/null || {
        echo "$fs: $mkfs missing, skipped"
        return
    }
    image=$work/$fs.img
    mountpoint=$work/$fs
    truncate -s 2G "$image" && mkdir -p "$mountpoint"
    if ! "$mkfs" -q "$image" > /dev/null 2>&1 || ! mount -o loop "$image" "$mountpoint"; then
        echo "$fs: cannot make or mount a loop file system, skipped"
        rmdir "$mountpoint" 2> /dev/null
        mountpoint=
        cleanup
        return
    fi
    cp -r "$fixtures/in" "$fixtures/track.gpx" "$mountpoint/"
    sync
    cd "$mountpoint" || return
    echo "$fs ($(stat -f -c %S .) byte blocks), 100 photos of $(du -sm in | cut -f1) MB:"
    i=1
    while [ "$i" -le "$runs" ]; do
        a=$(timed out_tb "$cli" geotag --time-zone 0 --tracks track.gpx -o out_tb in/*.jpg)
        b=$(timed out_et exiftool -q -q -geotag track.gpx -o out_et/ in/*.jpg)
        echo "  run $i: trailbook-cli $a, exiftool $b"
        i=$((i + 1))
    done
    sync
    echo "  trailbook-cli copies: $(shared_blocks out_tb)"
    echo "  exiftool copies:      $(shared_blocks out_et)"
    if [ -x "$tests" ]; then
        TRAILBOOK_COW_FOLDER=$mountpoint "$tests" --gtest_brief=1 \
            --gtest_filter=GeoTagFile.CopiesShareTheImageDataWhereTheFileSystemCan > /dev/null 2>&1 &&
            echo "  sharing test passed" || echo "  sharing test FAILED"
    fi
    cd / || return
    cleanup
}

measure xfs mkfs.xfs
measure btrfs mkfs.btrfs
