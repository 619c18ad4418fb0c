// The two map pages in headless Chromium: points added through the pages'
// functions and by mouse clicks and drags, read back as comma texts.
//   TRAILBOOK_SOURCE_DIR  the source tree (pages in data/, Leaflet in node_modules/)
//   CMAKE_COMMAND         cmake, which lays out web/ as the build does
//   MAP_VIEW_EXCHANGE     the program's scripts and readings of the pages' answers
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, openPage } from './browser.mjs';

const sourceDir = process.env.TRAILBOOK_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
const exchangeTool = process.env.MAP_VIEW_EXCHANGE ?? path.join(sourceDir, 'build/tests/map_view_exchange');

// The program's side: a script it sends, or its reading of the page's texts.
function exchange(args, answer) {
    return execFileSync(exchangeTool, args, { input: answer === undefined ? '' : answer.join('\n') + '\n',
                                              maxBuffer: 256 << 20, encoding: 'utf8' });
}

// A program folder as the build lays it out: the pages, their script, the web/ libraries.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-mappages-'));
for (const file of ['create_course.html', 'edit_on_map.html', 'map_pages.js'])
    fs.copyFileSync(path.join(sourceDir, 'data', file), path.join(root, file));
execFileSync(process.env.CMAKE_COMMAND ?? 'cmake', [`-DSOURCE_DIR=${sourceDir}`, `-DOUTPUT_DIR=${path.join(root, 'web')}`, '-P',
                       path.join(sourceDir, 'cmake/CopyWebAssets.cmake')], { stdio: ['ignore', 'pipe', 'pipe'] });

let browser;
before(async () => { browser = await launch(); });
after(async () => {
    await browser?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

// The program's reading of a comma text: commas and, outside quotes, blanks separate.
function fields(text) {
    const out = [];
    const re = /\s*(?:"((?:[^"]|"")*)"|([^,\s"]*))\s*(,|$)/gy;
    let m;
    while (re.lastIndex < text.length && (m = re.exec(text)) !== null) {
        out.push(m[1] !== undefined ? m[1].replace(/""/g, '"') : m[2]);
        if (m[3] === '') break;
    }
    return out;
}

async function open(file, before) {
    const opened = await openPage(browser, root, file, { width: 800, height: 600, before });
    await opened.page.waitForFunction(() => typeof map !== 'undefined' && map._loaded, null, { timeout: 15000 });
    return opened;
}

// Pixel of a position on the page (the map's container offset included).
async function pixelOf(page, lat, lng) {
    return page.evaluate(([lat, lng]) => {
        const p = map.latLngToContainerPoint([lat, lng]);
        const box = map.getContainer().getBoundingClientRect();
        return { x: box.left + p.x, y: box.top + p.y };
    }, [lat, lng]);
}

async function latLngAt(page, x, y) {
    return page.evaluate(([x, y]) => {
        const box = map.getContainer().getBoundingClientRect();
        const ll = map.containerPointToLatLng([x - box.left, y - box.top]);
        return { lat: ll.lat, lng: ll.lng };
    }, [x, y]);
}

async function drag(page, from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5);
    await page.mouse.up();
}

