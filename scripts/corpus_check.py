#!/usr/bin/python3
"""Reads every GPS file of a folder with trailbook-cli and with gpsbabel and
prints where the two disagree: files one of them refuses, point and waypoint
counts, and the first point whose position, time or height differs.

    scripts/corpus_check.py FOLDER [--cli build/bin/trailbook-cli] [--verbose]

A developer's check against real receiver logs and exports; not part of the
test suite (it needs a corpus nobody ships). Exit status 1 when anything
disagrees.
"""
import argparse
import datetime
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

GPSBABEL_FORMATS = {
    ".gpx": "gpx",
    ".tcx": "gtrnctr",
    ".log": "nmea",
    ".nmea": "nmea",
    ".nme": "nmea",
    ".rmc": "nmea",
    ".gps": "nmea",
    ".kml": "kml",
}


def sniff(path):
    """gpsbabel's input format for a file by its extension, else by its start."""
    fmt = GPSBABEL_FORMATS.get(os.path.splitext(path)[1].lower())
    if fmt:
        return fmt
    with open(path, "rb") as f:
        head = f.read(8192)
    if head.startswith((b"\xff\xfe", b"\xfe\xff")):
        head = head.decode("utf-16", "replace").encode("utf-8", "replace")
    text = head.decode("utf-8", "replace")
    if "<gpx" in text:
        return "gpx"
    if "TrainingCenterDatabase" in text:
        return "gtrnctr"
    if "<kml" in text:
        return "kml"
    for line in text.splitlines():
        line = line.strip()
        if len(line) > 6 and line[0] == "$" and line[3:6] in ("RMC", "GGA", "ZDA", "WPL"):
            return "nmea"
    return None


def run(command, timeout=120):
    try:
        p = subprocess.run(command, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return 124, "timed out"
    return p.returncode, (p.stderr or b"").decode("utf-8", "replace").strip()


def parse_time(text):
    if not text:
        return None
    text = text.strip().replace("Z", "+00:00")
    try:
        return datetime.datetime.fromisoformat(text)
    except ValueError:
        return None


def read_gpx(path, with_route_points=False):
    """(track points, waypoints) of a GPX file: points as (lat, lon, ele, time).
    with_route_points: route points count as points too, all sorted by
    position (KML lines are tracks to gpsbabel, planned routes here)."""
    tree = ET.parse(path)
    points, waypoints = [], 0

    def local(tag):
        return tag.rsplit("}", 1)[-1]

    def child(element, name):
        for c in element:
            if local(c.tag) == name:
                return c.text
        return None

    for e in tree.iter():
        name = local(e.tag)
        if name == "wpt":
            waypoints += 1
        elif name == "trkpt" or (with_route_points and name == "rtept"):
            ele = child(e, "ele")
            # a route point's time is the time of reading, not a recorded one
            points.append((float(e.get("lat")), float(e.get("lon")), float(ele) if ele else None,
                           parse_time(child(e, "time")) if name == "trkpt" else None))
    if with_route_points:
        points.sort(key=lambda p: (p[0], p[1], p[3] is None))
    return points, waypoints


def compare(ours, theirs, verbose, height_tolerance):
    problems = []
    (op, ow), (tp, tw) = ours, theirs
    if len(op) != len(tp):
        problems.append(f"points: ours {len(op)}, gpsbabel {len(tp)}")
    if ow != tw:
        problems.append(f"waypoints: ours {ow}, gpsbabel {tw}")
    for i, (a, b) in enumerate(zip(op, tp)):
        found = []
        if abs(a[0] - b[0]) > 1e-6 or abs(a[1] - b[1]) > 1e-6:
            found.append(f"position ours {a[0]:.7f},{a[1]:.7f} gpsbabel {b[0]:.7f},{b[1]:.7f}")
        if a[3] and b[3] and abs((a[3] - b[3]).total_seconds()) > 0.0015:
            found.append(f"time ours {a[3].isoformat()} gpsbabel {b[3].isoformat()}")
        if b[2] is not None and a[2] is not None and abs(a[2] - b[2]) > height_tolerance:
            found.append(f"height ours {a[2]} gpsbabel {b[2]}")
        if found:
            problems.append(f"point {i}: " + "; ".join(found))
            if not verbose:
                break
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "bin", "trailbook-cli"))
    parser.add_argument("--verbose", action="store_true", help="every differing point, not the first only")
    args = parser.parse_args()

    files = sorted(os.path.join(root, name) for root, _, names in os.walk(args.folder) for name in names)
    checked = disagreeing = 0
    with tempfile.TemporaryDirectory() as work:
        ours_gpx, ref_gpx = os.path.join(work, "ours.gpx"), os.path.join(work, "gpsbabel.gpx")
        for path in files:
            fmt = sniff(path)
            if not fmt:
                continue
            checked += 1
            for f in (ours_gpx, ref_gpx):
                if os.path.exists(f):
                    os.remove(f)
            env = dict(os.environ, XDG_CONFIG_HOME=work)
            try:
                p = subprocess.run([args.cli, "convert", path, "-o", ours_gpx, "--time-zone", "0"],
                                   capture_output=True, timeout=120, env=env)
                ours_status, ours_error = p.returncode, p.stderr.decode("utf-8", "replace").strip()
            except subprocess.TimeoutExpired:
                ours_status, ours_error = 124, "timed out"
            ref_status, ref_error = run(["gpsbabel", "-t", "-w", "-i", fmt, "-f", path, "-o", "gpx", "-F", ref_gpx])
            problems = []
            ours = theirs = None
            if ours_status == 0 and os.path.exists(ours_gpx):
                ours = read_gpx(ours_gpx, fmt == "kml")
            if ref_status == 0 and os.path.exists(ref_gpx):
                theirs = read_gpx(ref_gpx, fmt == "kml")
            if ours is None and theirs is not None and theirs[0]:
                problems.append(f"ours refused it ({ours_error}); gpsbabel read {len(theirs[0])} points")
            elif theirs is None and ours is not None:
                problems.append(f"gpsbabel refused it ({ref_error}); ours read {len(ours[0])} points")
            elif ours is not None and theirs is not None:
                # GPX track point heights are kept to the whole metre here
                problems = compare(ours, theirs, args.verbose, 0.5 + 1e-9 if fmt == "gpx" else 0.05)
            if problems:
                disagreeing += 1
                print(f"{path} ({fmt}):")
                for p in problems:
                    print(f"  {p}")
    print(f"{checked} files checked, {disagreeing} disagree")
    return 1 if disagreeing else 0


if __name__ == "__main__":
    sys.exit(main())
