// The web build in real headless Chromium, with trusted key events from the DevTools protocol:
//   - the first visit runs the first-run self-test on the canvas's text screen, and every file of the
//     built-in folder passes it; CONFIG.DAT is then written to IndexedDB;
//   - after a reload (no self-test any more: CONFIG.DAT survived) the menu's canvas pixels equal
//     START-sim's snap of the same screen through the DAC, on the same clock setting;
//   - keys reach the options screen, a changed setting is in CONFIG.DAT and survives a reload;
//   - Start launches the stand-in's web build with the front-end's arguments; its end-of-game keys bring
//     the front-end back with the score, whose name entry takes typed keys into the high-score table;
//   - a gamepad (the page's Gamepad API stood in for) answers on the game port;
//   - a folder dropped on the page is laid over the demo folder, without program files, names DOS
//     cannot have or a second file of a name, the page lists what it took and what it left out and
//     why, and the self-test then finds the changed file;
//   - a modder's folder whose files have the demo's time (PICS.DAT changed) replaces the demo's files
//     and passes the self-test with its own CHECK.DAT, the page listing what it took; a folder with
//     nothing to take changes nothing, and the page says so at once;
//   - after a first visit the page plays with the server gone: the menu, the stand-in and back;
//   - opened from disk (file://) the page says how to serve it instead of loading for ever, and a site
//     that lacks the front-end's program says that it cannot run.
// Usage: node web_test.js SITE_DIR REFERENCE_MENU.rgb MY_FOLDER MOD_FOLDER NOTES_FOLDER   (run by run_web_tests.sh)
'use strict';
const fs = require('fs');
const path = require('path');
const {Browser, findChromium, serve} = require('./browser.js');

const [site, referencePath, myFolder, modFolder, notesFolder] = process.argv.slice(2);
const clockSetting = 1000000; // the same `time` as START-sim's reference run
const failures = [];

function check(condition, what) {
  console.log((condition ? 'ok   ' : 'FAIL ') + what);
  if (!condition) failures.push(what);
  return condition;
}

const activities = 'korWeb.state.activities';
const lastActivityIs = (label) =>
  `typeof korWeb !== 'undefined' && ${activities}[${activities}.length - 1] === ${JSON.stringify(label)}`;

// A file of the game folder as the page's file system holds it, base64 ('' when missing).
const readFolderFile = (name) => `(() => {
  const found = FS.readdir('/game').find((n) => n.toUpperCase() === ${JSON.stringify(name)});
  if (!found) return '';
  const bytes = FS.readFile('/game/' + found);
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
})()`;

// The canvas as RGB bytes, base64.
const canvasRgb = `(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 4)
    text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
  return JSON.stringify({width: canvas.width, height: canvas.height, rgb: btoa(text)});
})()`;

async function canvas(page) {
  const shot = JSON.parse(await page.evaluate(canvasRgb));
  shot.rgb = Buffer.from(shot.rgb, 'base64');
  return shot;
}

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  return count;
}

// What the page shows of the last folder: whether the lists are open, the summary, the lines of the
// taken and left-out lists, and whether the hint about CHECK.DAT shows.
const folderReport = `(() => {
  const report = document.getElementById('report');
  if (!report) return JSON.stringify({shown: false, open: false, summary: '', taken: [], left: [], hint: false});
  const lines = (id) => Array.from(document.querySelectorAll('#' + id + ' li'), (item) => item.textContent);
  return JSON.stringify({shown: !report.hidden, open: report.open, summary: report.querySelector('summary').textContent,
                         taken: lines('report-taken'), left: lines('report-left'),
                         hint: !document.getElementById('report-hint').hidden});
})()`;

