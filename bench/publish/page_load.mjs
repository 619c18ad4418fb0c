// Publishes a tour with one 100,000-point track (no reduction, no hidden
// radius, its elevation profile on) and times the page in headless Chromium:
// load until the map and profile are drawn, then one pan until the map has
// redrawn: both within 1.5 s of the start of the load. Not run by the tests.
//   node bench/publish/page_load.mjs build/bin/trailbook-cli [points]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../../tests/web/browser.mjs';

const cli = process.argv[2];
const count = Number(process.argv[3] ?? 100000);
if (!cli) {
    console.error('usage: node bench/publish/page_load.mjs TRAILBOOK_CLI [points]');
    process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-bench-'));
try {
    // A winding line of one fix a second, about 3 m apart.
    const rows = [];
    const start = Date.UTC(2015, 2, 1, 0, 0, 0);
    for (let k = 0; k < count; k++) {
        const lat = 35.6 + k * 0.00002 + 0.002 * Math.sin(k / 500);
        const lon = 139.7 + 0.003 * Math.sin(k / 2000) + k * 0.00001;
        const time = new Date(start + k * 1000).toISOString().replace('.000', '');
        rows.push(`<trkpt lat="${lat.toFixed(7)}" lon="${lon.toFixed(7)}"><ele>${(500 + 300 * Math.sin(k / 7000)).toFixed(1)}</ele><time>${time}</time></trkpt>`);
    }
    const gpx = `<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1" xmlns:gtr="http://www.example.com/trailbook/gtr">
<metadata><name>bench</name></metadata>
<extensions><gtr:ShowTimeLine>1</gtr:ShowTimeLine><gtr:ShowProfileMap>1</gtr:ShowProfileMap></extensions>
<trk><name>long</name><extensions><gtr:Reduce>0</gtr:Reduce><gtr:HiddenRadius>0</gtr:HiddenRadius></extensions><trkseg>
${rows.join('\n')}
</trkseg></trk></gpx>
`;
    const source = path.join(work, 'long.gpx');
    fs.writeFileSync(source, gpx);
    let t = performance.now();
    execFileSync(cli, ['publish', source, '-o', path.join(work, 'page.html')], { stdio: 'inherit' });
    const publishMs = performance.now() - t;
    const script = fs.readFileSync(path.join(work, 'page_files', 'googlemaps.js'), 'utf8');
    const written = (script.match(/new TrackPoint\(/g) ?? []).length;

    const browser = await launch();
    try {
        // Opened from disk as a visitor's browser would read it: files served
        // through the test's request routing pass the debugging protocol and
        // would add their own delay to an 8 MB script. Tiles cannot resolve.
        const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
        const problems = [];
        page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
        t = performance.now();
        await page.goto(pathToFileURL(path.join(work, 'page.html')).href, { waitUntil: 'domcontentloaded', timeout: 60000 });
        await page.waitForFunction(() => typeof map !== 'undefined' && map && map._loaded && trackLines[0], null, { timeout: 60000 });
        const loadMs = performance.now() - t;
        // One pan, timed inside the page until the canvas renderer has redrawn.
        const panMs = await page.evaluate(() => new Promise((resolve) => {
            const begin = performance.now();
            map.once('moveend', () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - begin))));
            map.panBy([300, 200], { animate: false });
        }));
        const points = await page.evaluate(() => trackLines[0].getLatLngs().length);
        console.log(`points in the source:      ${count}`);
        console.log(`points in googlemaps.js:   ${written}`);
        console.log(`points drawn:              ${points}`);
        console.log(`publish:                   ${publishMs.toFixed(0)} ms`);
        console.log(`page load to map drawn:    ${loadMs.toFixed(0)} ms`);
        console.log(`pan answered after:        ${panMs.toFixed(0)} ms`);
        console.log(`load + pan:                ${(loadMs + panMs).toFixed(0)} ms (limit: 1500 ms)`);
        if (problems.length) console.log('problems:', problems);
        process.exitCode = loadMs + panMs <= 1500 && points === count && !problems.length ? 0 : 1;
    } finally {
        await browser.close();
    }
} finally {
    fs.rmSync(work, { recursive: true, force: true });
}
