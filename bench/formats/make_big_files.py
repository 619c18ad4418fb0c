#!/usr/bin/env python3
"""Writes the large benchmark inputs: a GPX track and an NMEA log.

usage: make_big_files.py FOLDER [POINTS] [NMEA_MEGABYTES]
big.gpx: one track, POINTS points (default 1,000,000), ele and time on each.
big.nmea: $GPGGA/$GPRMC pairs up to NMEA_MEGABYTES (default 100).
big.fit: the same track as a FIT file written by gpsbabel (garmin_fit).
"""
import math
import os
import subprocess
import sys
from datetime import datetime, timedelta, timezone


def nmea_checksum(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return "%02X" % c


def main():
    folder = sys.argv[1]
    points = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    nmea_mb = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    os.makedirs(folder, exist_ok=True)
    start = datetime(2024, 5, 1, 0, 0, 0, tzinfo=timezone.utc)

    with open(os.path.join(folder, "big.gpx"), "w", encoding="utf-8", newline="\n") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1">\n')
        f.write("  <trk>\n    <name>big</name>\n    <trkseg>\n")
        for i in range(points):
            lat = 35.0 + 0.2 * math.sin(i / 50000.0) + i * 1e-7
            lon = 139.0 + 0.2 * math.cos(i / 70000.0)
            ele = 500.0 + 300.0 * math.sin(i / 3000.0)
            t = (start + timedelta(seconds=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
            f.write('      <trkpt lat="%.7f" lon="%.7f">\n        <ele>%.1f</ele>\n'
                    '        <time>%s</time>\n      </trkpt>\n' % (lat, lon, ele, t))
        f.write("    </trkseg>\n  </trk>\n</gpx>\n")

    limit = nmea_mb * 1024 * 1024
    written = 0
    i = 0
    with open(os.path.join(folder, "big.nmea"), "w", encoding="ascii", newline="\r\n") as f:
        while written < limit:
            t = start + timedelta(seconds=i)
            lat = 35.0 + 0.2 * math.sin(i / 50000.0)
            lon = 139.0 + 0.2 * math.cos(i / 70000.0)
            latf = "%02d%07.4f" % (int(lat), (lat - int(lat)) * 60)
            lonf = "%03d%07.4f" % (int(lon), (lon - int(lon)) * 60)
            hms = t.strftime("%H%M%S") + ".000"
            gga = "GPGGA,%s,%s,N,%s,E,1,08,0.9,%.1f,M,39.0,M,," % (hms, latf, lonf, 500 + 100 * math.sin(i / 900.0))
            rmc = "GPRMC,%s,A,%s,N,%s,E,3.2,84.4,%s,,,A" % (hms, latf, lonf, t.strftime("%d%m%y"))
            for body in (gga, rmc):
                line = "$%s*%s\n" % (body, nmea_checksum(body))
                f.write(line)
                written += len(line) + 1
            i += 1

    subprocess.run(["gpsbabel", "-i", "gpx", "-f", os.path.join(folder, "big.gpx"),
                    "-o", "garmin_fit", "-F", os.path.join(folder, "big.fit")], check=True)


if __name__ == "__main__":
    main()