// Drops a folder on the page as a file manager drops it.
async function dropFolder(page, folder) {
  const drag = {items: [], files: [path.resolve(folder)], dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await page.send('Input.dispatchDragEvent', {type, x: 300, y: 200, data: drag});
}

// Runs one group of checks; an exception fails the group, and the next group still runs.
async function group(what, body) {
  try {
    await body();
  } catch (error) {
    check(false, what + ': ' + error.message);
  }
}

async function openPage(page, base, query) {
  await page.navigate(`${base}/index.html?${query}`);
  await page.waitFor(`typeof korWeb !== 'undefined' && ${activities}.length > 0`, 15000, 'the program to start');
}

// A first visit on a server of its own (a new origin: its own IndexedDB and service worker), then the
// server goes away: a reload still plays the front-end, the stand-in game and the way back.
async function offlineChecks(browser, site) {
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}`;
  const page = await browser.newPage();
  try {
    await openPage(page, base, `time=${clockSetting}&arg=skip`);
    await page.waitFor(lastActivityIs('self-test: press any key'), 10000, 'the self-test of the first visit');
    await page.key('Space');
    await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu of the first visit');
    await page.waitFor("document.getElementById('offline').textContent === 'Works offline'", 15000,
                       'the page to say that it works offline');
    server.stop();
    const gone = await fetch(`${base}/index.html`).then(() => false, () => true);
    check(gone, 'the server is gone');
    await openPage(page, base, `time=${clockSetting}&arg=skip`);
    await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu without the server');
    check(true, 'without the server a reload shows the menu, the folder kept');
    await page.key('s');
    await page.waitFor(lastActivityIs('stand-in game'), 20000, 'the stand-in game without the server');
    await page.key('e');
    await page.type('4321');
    await page.key('Enter');
    await page.type('3');
    await page.key('Enter');
    await page.waitFor(`typeof Module !== 'undefined' && Module.thisProgram === 'START' && ${lastActivityIs('high-score entry')} &&
                        JSON.stringify(Module.arguments).includes('~SC=4321~3')`,
                       20000, 'the front-end back from the stand-in without the server');
    check(true, 'without the server the stand-in game runs and hands its score back');
  } finally {
    server.stop();
    await page.send('Page.close').catch(() => {});
  }
}

// Opened from disk the page cannot load its programs: it says so, and how to serve the folder instead.
async function fromDiskChecks(browser, site) {
  const page = await browser.newPage();
  const folder = path.resolve(site);
  await page.navigate('file://' + folder + '/index.html');
  const shown = await page.waitFor(`(() => {
      const notice = document.getElementById('notice');
      return notice && !notice.hidden && notice.textContent;
    })()`, 5000, 'the page opened from disk to say what to do');
  check(shown.includes('opened from a file on disk') && shown.includes(`python3 -m http.server --bind 127.0.0.1 --directory "${folder}" 8000`) &&
        shown.includes('http://127.0.0.1:8000/'), `opened from disk the page gives the command to serve its folder (${shown})`);
  const statusLine = await page.evaluate("document.getElementById('status').textContent");
  check(!statusLine.includes('Loading'), `opened from disk the page does not claim to be loading (${statusLine})`);
  check(await page.evaluate("document.getElementById('screen').hidden && typeof korWeb === 'undefined'"),
        'opened from disk the page loads no program and shows no empty screen');
  await page.send('Page.close').catch(() => {});
}

// A site whose START.wasm is missing: the page says that the program cannot run.
async function brokenSiteChecks(browser, site) {
  const copy = fs.mkdtempSync('/tmp/kor-web-broken-');
  const server = await serve(copy);
  const page = await browser.newPage();
  try {
    fs.cpSync(path.resolve(site), copy, {recursive: true});
    fs.rmSync(path.join(copy, 'START.wasm'));
    await page.navigate(`http://127.0.0.1:${server.address().port}/index.html`);
    const shown = await page.waitFor(`(() => {
        const notice = document.getElementById('notice');
        return notice && !notice.hidden && notice.textContent;
      })()`, 10000, 'the page without START.wasm to say so');
    check(/cannot|could not/.test(shown) && shown.includes('Reload the page'),
          `a site without START.wasm says that the program cannot run (${shown})`);
  } finally {
    server.stop();
    await page.send('Page.close').catch(() => {});
    fs.rmSync(copy, {recursive: true, force: true});
  }
}

