// The published web page in headless Chromium: pages made by
// `trailbook-cli publish`, every request answered by the test itself.
//   TRAILBOOK_CLI         the trailbook-cli executable
//   TRAILBOOK_SOURCE_DIR  the source tree (for the sample tour)
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, openPage } from './browser.mjs';

const cli = process.env.TRAILBOOK_CLI;
const sourceDir = process.env.TRAILBOOK_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
assert.ok(cli, 'TRAILBOOK_CLI must name the trailbook-cli executable');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-web-'));
let browser;

before(async () => { browser = await launch(); });
after(async () => {
    await browser?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

// Page settings travel in the GPX root extensions.
function withStyle(gpx, settings) {
    const rows = Object.entries(settings).map(([k, v]) => `    <gtr:${k}>${v}</gtr:${k}>`).join('\n');
    return gpx.replace(/(<gpx\b[^>]*?)>/, '$1 xmlns:gtr="http://www.example.com/trailbook/gtr">')
              .replace('</metadata>', `</metadata>\n  <extensions>\n${rows}\n  </extensions>`);
}

function publish(name, gpxText, extra = []) {
    const dir = path.join(work, name);
    fs.mkdirSync(dir);
    const gpx = path.join(dir, `${name}-source.gpx`);
    fs.writeFileSync(gpx, gpxText);
    execFileSync(cli, ['publish', gpx, '-o', path.join(dir, 'page.html'), ...extra], { stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000 });
    assert.ok(fs.existsSync(path.join(dir, 'page.html')), 'publish wrote no page');
    return dir;
}

// The popup that is open once the previous one has faded out.
async function openPopup(page) {
    await page.waitForFunction(() => document.querySelectorAll('.leaflet-popup').length === 1, null, { timeout: 5000 });
    return page.locator('.leaflet-popup-content .popupwindow');
}

const ready = (page) => page.waitForFunction(() => typeof map !== 'undefined' && map && map._loaded, null, { timeout: 15000 });

describe('published sample tour', () => {
    const sampleGpx = fs.readFileSync(path.join(sourceDir, 'data/samples/nikko-hike.gpx'), 'utf8');
    const waypointCount = (sampleGpx.match(/<wpt\b/g) ?? []).length;
    let dir;
    let opened;

    before(async () => {
        dir = publish('sample', withStyle(sampleGpx, { ShowTimeLine: 1, ShowMeterPanel: 1, ShowMarkerList: 1, RoutePlay: 1, LinkGPX: 1 }));
        opened = await openPage(browser, dir, 'page.html');
        await ready(opened.page);
    });
    after(() => opened?.context.close());

    test('map shows every waypoint, the route and the track over tiles', async () => {
        const { page, stats } = opened;
        assert.equal(await page.locator('.leaflet-marker-pane .tb-marker').count(), waypointCount);
        const lines = await page.evaluate(() => ({
            routes: routeLines.length,
            tracks: trackLines.filter(Boolean).length,
            trackPoints: trackLines[0].getLatLngs().length,
            scriptPoints: track[0].length,
        }));
        assert.deepEqual({ routes: lines.routes, tracks: lines.tracks }, { routes: 1, tracks: 1 });
        assert.ok(lines.scriptPoints > 100, `track has only ${lines.scriptPoints} points`);
        assert.equal(lines.trackPoints, lines.scriptPoints);
        assert.ok(stats.tiles > 0, 'no map tile was requested');
        // The view holds the whole tour.
        assert.ok(await page.evaluate(() => map.getBounds().contains(trackLines[0].getBounds())));
    });

    test('each marker list entry opens the popup of its own waypoint', async () => {
        const { page } = opened;
        const entries = page.locator('.markerlist li a');
        assert.equal(await entries.count(), waypointCount);
        for (let i = 0; i < waypointCount; i++) {
            const name = (await entries.nth(i).textContent()).trim();
            await entries.nth(i).click();
            const popup = await openPopup(page);
            assert.equal((await popup.locator('.popup_name').textContent()).trim(), name);
            const info = await popup.locator('.popup_info').textContent();
            assert.match(info, /\d+\.\d{6}, \d+\.\d{6}/, 'position missing');
            assert.match(info, /高度 \d+m/, 'height missing');
        }
        await page.evaluate(() => map.closePopup());
    });

    test('the player moves its pointer along the track and the meter follows', async () => {
        const { page } = opened;
        const state = () => page.evaluate(() => ({
            index: player.index,
            at: player.pointer && player.pointer.getLatLng(),
            meter: document.querySelector('.meterpanel')?.textContent ?? '',
        }));
        await page.getByRole('button', { name: '先頭トラック' }).click();
        const start = await state();
        assert.equal(start.index, 0);
        await page.selectOption('#playSpeed', '50');
        await page.getByRole('button', { name: 'トラック再生' }).click();
        await page.waitForFunction(() => player.index > 10, null, { timeout: 5000 });
        await page.getByRole('button', { name: '停止' }).click();
        const stopped = await state();
        assert.notDeepEqual(stopped.at, start.at);
        assert.match(stopped.meter, /時刻\d{2}:\d{2}:\d{2}/);
        assert.match(stopped.meter, /距離\d+\.\d{2} km/);
        await page.waitForTimeout(300);
        assert.equal((await state()).index, stopped.index, 'the pointer moved after 停止');
        const pointer = await page.evaluate(() => {
            const img = player.pointer.getElement();
            return { src: img.getAttribute('src'), loaded: img.complete && img.naturalWidth > 0 };
        });
        assert.match(pointer.src, /_files\/center_pointer\.png$/);
        assert.ok(pointer.loaded, 'pointer image did not load');
        await page.getByRole('button', { name: '先頭トラック' }).click();
        assert.equal((await state()).index, 0);
    });

    test('time-line chart draws, switches type and marks its cursor on the map', async () => {
        const { page } = opened;
        const chart = page.locator('#timeLine0 .uplot');
        await chart.waitFor({ timeout: 5000 });
        const painted = () => page.evaluate(() => {
            const c = document.querySelector('#timeLine0 canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let ink = 0;
            for (let k = 3; k < d.length; k += 4) if (d[k] > 0) ink++;
            return ink;
        });
        assert.ok(await painted() > 1000, 'chart canvas is blank');
        await page.selectOption('#chartType0', 'height_speed');
        assert.deepEqual(await page.evaluate(() => charts[0].series.map((s) => s.label)), ['時刻', '高度 (m)', '速度 (km/h)']);
        assert.ok(await painted() > 1000, 'chart canvas is blank after the switch');
        const over = page.locator('#timeLine0 .u-over');
        await over.scrollIntoViewIfNeeded();
        const box = await over.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        const shown = await page.waitForFunction(() => hoverMarker && map.hasLayer(hoverMarker), null, { timeout: 3000 })
            .then(() => true, () => false);
        assert.ok(shown, 'chart cursor not shown on the map');
        const hover = await page.evaluate(() => hoverMarker.getLatLng());
        const onTrack = await page.evaluate((at) => track[0].some((p) => p.latlng.equals(at)), hover);
        assert.ok(onTrack, 'cursor mark is not a track point');
    });

    test('profile images load when the page has them', async (t) => {
        const { page } = opened;
        const images = await page.evaluate(() => [...document.querySelectorAll('.profilemap img')].map((img) => ({
            src: img.getAttribute('src'), loaded: img.complete && img.naturalWidth > 0,
        })));
        const present = images.filter((img) => fs.existsSync(path.join(dir, img.src)));
        if (present.length === 0) return t.skip('no profile image was written');
        for (const img of present) assert.ok(img.loaded, `${img.src} did not load`);
    });

    test('the summary above the map gives the numbers of the log analysis', async () => {
        const { page } = opened;
        const source = path.join(dir, 'sample-source.gpx');
        const info = JSON.parse(execFileSync(cli, ['info', source, '--json'], { encoding: 'utf8', timeout: 60000 }));
        const t = info.tracks[0];
        const values = await page.evaluate(() => Object.fromEntries(
            [...document.querySelectorAll('.toursummary dd')].map((dd) => [dd.dataset.key, [dd.dataset.value, dd.textContent]])));
        assert.deepEqual(values.distance, [t.MovingHorizontalDistance.toFixed(3), `${(t.MovingHorizontalDistance / 1000).toFixed(2)} km`]);
        for (const [key, field] of [['elapsed', 'ElapsedTime'], ['moving', 'MovingTime'], ['climb', 'TotalClimb'],
                                    ['descent', 'TotalDescent'], ['highest', 'MaxHeight'], ['lowest', 'MinHeight']])
            assert.equal(values[key][0], String(t[field]), key);
        assert.equal(values.highest[1], `${t.MaxHeight} m`);
        assert.equal(values.date[0], t.start.slice(0, 10));
        assert.match(await page.locator('.summarynote').textContent(), /水平距離/);
        // The summary stands above the map.
        const order = await page.evaluate(() => document.querySelector('.toursummary')
            .compareDocumentPosition(document.getElementById('map')) & Node.DOCUMENT_POSITION_FOLLOWING);
        assert.ok(order, 'summary is not above the map');
        // Without a subject the tour's name titles the page.
        assert.equal(await page.title(), '日光 男体山 日帰り登山');
    });

    test('START and GOAL stand at the ends of the track; the map has a full-screen button', async () => {
        const { page } = opened;
        const ends = await page.evaluate(() => ({
            start: endMarkers.filter((m) => m.getElement().classList.contains('start')).map((m) => m.getLatLng()),
            goal: endMarkers.filter((m) => m.getElement().classList.contains('goal')).map((m) => m.getLatLng()),
            first: track[0][0].latlng, last: track[0][track[0].length - 1].latlng,
            texts: endMarkers.map((m) => m.getElement().textContent),
        }));
        assert.deepEqual(ends.start, [ends.first]);
        assert.deepEqual(ends.goal, [ends.last]);
        assert.deepEqual(ends.texts, ['START', 'GOAL']);
        // Kilometre marks: an overlay of the layer menu, off until chosen.
        assert.equal(await page.locator('.tb-km').count(), 0);
        await page.locator('.leaflet-control-layers').hover();
        await page.getByLabel('キロ標').check();
        const km = await page.evaluate(() => Math.floor(track[0][track[0].length - 1].distance));
        assert.equal(await page.locator('.tb-km').count(), km);
        await page.getByLabel('キロ標').uncheck();
        await page.mouse.move(0, 0);
        const button = page.getByRole('button', { name: '全画面表示' });
        await button.click();
        await page.waitForFunction(() => document.fullscreenElement === map.getContainer()
            || map.getContainer().classList.contains('tb-fullscreen-on'), null, { timeout: 3000 });
        await button.click();
        await page.waitForFunction(() => !document.fullscreenElement
            && !map.getContainer().classList.contains('tb-fullscreen-on'), null, { timeout: 3000 });
    });

    test('the profile under the map and the track on the map follow each other', async () => {
        const { page } = opened;
        const over = page.locator('#profileChart0 .u-over');
        await over.scrollIntoViewIfNeeded();
        const box = await over.boundingBox();
        await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
        await page.waitForFunction(() => hoverMarker && map.hasLayer(hoverMarker), null, { timeout: 3000 });
        const fromProfile = await page.evaluate(() => ({
            at: hoverMarker.getLatLng(), idx: profiles[0].cursor.idx,
            info: document.getElementById('profileInfo0').textContent,
        }));
        assert.ok(fromProfile.idx > 0);
        assert.deepEqual(fromProfile.at, await page.evaluate((k) => track[0][k].latlng, fromProfile.idx));
        assert.match(fromProfile.info, /^\d+\.\d{2} km　\d+ m　\d{2}:\d{2}:\d{2}　勾配 -?\d+\.\d%$/);
        await page.mouse.move(0, 0);

        // Now the other way: the mouse on a track point past half way that no
        // marker or control covers.
        await page.locator('#map').scrollIntoViewIfNeeded();
        const { k, target } = await page.evaluate(() => {
            const r = map.getContainer().getBoundingClientRect();
            for (let f = 0.55; f < 0.95; f += 0.02) {
                const n = Math.floor(track[0].length * f);
                const p = map.latLngToContainerPoint(track[0][n].latlng);
                const at = { x: r.left + p.x, y: r.top + p.y };
                const hit = document.elementFromPoint(at.x, at.y);
                if (hit && map.getContainer().contains(hit) && !hit.closest('.leaflet-marker-pane, .leaflet-control'))
                    return { k: n, target: at };
            }
            return { k: -1, target: null };
        });
        assert.ok(k > 0, 'every track point past half way is covered');
        await page.mouse.move(target.x, target.y);
        await page.waitForFunction(() => profiles[0].cursor.idx != null, null, { timeout: 3000 });
        const idx = await page.evaluate(() => profiles[0].cursor.idx);
        const near = await page.evaluate(([a, b]) => map.latLngToContainerPoint(track[0][a].latlng)
            .distanceTo(map.latLngToContainerPoint(track[0][b].latlng)), [idx, k]);
        assert.ok(near <= 12, `profile cursor at point ${idx}, ${near}px from the mouse`);
        assert.ok(await page.evaluate(() => hoverMarker && map.hasLayer(hoverMarker)));
        await page.mouse.move(0, 0);
    });

    test('every image has a text, and the GPX link downloads', async () => {
        const { page } = opened;
        const missing = await page.evaluate(() => [...document.images].filter((img) => !img.hasAttribute('alt')).map((img) => img.src));
        assert.deepEqual(missing, []);
        const link = page.locator('#gpxlinkbox a');
        assert.equal(await link.getAttribute('download'), 'page.gpx');
        const [download] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), link.click()]);
        assert.equal(download.suggestedFilename(), 'page.gpx');
    });

    test('no script error and no failed request', () => {
        assert.deepEqual(opened.problems, []);
    });

    test('on a phone the page fits the screen width', async () => {
        const phone = await openPage(browser, dir, 'page.html', { width: 390, height: 844 });
        try {
            await ready(phone.page);
            const sizes = await phone.page.evaluate(() => ({
                page: document.documentElement.scrollWidth,
                view: document.documentElement.clientWidth,
                map: document.getElementById('map').getBoundingClientRect().width,
            }));
            assert.equal(sizes.page, sizes.view, `page is ${sizes.page}px wide`);
            assert.ok(sizes.page <= 390, `page is ${sizes.page}px wide`);
            assert.ok(sizes.map > 300 && sizes.map <= 390, `map is ${sizes.map}px wide`);
            assert.deepEqual(phone.problems, []);
        } finally {
            await phone.context.close();
        }
    });
});

