#!/usr/bin/python3
"""A tile server for the tests, on 127.0.0.1 at a free port.

tile_server.py PORT_FILE LOG_FILE: writes its port to PORT_FILE once it
listens and appends the path of every request to LOG_FILE. Paths:
  /dem/Z/X/Y.png       elevation PNG tile of the known surface (surface())
  /map/Z/X/Y.png       a small map tile (Cache-Control: max-age=86400)
  /missing/...         404
  /error/...           500
  /stall/...           headers, then nothing for a minute
  /truncated/...       the first half of a surface tile
  /huge/...            claims and starts sending 64 MB
  /redirect/REST       302 to 127.0.0.2 (another host), same port, /dem/REST
  /hop/REST            302 to /dem/REST on this host
"""
import math
import os
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def surface(lat, lon):
    """Heights in metres of the synthetic terrain (the tests hold the same formula)."""
    return (1000.0 + 2000.0 * (lat - 35.0) + 1500.0 * (lon - 138.0)
            + 50.0 * math.sin((lat - 35.0) * 200.0) * math.cos((lon - 138.0) * 200.0))


def png(width, height, rgb_rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    raw = b"".join(b"\x00" + row for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def elevation_tile(z, x, y):
    n = 256 * (1 << z)
    rows = []
    for py in range(256):
        gy = y * 256 + py + 0.5
        lat = math.degrees(math.atan(math.sinh(math.pi * (1 - 2 * gy / n))))
        row = bytearray()
        for px in range(256):
            lon = (x * 256 + px + 0.5) / n * 360.0 - 180.0
            v = int(round(surface(lat, lon) * 100.0))
            if v < 0:
                v += 1 << 24
            row += bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255))
        rows.append(bytes(row))
    return png(256, 256, rows)


log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with log_lock, open(self.server.log_file, "a") as log:
            log.write(self.path + " " + self.headers.get("User-Agent", "") + "\n")
        parts = self.path.strip("/").split("/")
        kind = parts[0]
        try:
            z, x, y = int(parts[-3]), int(parts[-2]), int(parts[-1].split(".")[0])
        except (ValueError, IndexError):
            z = x = y = 0
        rest = "/".join(parts[1:])
        if kind == "dem":
            self.send(200, elevation_tile(z, x, y), [("Content-Type", "image/png")])
        elif kind == "map":
            self.send(200, png(1, 1, [b"\x10\x80\x10"]),
                      [("Content-Type", "image/png"), ("Cache-Control", "max-age=86400")])
        elif kind == "missing":
            self.send(404, b"not found")
        elif kind == "error":
            self.send(500, b"broken")
        elif kind == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
        elif kind == "truncated":
            body = elevation_tile(z, x, y)
            self.send(200, body[: len(body) // 2])
        elif kind == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(64 << 20))
            self.end_headers()
            try:
                for _ in range(64 << 4):
                    self.wfile.write(b"\0" * 65536)
            except OSError:
                pass
        elif kind == "redirect":
            self.send(302, b"", [("Location", "http://127.0.0.2:%d/dem/%s" % (self.server.server_port, rest))])
        elif kind == "hop":
            self.send(302, b"", [("Location", "/dem/" + rest)])
        else:
            self.send(400, b"?")


def main():
    port_file, log_file = sys.argv[1], sys.argv[2]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_file = log_file
    open(log_file, "a").close()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_port))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
