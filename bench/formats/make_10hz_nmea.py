#!/usr/bin/env python3
"""Writes a 10 Hz NMEA log: a $GNGGA for every fix (a tenth of a second
apart) and a $GNRMC once a second, as high-rate receivers log.

usage: make_10hz_nmea.py FILE [FIXES]   (default 1,000,000 fixes)
"""
import math
import sys
from datetime import datetime, timedelta, timezone


def checksum(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return "%02X" % c


def ddmm(value, degree_digits):
    degrees = int(abs(value))
    minutes = (abs(value) - degrees) * 60.0
    return "%0*d%07.4f" % (degree_digits, degrees, minutes)


def main():
    path = sys.argv[1]
    fixes = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    start = datetime(2024, 5, 1, 23, 0, 0, tzinfo=timezone.utc)  # crosses midnight
    with open(path, "w", encoding="ascii", newline="\r\n") as f:
        for i in range(fixes):
            t = start + timedelta(milliseconds=100 * i)
            lat = 35.0 + 0.01 * math.sin(i / 5000.0) + i * 1e-8
            lon = 139.0 + 0.01 * math.cos(i / 7000.0)
            ele = 500.0 + 30.0 * math.sin(i / 3000.0)
            clock = t.strftime("%H%M%S") + ".%02d" % (t.microsecond // 10000)
            position = "%s,N,%s,E" % (ddmm(lat, 2), ddmm(lon, 3))
            body = "GNGGA,%s,%s,1,12,0.8,%.1f,M,39.0,M,," % (clock, position, ele)
            f.write("$%s*%s\n" % (body, checksum(body)))
            if i % 10 == 0:
                body = "GNRMC,%s,A,%s,3.2,45.0,%s,,,A" % (clock, position, t.strftime("%d%m%y"))
                f.write("$%s*%s\n" % (body, checksum(body)))


if __name__ == "__main__":
    main()