describe('published in English', () => {
    const sampleGpx = fs.readFileSync(path.join(sourceDir, 'data/samples/nikko-hike.gpx'), 'utf8');
    // The tour's own texts, which no language setting translates.
    const userTexts = [...sampleGpx.matchAll(/<(?:name|desc)>([^<]*)<\/(?:name|desc)>/g)].map((m) => m[1]);
    let opened;

    before(async () => {
        const dir = publish('english', withStyle(sampleGpx, { ShowTimeLine: 1, ShowMarkerList: 1, RoutePlay: 1, LinkGPX: 1 }),
                            ['--language', 'en']);
        opened = await openPage(browser, dir, 'page.html');
        await ready(opened.page);
    });
    after(() => opened?.context.close());

    test('the page and its map controls speak English; the tour keeps its names', async () => {
        const { page } = opened;
        assert.equal(await page.getAttribute('html', 'lang'), 'en');
        assert.match(await page.locator('.summarynote').textContent(), /horizontal/);
        assert.equal(await page.locator('.toursummary dt').first().textContent(), 'Date');
        await page.getByRole('button', { name: 'Zoom in' }).waitFor({ timeout: 3000 });
        await page.getByRole('button', { name: 'Full screen' }).waitFor({ timeout: 3000 });
        await page.locator('.leaflet-control-layers').hover();
        await page.getByLabel('GSI Map Standard').waitFor({ timeout: 3000 });
        await page.getByLabel('Kilometre posts').check();
        assert.ok(await page.locator('.tb-km').count() > 0);
        await page.mouse.move(0, 0);
        // What a visitor reads: nothing in Japanese but the tour's own texts.
        let text = await page.evaluate(() => document.body.innerText + ' ' +
            [...document.querySelectorAll('[title], [aria-label], [alt]')]
                .map((e) => [e.title, e.getAttribute('aria-label'), e.alt].join(' ')).join(' '));
        for (const user of userTexts.sort((a, b) => b.length - a.length)) text = text.split(user).join(' ');
        assert.deepEqual(text.match(/[\u3000-\u9fff\uff00-\uffef]+/g) ?? [], []);
    });

    test('no script error and no failed request', () => {
        assert.deepEqual(opened.problems, []);
    });
});

