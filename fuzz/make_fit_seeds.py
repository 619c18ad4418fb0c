#!/usr/bin/python3
"""Writes small FIT seeds for the fuzz corpus that gpsbabel's files lack:
both byte orders, compressed timestamps, a developer field, sessions,
a course with course points, saved locations and a chained second file.
Usage: make_fit_seeds.py FOLDER"""
import hashlib
import os
import struct
import sys


def crc16(data, crc=0):
    table = [0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
             0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400]
    for b in data:
        t = table[crc & 0xF]
        crc = (crc >> 4) & 0x0FFF
        crc = crc ^ t ^ table[b & 0xF]
        t = table[crc & 0xF]
        crc = (crc >> 4) & 0x0FFF
        crc = crc ^ t ^ table[(b >> 4) & 0xF]
    return crc


class Fit:
    def __init__(self, big=False):
        self.e = '>' if big else '<'
        self.big = big
        self.data = b''
        self.defs = {}

    def define(self, local, glob, fields, dev=0):
        self.data += bytes([0x40 | (0x20 if dev else 0) | local, 0, 1 if self.big else 0])
        self.data += struct.pack(self.e + 'HB', glob, len(fields))
        for num, fmt, base in fields:
            self.data += bytes([num, struct.calcsize(fmt), base])
        if dev:
            self.data += bytes([1, 0, dev, 0])
        self.defs[local] = (fields, dev)

    def values(self, local, vals):
        fields, dev = self.defs[local]
        for (num, fmt, base), v in zip(fields, vals):
            if fmt.endswith('s'):
                v = v.encode('utf-8')
            self.data += struct.pack(self.e + fmt, v)
        self.data += b'\x5a' * dev

    def record(self, local, vals):
        self.data += bytes([local])
        self.values(local, vals)

    def compressed(self, local, offset, vals):
        self.data += bytes([0x80 | local << 5 | offset])
        self.values(local, vals)

    def file(self):
        h = struct.pack('<BBHI4s', 14, 0x20, 2140, len(self.data), b'.FIT')
        h += struct.pack('<H', crc16(h))
        body = h + self.data
        return body + struct.pack('<H', crc16(body))


def semi(deg):
    return int(round(deg / 180.0 * 2147483648.0))


T0 = 1430524800 - 631065600
RECORD = [(253, 'I', 0x86), (0, 'i', 0x85), (1, 'i', 0x85), (78, 'I', 0x86), (73, 'I', 0x86),
          (3, 'B', 0x02), (4, 'B', 0x02)]
SHORT = [(0, 'i', 0x85), (1, 'i', 0x85), (2, 'H', 0x84), (6, 'H', 0x84)]


def activity(big):
    f = Fit(big)
    f.define(0, 20, RECORD, dev=2)
    for i in range(6):
        f.record(0, [T0 + i, semi(36.75 + i * 1e-4), semi(139.5 - i * 1e-4), (600 + i + 500) * 5, 1500 + i,
                     120 + i, 80])
    f.record(0, [T0 + 6, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF, 0xFF])
    f.define(1, 20, SHORT)
    for i in range(5):
        f.compressed(1, (7 + i * 3) & 31, [semi(36.76 + i * 1e-4), semi(139.49), (610 + 500) * 5, 2000])
    f.define(2, 18, [(253, 'I', 0x86), (2, 'I', 0x86)])
    f.record(2, [T0 + 40, T0])
    return f.file()


def course():
    f = Fit()
    f.define(0, 31, [(5, '16s', 0x07)])
    f.record(0, ['日光の道'])
    f.define(1, 32, [(1, 'I', 0x86), (2, 'i', 0x85), (3, 'i', 0x85), (6, '12s', 0x07)])
    f.record(1, [T0, semi(-33.9), semi(18.4), 'Start'])
    f.record(1, [T0 + 60, semi(-33.91), semi(18.41), 'Water'])
    f.define(2, 20, RECORD)
    for i in range(4):
        f.record(2, [T0 + i * 20, semi(-33.9 - i * 1e-3), semi(18.4 + i * 1e-3), 520 * 5, 3000, 0xFF, 0xFF])
    return f.file()


def locations():
    f = Fit(big=True)
    f.define(3, 29, [(0, '10s', 0x07), (1, 'i', 0x85), (2, 'i', 0x85), (4, 'H', 0x84), (6, '8s', 0x07)])
    f.record(3, ['Hut', semi(47.2), semi(-120.1), 2000, 'cabin'])
    f.record(3, ['Summit', semi(47.25), semi(-120.15), 2800, ''])
    return f.file()


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for data in (activity(False), activity(True), course(), locations(), activity(False) + locations()):
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


main()
