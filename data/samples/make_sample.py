#!/usr/bin/env python3
"""Generates nikko-hike.gpx: a day hike up Mt. Nantai from Chugushi shrine and back.

Deterministic (fixed seed): a winding trail between hand-placed control points,
a fix every 1-5 s, heights along a mountain profile with receiver noise, a
lunch stop at the summit, a few waypoints with Japanese names and one planned
route. Run it again to regenerate the file byte for byte.
"""
import math
import random
from datetime import datetime, timedelta, timezone
from pathlib import Path

random.seed(2584)

# (lat, lon, height m) of the trail, shrine to summit.
ASCENT = [
    (36.73740, 139.49600, 1272), (36.74020, 139.49530, 1320), (36.74300, 139.49440, 1400),
    (36.74550, 139.49380, 1480), (36.74800, 139.49260, 1590), (36.75020, 139.49170, 1700),
    (36.75250, 139.49110, 1820), (36.75470, 139.49020, 1950), (36.75700, 139.48980, 2080),
    (36.75920, 139.48950, 2200), (36.76150, 139.49010, 2310), (36.76340, 139.49060, 2400),
    (36.76500, 139.49100, 2486),
]
JST = timezone(timedelta(hours=9))
START = datetime(2025, 10, 11, 7, 0, 0, tzinfo=JST)


def densify(points, step_m):
    """Points every step_m metres along the polyline, with a gentle meander."""
    out = []
    for (la0, lo0, h0), (la1, lo1, h1) in zip(points, points[1:]):
        dy = (la1 - la0) * 111_000
        dx = (lo1 - lo0) * 111_000 * math.cos(math.radians(la0))
        n = max(1, int(math.hypot(dx, dy) / step_m))
        for i in range(n):
            t = i / n
            wiggle = 0.00008 * math.sin(t * math.pi * 3)
            out.append((la0 + (la1 - la0) * t + wiggle * 0.3,
                        lo0 + (lo1 - lo0) * t + wiggle, h0 + (h1 - h0) * t))
    out.append(points[-1])
    return out


def walk(points, start, speed_kmh, interval):
    """Timestamps along the points at a speed that slows on steep parts."""
    t = start
    fixes = []
    # Receiver error drifts slowly rather than jumping from fix to fix.
    e_la = e_lo = e_h = 0.0
    for i, (la, lo, h) in enumerate(points):
        e_la = 0.95 * e_la + random.gauss(0, 0.000003)
        e_lo = 0.95 * e_lo + random.gauss(0, 0.000003)
        e_h = 0.95 * e_h + random.gauss(0, 0.4)
        if i:
            pla, plo, ph = points[i - 1]
            d = math.hypot((la - pla) * 111_000, (lo - plo) * 111_000 * math.cos(math.radians(la)))
            climb = abs(h - ph)
            v = speed_kmh / (1 + climb / max(d, 0.1) * 4) * random.uniform(0.85, 1.15)
            t += timedelta(seconds=max(1, round(d / (v / 3.6))))
        fixes.append((la + e_la, lo + e_lo, h + e_h, t))
    return fixes


def resample(fixes, interval_range):
    """Keeps one fix every 1-5 s of receiver time, interpolating between walked fixes."""
    out = [fixes[0]]
    t = fixes[0][3]
    j = 0
    end = fixes[-1][3]
    while True:
        t += timedelta(seconds=random.randint(*interval_range))
        if t >= end:
            break
        while fixes[j + 1][3] < t:
            j += 1
        a, b = fixes[j], fixes[j + 1]
        span = (b[3] - a[3]).total_seconds() or 1
        f = (t - a[3]).total_seconds() / span
        out.append(tuple(a[k] + (b[k] - a[k]) * f for k in range(3)) + (t,))
    out.append(fixes[-1])
    return out


def stop(at, start, seconds, interval):
    la, lo, h = at
    out = []
    t = start
    while (t - start).total_seconds() < seconds:
        t += timedelta(seconds=interval)
        out.append((la + random.gauss(0, 0.000001), lo + random.gauss(0, 0.000001), h + random.gauss(0, 0.2), t))
    return out


def utc(t):
    return t.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


up = resample(walk(densify(ASCENT, 4), START, 2.6, 1), (1, 5))
lunch = stop(ASCENT[-1][:3], up[-1][3], 45 * 60, 5)
down = resample(walk(densify(list(reversed(ASCENT)), 4), lunch[-1][3] + timedelta(seconds=5), 3.2, 1), (1, 5))
track = up + lunch + down

waypoints = [
    ("二荒山神社中宮祠", "登山口。入山料を納める。", ASCENT[0], START - timedelta(minutes=10)),
    ("四合目鳥居", "林道を横切る。ここから岩場が続く。", ASCENT[4], None),
    ("八合目 滝尾神社", "小さな祠。水場なし。", ASCENT[9], None),
    ("男体山山頂", "二荒山大神の御神像と剣。中禅寺湖を一望。", ASCENT[-1], up[-1][3]),
    ("昼食", "山頂でおにぎり。風が冷たい。", (36.76480, 139.49090, 2480), up[-1][3] + timedelta(minutes=5)),
]
route = [("中宮祠", ASCENT[0]), ("四合目", ASCENT[4]), ("八合目", ASCENT[9]), ("山頂", ASCENT[-1])]

lines = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<gpx version="1.1" creator="TrailBook sample generator" xmlns="http://www.topografix.com/GPX/1/1"'
         ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
         ' xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd">',
         '  <metadata>',
         '    <name>日光 男体山 日帰り登山</name>',
         '    <desc>二荒山神社中宮祠から男体山山頂を往復。山頂で昼食。</desc>',
         '    <author><name>山田 花子</name></author>',
         f'    <time>{utc(START)}</time>',
         '  </metadata>']
for name, desc, (la, lo, h), t in waypoints:
    lines.append(f'  <wpt lat="{la:.7f}" lon="{lo:.7f}">')
    lines.append(f'    <ele>{h:.1f}</ele>')
    if t:
        lines.append(f'    <time>{utc(t)}</time>')
    lines += [f'    <name>{name}</name>', f'    <desc>{desc}</desc>', '    <sym>Flag</sym>', '  </wpt>']
lines += ['  <rte>', '    <name>男体山 登山計画</name>']
for name, (la, lo, h) in route:
    lines += [f'    <rtept lat="{la:.7f}" lon="{lo:.7f}">', f'      <ele>{h:.1f}</ele>',
              f'      <name>{name}</name>', '    </rtept>']
lines += ['  </rte>', '  <trk>', '    <name>男体山 2025-10-11</name>', '    <trkseg>']
for la, lo, h, t in track:
    lines.append(f'      <trkpt lat="{la:.7f}" lon="{lo:.7f}"><ele>{h:.1f}</ele><time>{utc(t)}</time></trkpt>')
lines += ['    </trkseg>', '  </trk>', '</gpx>', '']

out = Path(__file__).with_name("nikko-hike.gpx")
out.write_text("\n".join(lines), encoding="utf-8")
print(f"{out}: {len(track)} track points, {len(waypoints)} waypoints, {len(route)} route points, "
      f"{track[0][3].astimezone(JST):%H:%M}–{track[-1][3].astimezone(JST):%H:%M} JST")