describe('published hostile tour', () => {
    const xml = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
    const names = {
        wpt1: `"Quote's" \\back\\slash </script><script>__trap('wpt1')</script>`,
        wpt2: `<img src=x onerror="__trap('wpt2')">`,
        rte: `<b onmouseover=__trap('rte')>route</b>`,
        rtept: `'</script><img src=x onerror=__trap('rtept')>`,
        trk: `</h2><img src=x onerror=__trap('trk')>`,
    };
    const description = `line 1 "quoted" \\ end\n<img src=x onerror=__trap('desc')>\n</script><script>__trap('desc2')</script>`;
    const gpx = `<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <metadata><name>${xml(names.trk)}</name></metadata>
  <wpt lat="35.6000000" lon="139.7000000"><ele>10</ele><time>2015-03-01T00:05:07Z</time>
    <name>${xml(names.wpt1)}</name><desc>${xml(description)}</desc>
    <extensions><gtr:Url>javascript:__trap('link')</gtr:Url><gtr:Section>1</gtr:Section></extensions></wpt>
  <wpt lat="35.6050000" lon="139.7050000"><ele>12</ele><time>2015-03-01T00:15:07Z</time>
    <name>${xml(names.wpt2)}</name><desc>${xml(names.wpt1)}</desc>
    <extensions><gtr:Url>${xml('http://example.com/a?b=1&c="2"')}</gtr:Url></extensions></wpt>
  <rte><name>${xml(names.rte)}</name>
    <rtept lat="35.6010000" lon="139.7010000"><name>${xml(names.rtept)}</name></rtept>
    <rtept lat="35.6040000" lon="139.7040000"><name>${xml(names.wpt2)}</name></rtept>
  </rte>
  <trk><name>${xml(names.trk)}</name><trkseg>
${Array.from({ length: 60 }, (_, k) => `    <trkpt lat="${(35.6 + k * 0.0001).toFixed(7)}" lon="${(139.7 + k * 0.0001).toFixed(7)}"><ele>${10 + k}</ele><time>2015-03-01T00:${String(5 + Math.floor(k / 6)).padStart(2, '0')}:${String((k % 6) * 10).padStart(2, '0')}Z</time></trkpt>`).join('\n')}
  </trkseg></trk>
</gpx>
`;
    const style = {
        Subject: xml(`<script>__trap('subject')</script>`), ShowMarkerList: 1, ShowRoutePoint: 1, ShowReport: 1,
        ShowSectionAnalysis: 1, ShowAnalysis: 1, ShowTimeLine: 1, LinkGPX: 1, RoutePlay: 1, ShowMeterPanel: 1,
    };
    let opened;

    before(async () => {
        const dir = publish('hostile', withStyle(gpx, style));
        opened = await openPage(browser, dir, 'page.html', {
            before: (page) => page.addInitScript(() => {
                window.__trapped = [];
                window.__trap = (what) => window.__trapped.push(what);
            }),
        });
        await ready(opened.page);
    });
    after(() => opened?.context.close());

    // Nothing from the data became markup: no image of src x, no element with an
    // event attribute, no script that mentions the trap.
    const injected = (page) => page.evaluate(() => ({
        trapped: window.__trapped,
        images: document.querySelectorAll('img[src="x"]').length,
        handlers: [...document.querySelectorAll('*')].filter((e) => e.hasAttribute('onerror') || e.hasAttribute('onmouseover')).length,
        scripts: [...document.scripts].filter((s) => s.textContent.includes('__trap')).length,
        jsLinks: [...document.querySelectorAll('a[href]')].filter((a) => /^\s*javascript:(?!void\(0\))/i.test(a.getAttribute('href'))).length,
    }));
    const clean = { trapped: [], images: 0, handlers: 0, scripts: 0, jsLinks: 0 };

    test('the page runs and shows the names as text', async () => {
        const { page } = opened;
        assert.deepEqual(await injected(page), clean);
        assert.equal(await page.locator('.leaflet-marker-pane .tb-marker').count(), 4);
        assert.equal(await page.evaluate(() => trackLines.filter(Boolean).length), 1);
        assert.equal(await page.title(), `<script>__trap('subject')</script>`);
        const list = await page.locator('.markerlist li a').allTextContents();
        assert.deepEqual(list.map((s) => s.trim()), [names.wpt1, names.wpt2, names.rtept, names.wpt2]);
    });

    test('every popup shows its text literally and offers no script link', async () => {
        const { page } = opened;
        const count = await page.evaluate(() => waypoints.length);
        for (let i = 0; i < count; i++) {
            await page.evaluate((k) => popupMarker(k), i);
            const popup = await openPopup(page);
            const name = (await popup.locator('.popup_name').textContent()).trim();
            assert.equal(name, [names.wpt1, names.wpt2, names.rtept, names.wpt2][i]);
            if (i === 0) {
                const text = await popup.locator('.popup_description').innerText();
                assert.ok(text.includes(`<img src=x onerror=__trap('desc')>`), text);
                assert.ok(text.includes('</script><script>'), text);
                assert.ok(text.split('\n').length >= 3, 'line breaks of the description are lost');
            }
            if (i === 1) {
                // Entities of the generated text are decoded once, not kept in the address.
                const href = await popup.locator('a.popup_link').evaluate((a) => a.href);
                assert.equal(href, 'http://example.com/a?b=1&c=%222%22');
            }
            assert.deepEqual(await injected(page), clean);
        }
        await page.locator('.markerlist li a').first().click();
        assert.deepEqual(await injected(page), clean);
    });

    test('player and chart run on the hostile tour', async () => {
        const { page } = opened;
        await page.getByRole('button', { name: 'トラック再生' }).click();
        await page.waitForFunction(() => player.index > 0, null, { timeout: 5000 });
        await page.getByRole('button', { name: '停止' }).click();
        await page.locator('#timeLine0 .uplot').waitFor({ timeout: 5000 });
        assert.deepEqual(await injected(page), clean);
    });

    test('no script error and no failed request', () => {
        assert.deepEqual(opened.problems, []);
    });
});

