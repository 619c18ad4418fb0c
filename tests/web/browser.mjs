// Headless Chromium for the page tests. Every request the page makes is
// answered here: page files from one folder under a made-up origin, map tiles
// with a small grey PNG; anything else fails and is recorded as a problem.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

export const ORIGIN = 'http://trailbook.test';

const TILE_HOSTS = ['tile.openstreetmap.org', 'cyberjapandata.gsi.go.jp'];

const TYPES = {
    '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
    '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.gif': 'image/gif', '.gpx': 'application/gpx+xml',
};

// A 256 x 256 grey tile, made here so the test needs no image file.
function greyPng() {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (buf) => {
        let c = 0xffffffff;
        for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
        const out = Buffer.alloc(body.length + 8);
        out.writeUInt32BE(data.length, 0);
        body.copy(out, 4);
        out.writeUInt32BE(crc(body), body.length + 4);
        return out;
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(256, 0);
    ihdr.writeUInt32BE(256, 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // greyscale
    const rows = Buffer.alloc(257 * 256, 0xd8);
    for (let y = 0; y < 256; y++) rows[y * 257] = 0;
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
                          chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
const TILE = greyPng();

export async function launch() {
    return chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        // No name resolves: a request that slipped past the routing cannot leave the machine.
        args: ['--no-sandbox', '--host-resolver-rules=MAP * ~NOTFOUND', '--disable-gpu'],
        timeout: 30000,
    });
}

// Opens ORIGIN/<file> of folder root. Returns the page and the list of
// problems (script errors, console errors, failed or unanswered requests).
export async function openPage(browser, root, file, { width = 1280, height = 900, before } = {}) {
    const context = await browser.newContext({ viewport: { width, height }, serviceWorkers: 'block' });
    const page = await context.newPage();
    const problems = [];
    const stats = { tiles: 0, files: [] };
    page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText ?? ''}`));
    await context.route('**/*', async (route) => {
        const url = new URL(route.request().url());
        if (TILE_HOSTS.includes(url.hostname)) {
            stats.tiles++;
            return route.fulfill({ status: 200, contentType: 'image/png', body: TILE });
        }
        if (url.origin === ORIGIN) {
            const local = path.join(root, decodeURIComponent(url.pathname));
            if (local.startsWith(path.resolve(root) + path.sep) && fs.existsSync(local) && fs.statSync(local).isFile()) {
                stats.files.push(url.pathname);
                return route.fulfill({ status: 200, contentType: TYPES[path.extname(local).toLowerCase()] ?? 'application/octet-stream',
                                       body: fs.readFileSync(local) });
            }
            problems.push(`missing file: ${url.pathname}`);
            return route.fulfill({ status: 404, body: '' });
        }
        problems.push(`unexpected request: ${url.href}`);
        return route.abort('blockedbyclient');
    });
    if (before) await before(page);
    await page.goto(`${ORIGIN}/${encodeURI(file)}`, { waitUntil: 'load', timeout: 30000 });
    return { page, context, problems, stats };
}
