// Times "地図上で修正" on long tracks in headless Chromium with the program's
// own scripts: the fill script (made by the program) until the track is
// drawn, a pan, a drag of one point, then the read-back and "編集確定" until
// the track has its new positions. Not run by the tests.
//   node bench/editor/map_views_page.mjs build/tests/map_view_exchange [points...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, openPage } from '../../tests/web/browser.mjs';

const tool = process.argv[2];
const counts = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [10000, 100000];
if (!tool) {
    console.error('usage: node bench/editor/map_views_page.mjs MAP_VIEW_EXCHANGE [points...]');
    process.exit(2);
}
const sourceDir = path.resolve(import.meta.dirname, '../..');

function exchange(args, answer) {
    return execFileSync(tool, args, { input: answer === undefined ? '' : answer.join('\n') + '\n',
                                      maxBuffer: 1 << 30, encoding: 'utf8' });
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tb-bench-mapviews-'));
const browser = await launch();
try {
    for (const file of ['edit_on_map.html', 'map_pages.js'])
        fs.copyFileSync(path.join(sourceDir, 'data', file), path.join(root, file));
    execFileSync('cmake', [`-DSOURCE_DIR=${sourceDir}`, `-DOUTPUT_DIR=${path.join(root, 'web')}`, '-P',
                           path.join(sourceDir, 'cmake/CopyWebAssets.cmake')], { stdio: ['ignore', 'pipe', 'pipe'] });
    let ok = true;
    for (const count of counts) {
        const { page, context, problems } = await openPage(browser, root, 'edit_on_map.html', { width: 1280, height: 900 });
        try {
            await page.waitForFunction(() => typeof map !== 'undefined' && map._loaded, null, { timeout: 15000 });
            let t = performance.now();
            const fill = exchange(['fill', String(count)]);
            const scriptMs = performance.now() - t;
            // Until the browser has painted the points and the line.
            t = performance.now();
            await page.evaluate(fill);
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const drawMs = performance.now() - t;
            const drawn = await page.evaluate(() => getNumTrackpoint());

            // A pan with everything on the map.
            const panMs = await page.evaluate(() => new Promise((resolve) => {
                const begin = performance.now();
                map.once('moveend', () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - begin))));
                map.panBy([300, 200], { animate: false });
            }));

            // A drag of the middle point: 20 moves until the page has repainted.
            const middle = await page.evaluate(() => {
                const q = map.latLngToContainerPoint(track.points[Math.floor(track.count() / 2)].latlng);
                const box = map.getContainer().getBoundingClientRect();
                return { x: box.left + q.x, y: box.top + q.y };
            });
            await page.mouse.move(middle.x, middle.y);
            await page.mouse.down();
            t = performance.now();
            for (let i = 1; i <= 20; i++) await page.mouse.move(middle.x + i * 5, middle.y - i * 3);
            await page.mouse.up();
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
            const dragMs = performance.now() - t;

            t = performance.now();
            const texts = await page.evaluate(exchange(['read-edit']));
            const result = JSON.parse(exchange(['confirm', String(count)], texts));
            const confirmMs = performance.now() - t;

            console.log(`${count} points: fill script ${scriptMs.toFixed(0)} ms, drawn after ${drawMs.toFixed(0)} ms, ` +
                        `pan ${panMs.toFixed(0)} ms, 20-move drag ${dragMs.toFixed(0)} ms, read back and confirmed after ${confirmMs.toFixed(0)} ms ` +
                        `(${drawn} on the page, ${result.points} confirmed, ${result.moved.length} moved)`);
            if (problems.length) console.log('problems:', problems);
            ok = ok && drawn === count && result.ok && result.moved.length === 1 && !problems.length;
        } finally {
            await context.close();
        }
    }
    process.exitCode = ok ? 0 : 1;
} finally {
    await browser.close();
    fs.rmSync(root, { recursive: true, force: true });
}
