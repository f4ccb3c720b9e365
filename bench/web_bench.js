// Benchmark of the web build in headless Chromium, in one run on one machine:
//   - bytes of the front-end's START.wasm + START.js, raw and gzip (level 9);
//   - time from navigation to the first lit frame of the menu (START skip, CONFIG.DAT present, the
//     files in the browser's cache: a returning player), the median of five loads;
//   - CPU of the page's renderer processes over 10 s idle at the menu, in % of one core;
//   - the title's scroll rate, frames presented per second in the page while the title scrolls.
// Goals: <= 400 KB gzip, first menu frame <= 300 ms, idle <= 1 % of a core, the scroll at 70 frames/s.
// Usage: node bench/web_bench.js build/web/site     Exit status 1 when a goal is missed, 77 without Chromium.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {execFileSync} = require('child_process');
const {Browser, findChromium, serve} = require('../tests/web/browser.js');

const site = path.resolve(process.argv[2] || 'build/web/site');
const idleSeconds = 10;
const goals = {gzipBytes: 400 * 1024, firstFrameMs: 300, idlePercent: 1, scrollFps: 70};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds (user + system) of every renderer process of the browser.
function rendererCpuSeconds(browserPid) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  let total = 0;
  let count = 0;
  const walk = (pid) => {
    let children = [];
    try {
      children = fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
    } catch (error) {
      return;
    }
    for (const child of children) {
      try {
        const command = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
        if (command.includes('--type=renderer')) {
          const fields = fs.readFileSync(`/proc/${child}/stat`, 'utf8').split(') ')[1].split(' ');
          total += (Number(fields[11]) + Number(fields[12])) / ticks;
          ++count;
        }
      } catch (error) {
        // gone meanwhile
      }
      walk(child);
    }
  };
  walk(browserPid);
  if (count === 0) throw new Error('no renderer process found under the browser');
  return total;
}

async function main() {
  const executable = findChromium();
  if (!executable) {
    console.log('web_bench: SKIP: no Chromium');
    process.exit(77);
  }
  const raw = ['START.wasm', 'START.js'].map((name) => fs.readFileSync(path.join(site, name)));
  const rawBytes = raw.reduce((sum, data) => sum + data.length, 0);
  const gzipBytes = raw.reduce((sum, data) => sum + zlib.gzipSync(data, {level: 9}).length, 0);

  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await Browser.launch(executable);
  const results = {};
  try {
    const page = await browser.newPage();
    const activity = (label) => `typeof korWeb !== 'undefined' && korWeb.state.activity === '${label}'`;
    // The first visit fills the folder and passes the self-test.
    await page.navigate(`${base}?arg=skip`);
    await page.waitFor(activity('self-test: press any key'), 20000, 'the self-test');
    await page.key('Space');
    await page.waitFor(activity('main menu'), 10000, 'the menu');
    await page.waitFor('korWeb.state.flushes > 1', 5000, 'CONFIG.DAT in IndexedDB');

    const firstFrames = [];
    for (let i = 0; i < 5; ++i) {
      await page.navigate(`${base}?arg=skip`);
      firstFrames.push(await page.waitFor(
          "typeof korWeb !== 'undefined' && korWeb.state.activity === 'main menu' && korWeb.state.firstPictureMs",
          10000, 'the first menu frame'));
    }
    firstFrames.sort((a, b) => a - b);
    results.firstFrameMs = firstFrames[2];

    await sleep(1500); // the fade-in is over
    const cpuBefore = rendererCpuSeconds(browser.child.pid);
    const presentedBefore = await page.evaluate('korWeb.state.presented');
    await sleep(idleSeconds * 1000);
    results.idlePercent = ((rendererCpuSeconds(browser.child.pid) - cpuBefore) / idleSeconds) * 100;
    results.idleFrames = (await page.evaluate('korWeb.state.presented')) - presentedBefore;

    // The title scrolls from the start of a run without arguments.
    await page.navigate(base);
    await page.waitFor("typeof korWeb !== 'undefined' && korWeb.state.activity === 'title' && korWeb.state.firstPictureMs",
                       10000, 'the title');
    // Every presentation is timed from the start of the title; the first scroll (100 frames, 1.4 s) comes
    // after the fade-in and a pause of 4 s. The scroll is the longest run of frames less than two frame
    // times apart.
    await page.evaluate(`window.korPresentTimes = [];
      const show = korWeb.show;
      korWeb.show = function () { korPresentTimes.push(performance.now()); return show.apply(this, arguments); };
      true`);
    await sleep(7000);
    const times = JSON.parse(await page.evaluate('JSON.stringify(korPresentTimes)'));
    let best = {frames: 0, ms: 0};
    for (let first = 0, i = 1; i <= times.length; ++i) {
      if (i === times.length || times[i] - times[i - 1] > 2 * 1000 / 70.086) {
        if (i - first > best.frames) best = {frames: i - first, ms: times[i - 1] - times[first]};
        first = i;
      }
    }
    results.scrollFrames = best.frames;
    results.scrollFps = best.frames > 1 ? ((best.frames - 1) * 1000) / best.ms : 0;
  } finally {
    await browser.close();
    server.close();
  }

  const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
  const rows = [
    ['front-end .wasm + .js, raw', kb(rawBytes), ''],
    ['front-end .wasm + .js, gzip', kb(gzipBytes), gzipBytes <= goals.gzipBytes, `<= ${kb(goals.gzipBytes)}`],
    ['navigation to first menu frame (median of 5)', results.firstFrameMs.toFixed(0) + ' ms',
     results.firstFrameMs <= goals.firstFrameMs, `<= ${goals.firstFrameMs} ms`],
    [`renderer CPU idle at the menu (${idleSeconds} s)`, results.idlePercent.toFixed(2) + ' % of a core',
     results.idlePercent <= goals.idlePercent, `<= ${goals.idlePercent} %`],
    ['frames presented while idle', String(results.idleFrames), results.idleFrames === 0, '0'],
    [`title scroll rate (${results.scrollFrames} frames in a row)`, results.scrollFps.toFixed(1) + ' frames/s',
     results.scrollFrames >= 90 && Math.abs(results.scrollFps - 70.086) <= 1, '70.086 +- 1'],
  ];
  let missed = 0;
  for (const [what, value, met, goal] of rows) {
    const verdict = met === '' ? '' : met ? '  goal met' : '  GOAL MISSED';
    if (met === false) ++missed;
    console.log(`${what.padEnd(46)} ${value.padStart(18)}${goal ? '  (goal ' + goal + ')' : ''}${verdict}`);
  }
  process.exit(missed > 0 ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