describe('create_course.html', () => {
    test('clicks add waypoints, route and track points; the comma texts read back', async () => {
        const { page, context, problems } = await open('create_course.html');
        try {
            await page.evaluate(() => map.setView([35.68, 139.76], 14));
            const clicks = [[200, 200], [300, 250]];
            await page.fill('#name', 'Mt Fuji, "top"');
            for (const [x, y] of clicks) await page.mouse.click(x, y);
            await page.check('input[value="route"]');
            for (const [x, y] of [[400, 300], [450, 320], [500, 360]]) await page.mouse.click(x, y);
            await page.check('input[value="track"]');
            const trackClicks = [[100, 400], [150, 420], [200, 430], [250, 470], [300, 500]];
            for (const [x, y] of trackClicks) await page.mouse.click(x, y);

            assert.equal(await page.evaluate(() => getNumWaypoint()), 2);
            assert.equal(await page.evaluate(() => getNumRoutepoint()), 3);
            assert.equal(await page.evaluate(() => getNumTrackpoint()), 5);

            const first = fields(await page.evaluate(() => getWaypoint(0)));
            assert.equal(first.length, 3);
            assert.equal(first[0], 'Mt Fuji, "top"');
            const want = await latLngAt(page, 200, 200);
            assert.ok(Math.abs(Number(first[1]) - want.lat) < 1e-5);
            assert.ok(Math.abs(Number(first[2]) - want.lng) < 1e-5);
            assert.equal(fields(await page.evaluate(() => getWaypoint(1)))[0], 'WPT002');
            assert.deepEqual(fields(await page.evaluate(() => getRoutepoint(2))).slice(0, 1), ['RPT003']);

            const t = fields(await page.evaluate(() => getTrackpoint(4)));
            assert.equal(t.length, 2);
            const last = await latLngAt(page, 300, 500);
            assert.ok(Math.abs(Number(t[0]) - last.lat) < 1e-5);
            assert.ok(Math.abs(Number(t[1]) - last.lng) < 1e-5);
            assert.equal(await page.evaluate(() => getTrackpoint(5)), '');

            // Dragging a route point moves it; the line follows.
            const before = fields(await page.evaluate(() => getRoutepoint(0)));
            await drag(page, { x: 400, y: 300 }, { x: 420, y: 200 });
            const moved = fields(await page.evaluate(() => getRoutepoint(0)));
            const target = await latLngAt(page, 420, 200);
            assert.notEqual(moved[1], before[1]);
            assert.ok(Math.abs(Number(moved[1]) - target.lat) < 2e-4, `${moved} vs ${JSON.stringify(target)}`);
            assert.equal(await page.evaluate(() => route.line.getLatLngs()[0].lat), Number(moved[1]));
            assert.equal(await page.evaluate(() => getNumRoutepoint()), 3);

            // A right-click removes a point; the button removes the last of the mode.
            const wp = await pixelOf(page, Number(first[1]), Number(first[2]));
            await page.mouse.click(wp.x, wp.y, { button: 'right' });
            assert.equal(await page.evaluate(() => getNumWaypoint()), 1);
            await page.click('#undo');
            assert.equal(await page.evaluate(() => getNumTrackpoint()), 4);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe('edit_on_map.html', () => {
    test('objects put on by the program are dragged and read back', async () => {
        const { page, context, problems } = await open('edit_on_map.html');
        try {
            // What the program sends for one waypoint and a track (mode 0 and 2 together here).
            await page.evaluate(() => {
                addWaypoint(36, 139.5, 'He said "go"');
                addTrackpoint(35.995, 139.49, '2015/01/04 09:05:07');
                addTrackpoint(35.998, 139.495, '2015/01/04 09:05:17');
                addTrackpoint(36.004, 139.51, '2015/01/04 09:05:27');
                drawTrack();
                fitBounds(35.9916667, 139.4875, 36.0083333, 139.5125);
            });
            const bounds = await page.evaluate(() => map.getBounds().toBBoxString());
            const [w, s, e, n] = bounds.split(',').map(Number);
            assert.ok(s <= 35.9916667 && n >= 36.0083333 && w <= 139.4875 && e >= 139.5125, bounds);

            assert.equal(await page.evaluate(() => getNumWaypoint()), 1);
            assert.equal(await page.evaluate(() => getNumTrackpoint()), 3);
            assert.deepEqual(fields(await page.evaluate(() => getWaypoint(0))), ['He said "go"', '36', '139.5']);
            assert.deepEqual(fields(await page.evaluate(() => getTrackpoint(1))),
                             ['2015/01/04 09:05:17', '35.998', '139.495']);

            const from = await pixelOf(page, 35.998, 139.495);
            await drag(page, from, { x: from.x + 60, y: from.y - 40 });
            const target = await latLngAt(page, from.x + 60, from.y - 40);
            const moved = fields(await page.evaluate(() => getTrackpoint(1)));
            assert.equal(moved[0], '2015/01/04 09:05:17');
            assert.ok(Math.abs(Number(moved[1]) - target.lat) < 1e-4, `${moved}`);
            assert.ok(Math.abs(Number(moved[2]) - target.lng) < 1e-4, `${moved}`);
            assert.equal(await page.evaluate(() => track.line.getLatLngs()[1].lat), Number(moved[1]));

            // Clicking the map adds nothing: the counts stay the program's.
            await page.mouse.click(100, 100);
            assert.equal(await page.evaluate(() => getNumWaypoint()), 1);
            assert.equal(await page.evaluate(() => getNumRoutepoint()), 0);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe('the program and the pages in one call each way', () => {
    test('edit_on_map.html: a 10,000-point track goes in, one point is dragged, all come back', async () => {
        const { page, context, problems } = await open('edit_on_map.html');
        try {
            const count = 10000;
            await page.evaluate(exchange(['fill', String(count)]));
            assert.equal(await page.evaluate(() => getNumTrackpoint()), count);
            assert.equal(await page.evaluate(() => track.line.getLatLngs().length), count);
            const first = fields(await page.evaluate(() => getTrackpoint(0)));
            assert.deepEqual(first, ['2015/01/04 09:00:00', '35', '139']);
            assert.equal(fields(await page.evaluate(() => getTrackpoint(9999)))[0], '2015/01/04 11:46:39');

            // Near enough for one point to stand alone under the mouse.
            const index = 5050;
            const at = await page.evaluate((i) => {
                const ll = track.points[i].latlng;
                map.setView(ll, 18, { animate: false });
                return { lat: ll.lat, lng: ll.lng };
            }, index);
            const from = await pixelOf(page, at.lat, at.lng);
            await drag(page, from, { x: from.x + 40, y: from.y - 30 });
            const target = await latLngAt(page, from.x + 40, from.y - 30);
            // A line this long follows the drag when it ends.
            const line = await page.evaluate((i) => track.line.getLatLngs()[i], index);
            assert.ok(Math.abs(line.lat - target.lat) < 1e-5 && Math.abs(line.lng - target.lng) < 1e-5, JSON.stringify(line));

            const texts = await page.evaluate(exchange(['read-edit']));
            assert.equal(texts.length, count + 1);
            const result = JSON.parse(exchange(['confirm', String(count)], texts));
            assert.deepEqual([result.ok, result.points, result.messages], [true, count, []]);
            assert.deepEqual(result.moved.map((m) => m.index), [index]);
            assert.ok(Math.abs(result.moved[0].lat - target.lat) < 1e-5, JSON.stringify(result.moved));
            assert.ok(Math.abs(result.moved[0].lng - target.lng) < 1e-5, JSON.stringify(result.moved));
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });

    test('create_course.html: what was drawn comes into the tour', async () => {
        const { page, context, problems } = await open('create_course.html');
        try {
            await page.evaluate(() => map.setView([35.68, 139.76], 14));
            await page.mouse.click(200, 200);
            await page.check('input[value="track"]');
            await page.evaluate(() => {
                for (let i = 0; i < 10000; i++) track.add(35 + i * 1e-5, 139 + (i % 100) * 1e-4, undefined, true);
            });
            const clicked = await latLngAt(page, 200, 200);
            const result = JSON.parse(exchange(['import'], await page.evaluate(exchange(['read-course']))));
            assert.deepEqual([result.ok, result.messages], [true, []]);
            assert.equal(result.waypoints.length, 1);
            assert.equal(result.waypoints[0][0], 'WPT001');
            assert.ok(Math.abs(result.waypoints[0][1] - clicked.lat) < 1e-9);
            assert.equal(result.tracks.length, 1);
            const points = result.tracks[0];
            assert.equal(points.length, 20000);
            for (let i = 0; i < 10000; i += 999) {
                assert.ok(Math.abs(points[2 * i] - (35 + i * 1e-5)) < 1e-9, `${i}`);
                assert.ok(Math.abs(points[2 * i + 1] - (139 + (i % 100) * 1e-4)) < 1e-9, `${i}`);
            }
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe('the pages in English', () => {
    // What the English program puts before every page's scripts.
    const localeDir = process.env.TRAILBOOK_LOCALE_DIR ?? path.join(sourceDir, 'build/bin/locale');
    const texts = exchange(['texts', root, localeDir]);

    test('the English program\'s texts reach both pages and their map', async () => {
        for (const file of ['create_course.html', 'edit_on_map.html']) {
            const { page, context, problems } = await open(file, (p) => p.addInitScript(texts));
            try {
                assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
                await page.getByRole('button', { name: 'Zoom in' }).waitFor({ timeout: 3000 });
                await page.locator('.leaflet-control-layers').hover();
                await page.getByLabel('GSI Map Standard').waitFor({ timeout: 3000 });
                // Nothing Japanese is left on the page.
                const shown = await page.evaluate(() => document.title + ' ' + document.body.innerText + ' ' +
                    [...document.querySelectorAll('[title], [placeholder]')]
                        .map((e) => (e.title || '') + ' ' + (e.getAttribute('placeholder') || '')).join(' '));
                assert.deepEqual(shown.match(/[\u3000-\u9fff\uff00-\uffef]+/g) ?? [], [], file);
                if (file === 'create_course.html') {
                    assert.equal(await page.title(), 'Plan a route');
                    await page.getByRole('button', { name: 'Delete last point' }).waitFor({ timeout: 3000 });
                    assert.match(await page.locator('#counts').textContent(), /^Waypoints 0 +Route 0 +Track 0$/);
                }
                assert.deepEqual(problems, []);
            } finally {
                await context.close();
            }
        }
    });
});