async function main() {
  const executable = findChromium();
  if (!executable) {
    console.log('web_test: SKIP: no Chromium');
    process.exit(77);
  }
  const reference = fs.readFileSync(referencePath);
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await Browser.launch(executable);
  try {
    const page = await browser.newPage();
    // The pads the page sees: none until a test plugs one in.
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source:
        'window.korFakePads = []; Object.defineProperty(navigator, "getGamepads", {value: () => window.korFakePads});'});

    // ---- First visit: the self-test on the text screen -------------------------------------------------
    await openPage(page, base, `time=${clockSetting}&arg=skip`);
    await page.waitFor(lastActivityIs('self-test: press any key'), 10000, 'the self-test');
    const text = await canvas(page);
    let lit = 0;
    for (let i = 0; i < text.rgb.length; i += 3) if (text.rgb[i] | text.rgb[i + 1] | text.rgb[i + 2]) ++lit;
    check(text.width > 320 && lit > 500, `the self-test shows on the text screen (${text.width}x${text.height}, ${lit} lit pixels)`);
    check(await page.evaluate(readFolderFile('CONFIG.DAT')) === '', 'no CONFIG.DAT before the self-test passed');
    await page.key('Space');
    await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu after the self-test');
    const seen = await page.evaluate(`JSON.stringify(${activities})`);
    check(!seen.includes('damaged'), `every file of the built-in folder passes the self-test (${seen})`);
    await page.waitFor('korWeb.state.flushes > 1', 5000, 'CONFIG.DAT to reach IndexedDB');
    const firstConfig = await page.evaluate(readFolderFile('CONFIG.DAT'));
    check(firstConfig !== '', 'the self-test wrote CONFIG.DAT');

    // ---- A reload: the menu, pixel for pixel -----------------------------------------------------------
    await openPage(page, base, `time=${clockSetting}&arg=skip`);
    await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu after the reload');
    check(!(await page.evaluate(`JSON.stringify(${activities})`)).includes('self-test'),
          'after the reload no self-test runs: CONFIG.DAT was kept');
    let menu = null;
    let differing = -1;
    for (const until = Date.now() + 5000; Date.now() < until;) { // the fade-in takes a moment
      menu = await canvas(page);
      differing = menu.width === 320 && menu.height === 200 ? differingPixels(menu.rgb, reference) : -1;
      if (differing === 0) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    check(differing === 0, `the menu's canvas equals START-sim's snap (${differing} pixels differ)`);
    if (differing !== 0 && menu) fs.writeFileSync('/tmp/kor-web-menu-failed.rgb', menu.rgb);

    // ---- Alt+Enter: full screen and back ------------------------------------------------------------
    await page.key('Enter', {alt: true});
    await page.waitFor('document.fullscreenElement !== null', 3000, 'full screen').catch(() => {});
    check(await page.evaluate('document.fullscreenElement !== null && document.fullscreenElement.contains(document.getElementById("screen"))'),
          'Alt+Enter shows the screen in full screen');
    await page.key('Enter', {alt: true});
    await page.waitFor('document.fullscreenElement === null', 3000, 'leaving full screen').catch(() => {});
    check(await page.evaluate('document.fullscreenElement === null'), 'Alt+Enter again leaves full screen');

    // ---- Options: a changed skill level survives a reload ----------------------------------------------
    await page.key('c');
    await page.waitFor(lastActivityIs('options'), 5000, 'the options screen');
    await new Promise((r) => setTimeout(r, 1000)); // its fade-in
    const flushesBefore = await page.evaluate('korWeb.state.flushes');
    await page.key('4');
    await page.key('+'); // Shift and the = key, as a US keyboard types it
    await page.key('Escape');
    await page.waitFor(lastActivityIs('main menu'), 5000, 'the menu after the options');
    await page.waitFor(`korWeb.state.flushes > ${flushesBefore}`, 5000, 'the options to reach IndexedDB');
    const changedConfig = await page.evaluate(readFolderFile('CONFIG.DAT'));
    check(changedConfig !== firstConfig, 'the skill level changed in CONFIG.DAT');
    await openPage(page, base, `time=${clockSetting}&arg=skip`);
    await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu after the second reload');
    check(await page.evaluate(readFolderFile('CONFIG.DAT')) === changedConfig, 'the changed CONFIG.DAT survives a reload');

    // ---- Start -> stand-in -> score -> name entry ------------------------------------------------------
    await page.key('s');
    await page.waitFor(lastActivityIs('stand-in game'), 20000, 'the stand-in game');
    const standIn = new URL(await page.evaluate('location.href'));
    check(!standIn.search.includes('run='), 'the stand-in page drops its arguments from the address');
    check(await page.evaluate('Module.thisProgram') === 'KOR.EXE', 'the page runs KOR.EXE');
    const launched = await page.evaluate('JSON.stringify(Module.arguments)');
    check(/LVL/.test(launched), `the stand-in got the front-end's arguments (${launched})`);
    await page.key('e');
    await page.type('4321');
    await page.key('Enter');
    await page.type('3');
    await page.key('Enter');
    await page.waitFor(`typeof Module !== 'undefined' && Module.thisProgram === 'START' && ${lastActivityIs('high-score entry')}`,
                       20000, 'the name entry of the returned score');
    check((await page.evaluate('JSON.stringify(Module.arguments)')).includes('~SC=4321~3'),
          'the front-end came back with ~SC=4321~3');
    // The entry fades in and then drops keys typed before it was ready, as a player would see.
    await new Promise((r) => setTimeout(r, 1000));
    const flushesAtEntry = await page.evaluate('korWeb.state.flushes');
    await page.type('webby');
    await page.key({code: 'Semicolon', key: '\u00f6', text: '\u00f6', keyCode: 186}); // a German keyboard's ö
    await page.key('Enter');
    await page.waitFor(`korWeb.state.flushes > ${flushesAtEntry}`, 10000, 'the high score to reach IndexedDB');
    const names = await page.evaluate("JSON.stringify(FS.readdir('/game'))");
    let holdsName = false;
    for (const name of JSON.parse(names)) {
      if (name === '.' || name === '..') continue;
      const data = Buffer.from(await page.evaluate(readFolderFile(name.toUpperCase())), 'base64');
      if (data.toString('latin1').toUpperCase().includes('WEBBY\x94')) holdsName = true; // ö in code page 437
    }
    check(holdsName, "the typed name, with the layout's ö, is in the game folder");

    // ---- Quitting: the closing lines on the text screen, and the page offers another run -------------
    await page.waitFor(`${lastActivityIs('high scores')} || ${lastActivityIs('main menu')}`, 10000, 'the table or the menu');
    if (await page.evaluate(lastActivityIs('high scores'))) {
      await new Promise((r) => setTimeout(r, 500)); // the table's fade-in
      await page.key('Space');
      await page.waitFor(lastActivityIs('main menu'), 10000, 'the menu after the table');
    }
    // ---- A gamepad on the game port: the device setting measures JOYSTICK 1 after every key -------------
    await page.key('c');
    await page.waitFor(lastActivityIs('options'), 5000, 'the options screen');
    await new Promise((r) => setTimeout(r, 1000)); // its fade-in
    await page.key('6');
    await page.key('+'); // KEYBOARD -> JOYSTICK 1, measured at once: no pad yet
    await new Promise((r) => setTimeout(r, 300));
    const withoutPad = await canvas(page);
    await page.evaluate(`korFakePads.push({connected: true, axes: [0, 0], buttons: [{pressed: false}, {pressed: false}]}), true`);
    await page.key('-');
    await page.key('+'); // JOYSTICK 1 again, measured with the pad
    await new Promise((r) => setTimeout(r, 300));
    const withPad = await canvas(page);
    await page.evaluate('korFakePads.length = 0, true');
    await page.key('-');
    await page.key('+');
    await new Promise((r) => setTimeout(r, 300));
    const padGone = await canvas(page);
    // The line under the device's name: "! DEVICE NOT DETECTED !" at (60, 160), 23 characters of 8x8.
    const noticeLine = (shot) => {
      const rows = [];
      for (let y = 160; y < 168; ++y) rows.push(shot.rgb.subarray((y * 320 + 60) * 3, (y * 320 + 60 + 184) * 3));
      return Buffer.concat(rows);
    };
    const padDiffers = differingPixels(noticeLine(withoutPad), noticeLine(withPad));
    const goneDiffers = differingPixels(noticeLine(withoutPad), noticeLine(padGone));
    check(padDiffers > 0 && goneDiffers === 0,
          `a connected gamepad answers on the game port (the notice changes by ${padDiffers} pixels with it, ${goneDiffers} without)`);
    await page.key('Escape');
    await page.waitFor(lastActivityIs('main menu'), 5000, 'the menu after the options');

    await page.key('q');
    await page.waitFor('korWeb.state.ended !== null', 10000, 'the program to end');
    check(await page.evaluate('korWeb.state.ended') === 0, 'q at the menu ends the program with status 0');
    const closing = await canvas(page);
    let closingLit = 0;
    for (let i = 0; i < closing.rgb.length; i += 3) if (closing.rgb[i]) ++closingLit;
    check(closing.width > 320 && closingLit > 200, `the closing lines show on the text screen (${closingLit} lit pixels)`);
    check(!(await page.evaluate("document.getElementById('again').hidden")), 'the page offers to run again');

    // ---- The player's own folder -----------------------------------------------------------------------
    const startBefore = await page.evaluate(readFolderFile('START'));
    await dropFolder(page, myFolder);
    await page.waitFor(lastActivityIs('self-test: press any key'), 15000, 'the self-test on the new folder');
    const level = Buffer.from(await page.evaluate(readFolderFile('KOR00000.LVL')), 'base64');
    check(level.equals(fs.readFileSync(path.join(myFolder, 'kor00000.lvl'))),
          'the level file at the top of the folder is in the folder, not its copy in a subfolder');
    check(await page.evaluate(readFolderFile('PICS.DAT')) !== '', 'the demo files are still there');
    check(await page.evaluate(readFolderFile('START')) === startBefore, 'a file named START does not replace the program');
    check(await page.evaluate(readFolderFile('README.TEXT')) === '', 'a name DOS cannot have is left out');
    check(await page.evaluate(readFolderFile('CONFIG.DAT')) === '', 'the new folder starts without CONFIG.DAT');
    const report = JSON.parse(await page.evaluate(folderReport));
    const lists = JSON.stringify(report);
    check(report.shown && report.open && report.summary === 'Your folder: 1 taken, 3 left out',
          `the page shows what the folder brought at once (${report.summary})`);
    check(report.taken.length === 1 && /^KOR00000\.LVL, 91 bytes \(mine\/kor00000\.lvl\), in place of the demo's$/.test(report.taken[0]),
          `the page lists the file it took (${JSON.stringify(report.taken)})`);
    const leftOut = [
      [/^mine\/START: a program: the page runs its own build of START$/, 'a program file'],
      [/^mine\/README\.TEXT: not a DOS name/, 'a name DOS cannot have'],
      [/^mine\/old\/KOR00000\.LVL: another KOR00000\.LVL was taken: mine\/kor00000\.lvl$/, 'a second file of a name'],
    ];
    for (const [line, what] of leftOut) {
      const listed = report.left.some((text) => line.test(text));
      check(listed, `the page lists ${what} as left out, with why` + (listed ? '' : ` (${lists})`));
    }
    check(report.hint, 'the page says that without a CHECK.DAT of its own the demo\'s reports the changes');
    await page.key('Space');
    await page.waitFor(lastActivityIs('self-test: damaged files'), 10000, 'the self-test to find the changed level');
    check(true, 'the self-test finds the changed level file');

    // ---- A modder's folder with the demo's times: every file is stored ------------------------------
    // The files get the time the page gave the demo's, whatever the time zone and however the programs
    // read times.
    const demoMs = await page.evaluate("FS.stat('/game/PICS.DAT').mtime.getTime()");
    for (const name of fs.readdirSync(modFolder)) fs.utimesSync(path.join(modFolder, name), demoMs / 1000, demoMs / 1000);
    await dropFolder(page, modFolder);
    await page.waitFor(lastActivityIs('self-test: press any key'), 15000, 'the self-test on the mod');
    const modPics = fs.readFileSync(path.join(modFolder, 'PICS.DAT'));
    const heldPics = Buffer.from(await page.evaluate(readFolderFile('PICS.DAT')), 'base64');
    check(heldPics.equals(modPics), `PICS.DAT of the same time as the demo's is the mod's (${heldPics.length} bytes, the mod's ${modPics.length})`);
    const modReport = JSON.parse(await page.evaluate(folderReport));
    check(modReport.taken.some((text) => text.startsWith(`PICS.DAT, ${modPics.length.toLocaleString('en-GB')} bytes (mod/PICS.DAT), in place`)) &&
          modReport.left.length === 0 && !modReport.hint,
          `the page lists the mod's PICS.DAT as taken and nothing left out (${modReport.summary})`);
    await page.key('Space');
    // The page loaded again on the new folder starts afresh, with the title.
    await page.waitFor(`${lastActivityIs('title')} || ${lastActivityIs('self-test: damaged files')}`, 10000,
                       'the self-test on the mod to end');
    const modSeen = await page.evaluate(`JSON.stringify(${activities})`);
    check(!modSeen.includes('damaged'), `the mod passes the self-test with its own CHECK.DAT (${modSeen})`);

    // ---- A folder with nothing to take: the folder stays, the page says why at once -------------------
    await dropFolder(page, notesFolder);
    const notes = JSON.parse(await page.waitFor(`(() => {
        const report = ${folderReport};
        return JSON.parse(report).summary === 'Nothing taken from your folder' && report;
      })()`, 10000, 'the report of the folder with nothing to take'));
    check(notes.open && notes.left.length === 2 && notes.taken.length === 0,
          `the page lists both files left out at once (${JSON.stringify(notes.left)})`);
    const stillPics = Buffer.from(await page.evaluate(readFolderFile('PICS.DAT')), 'base64');
    check(stillPics.equals(modPics) && !(await page.evaluate('korWeb.state.holding')),
          'a folder with nothing to take leaves the game folder and the program as they were');
  } catch (error) {
    check(false, error.message);
  }
  await group('offline use', () => offlineChecks(browser, site));
  await group('opened from disk', () => fromDiskChecks(browser, site));
  await group('a site without its program', () => brokenSiteChecks(browser, site));
  await browser.close();
  server.close();
  if (failures.length > 0) {
    console.log(`web_test: ${failures.length} FAILED`);
    process.exit(1);
  }
  console.log('web_test: PASS');
}

main();