describe('published photos', () => {
    let opened;
    let dir;

    before(async () => {
        // Two pictures of one file name from two folders (PNG profiles made by the CLI).
        const photos = path.join(work, 'camera');
        const sample = path.join(sourceDir, 'data/samples/nikko-hike.gpx');
        for (const [folder, width] of [['100', 400], ['101', 300]]) {
            fs.mkdirSync(path.join(photos, folder), { recursive: true });
            execFileSync(cli, ['profile', sample, '-o', path.join(photos, folder, 'IMG_0001.png'), '--width', String(width),
                               '--height', '200'], { stdio: 'ignore', timeout: 60000 });
        }
        const wpt = (k, folder) => `  <wpt lat="${35.6 + k * 0.001}" lon="139.7"><ele>10</ele><time>2015-03-01T00:0${5 + k}:00Z</time>
    <name>写真 ${k + 1}</name><extensions><gtr:ImageSrc>${path.join(photos, folder, 'IMG_0001.png')}</gtr:ImageSrc><gtr:ImageLink>1</gtr:ImageLink></extensions></wpt>`;
        const gpx = `<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <metadata><name>photos</name></metadata>
${wpt(0, '100')}
${wpt(1, '101')}
  <trk><name>t</name><trkseg>
${Array.from({ length: 30 }, (_, k) => `    <trkpt lat="${(35.6 + k * 0.0001).toFixed(7)}" lon="139.7000000"><ele>${10 + k}</ele><time>2015-03-01T00:${String(5 + Math.floor(k / 6)).padStart(2, '0')}:${String((k % 6) * 10).padStart(2, '0')}Z</time></trkpt>`).join('\n')}
  </trkseg></trk>
</gpx>
`;
        dir = publish('photos', withStyle(gpx, { ShowReport: 1 }));
        opened = await openPage(browser, dir, 'page.html');
        await ready(opened.page);
    });
    after(() => opened?.context.close());

    test('both photos of one name are on the page, each its own', async () => {
        const { page } = opened;
        const items = await page.evaluate(() => [...document.querySelectorAll('.photogallery img')].map((img) => ({
            src: img.getAttribute('src'), alt: img.alt, lazy: img.loading,
        })));
        assert.equal(items.length, 2);
        assert.notEqual(items[0].src, items[1].src);
        assert.deepEqual(items.map((i) => [i.alt, i.lazy]), [['写真 1', 'lazy'], ['写真 2', 'lazy']]);
        const widths = items.map((i) => fs.readFileSync(path.join(dir, decodeURIComponent(i.src))).readUInt32BE(16));
        assert.deepEqual(widths, [400, 300]);
        // The report gives each its real size.
        const report = await page.evaluate(() => [...document.querySelectorAll('.report img')].map((img) => img.getAttribute('width')));
        assert.deepEqual(report, ['400', '300']);
    });

    test('the viewer opens from the gallery and the popup and steps with the keys', async () => {
        const { page } = opened;
        const shown = () => page.evaluate(() => ({
            open: document.querySelector('.photoviewer')?.classList.contains('open') ?? false,
            src: document.querySelector('.viewerphoto')?.getAttribute('src'),
            loaded: (() => { const img = document.querySelector('.viewerphoto'); return !!img && img.complete && img.naturalWidth > 0; })(),
        }));
        await page.locator('.galleryphoto').first().click();
        await page.waitForFunction(() => { const img = document.querySelector('.viewerphoto'); return img && img.complete && img.naturalWidth > 0; });
        const first = await shown();
        assert.ok(first.open);
        assert.match(first.src, /IMG_0001_L\.png$/);
        await page.keyboard.press('ArrowRight');
        const second = await shown();
        assert.notEqual(second.src, first.src);
        await page.keyboard.press('Escape');
        assert.equal((await shown()).open, false);

        assert.equal(await page.locator('.leaflet-marker-pane .tb-marker.tb-photo').count(), 2);
        await page.evaluate(() => popupMarker(1));
        const popup = await openPopup(page);
        // The popup pans the map into view: a click during the pan lands where the photo was.
        await page.waitForFunction(() => !(map._panAnim && map._panAnim._inProgress) &&
            document.querySelector('.leaflet-popup img.popup_photo')?.complete, null, { timeout: 10000 });
        await popup.locator('img.popup_photo').click();
        await page.waitForFunction(() => document.querySelector('.photoviewer.open'), null, { timeout: 10000 });
        assert.equal((await shown()).src, second.src);
        await page.keyboard.press('Escape');
    });

    test('no script error and no failed request', () => {
        assert.deepEqual(opened.problems, []);
    });
});

