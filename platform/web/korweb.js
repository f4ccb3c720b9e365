// The page side of the web backend, built into each program's .js (--pre-js). backend.cpp calls the
// korWeb functions below; page.js (the page's own script) configures Module before the program loads
// and drives the buttons, the file input and the drop target.
//
// The game folder is /game, an IndexedDB file system (IDBFS). It is read from IndexedDB before the
// program starts; on the first visit (an empty folder) the demo files are fetched into it. Every file the
// program or the page writes, renames or deletes is written back to IndexedDB at once, so a reload or a
// closed tab loses nothing.

var korWeb = (function () {
  const folder = '/game';
  const settings = Module['korSettings'] || {};
  // Programs the page can run, by the name the front-end and the stand-in exec.
  const programs = {'START': 'START', 'KOR.EXE': 'KOR.EXE'};
  const clockStartMs = Date.now();
  const state = {
    keys: [],
    held: new Set(), // codes of the keys down
    wake: null,
    timer: null,
    canvas: null,
    context: null,
    image: null,
    presented: 0,
    firstPictureMs: null, // performance.now() of the first lit graphics frame
    activity: '',
    activities: [],
    ended: null,
    flushing: null,
    flushAgain: false,
    flushes: 0,
    storing: new Set(), // the paths the current write-back stores whatever their times
    holding: false, // set once the program must not go on (the page is about to load again)
  };

  // ---- Waits and keys ----------------------------------------------------------------------------------

  function wakeUp() {
    if (state.holding) return;
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
    const wake = state.wake;
    state.wake = null;
    if (wake) wake();
  }

  function sleep(ms) {
    if (state.holding) return new Promise(() => {});
    if (state.keys.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      state.wake = resolve;
      if (ms >= 0) state.timer = setTimeout(wakeUp, ms);
    });
  }

  // Combinations the browser keeps for itself (tabs, windows, reload, developer tools, its own full
  // screen): they are neither prevented nor given to the program.
  function reservedByBrowser(event) {
    const command = event.ctrlKey || event.metaKey;
    if (command && ['KeyW', 'KeyT', 'KeyN', 'KeyQ', 'KeyR', 'Tab', 'PageUp', 'PageDown'].includes(event.code))
      return true;
    if (command && event.shiftKey && ['KeyI', 'KeyJ', 'KeyC'].includes(event.code)) return true;
    if (event.altKey && event.code === 'F4') return true;
    return event.code === 'F11' || event.code === 'F12' || event.code === 'F5';
  }

  // The character the layout typed, when the key typed one: a single character, not a key name
  // ("Shift"), and not a Ctrl or Alt combination (AltGr still types).
  function typedCharacter(event) {
    if (Array.from(event.key).length !== 1) return '';
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    if ((event.ctrlKey || event.altKey) && !altGraph) return '';
    return event.key;
  }

  function onKey(event, down) {
    if (reservedByBrowser(event)) return;
    event.preventDefault();
    if (down && event.code === 'Enter' && event.altKey) {
      toggleFullscreen();
      return;
    }
    if (down) {
      state.held.add(event.code);
    } else {
      state.held.delete(event.code);
    }
    state.keys.push({code: event.code, character: down ? typedCharacter(event) : '', down: down});
    wakeUp();
  }

  // Keys held while the screen loses the focus would never come up: they are released then.
  function onBlur() {
    for (const code of state.held) state.keys.push({code: code, character: '', down: false});
    state.held.clear();
    wakeUp();
  }

  function takeKey() {
    return state.keys.shift() || null;
  }

  // ---- Gamepads ----------------------------------------------------------------------------------------

  // Writes the first two connected pads' x and y axes (4 doubles at axesAt) and their first two buttons
  // (bits at buttonsAt, 2i and 2i+1 for pad i); returns how many pads there are.
  function readGamepads(axesAt, buttonsAt) {
    const all = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const pads = all.filter((pad) => pad && pad.connected).slice(0, 2);
    let buttons = 0;
    pads.forEach((pad, i) => {
      HEAPF64[(axesAt >> 3) + 2 * i] = pad.axes.length > 0 ? pad.axes[0] : 0;
      HEAPF64[(axesAt >> 3) + 2 * i + 1] = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (pad.buttons.length > 0 && pad.buttons[0].pressed) buttons |= 1 << (2 * i);
      if (pad.buttons.length > 1 && pad.buttons[1].pressed) buttons |= 2 << (2 * i);
    });
    HEAP32[buttonsAt >> 2] = buttons;
    return pads.length;
  }
  // A pad plugged in or out ends the current wait, so that the game port follows at once.
  window.addEventListener('gamepadconnected', wakeUp);
  window.addEventListener('gamepaddisconnected', wakeUp);

  // ---- The canvas --------------------------------------------------------------------------------------

  function toggleFullscreen() {
    const target = state.canvas && (state.canvas.closest('.screen') || state.canvas);
    if (!target) return;
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (target.requestFullscreen) {
      target.requestFullscreen().catch(() => {});
    }
    state.canvas.focus();
  }

  function attachCanvas(canvas) {
    state.canvas = canvas;
    state.context = canvas.getContext('2d', {alpha: false});
    canvas.addEventListener('keydown', (event) => onKey(event, true));
    canvas.addEventListener('keyup', (event) => onKey(event, false));
    canvas.addEventListener('blur', onBlur);
  }

  function show(pixels, width, height, picture) {
    const canvas = state.canvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      state.image = null;
    }
    if (!state.image) state.image = state.context.createImageData(width, height);
    state.image.data.set(pixels);
    state.context.putImageData(state.image, 0, 0);
    ++state.presented;
    if (picture && state.firstPictureMs === null) state.firstPictureMs = performance.now();
  }

  // ---- The game folder ---------------------------------------------------------------------------------

  // IDBFS writes back only the files whose modification time differs from the one in IndexedDB, so a
  // file written anew with the time it had before (a dropped file dated like the demo's, two writes in
  // one millisecond) would keep its old contents there. The paths changed since the last write-back
  // began are therefore noted, and each write-back stores them whatever their times.
  const changed = new Set();

  function inFolder(path) {
    if (typeof path !== 'string') return false;
    const full = PATH_FS.resolve(path);
    return full === folder || full.startsWith(folder + '/');
  }

  function noteChange(path) {
    changed.add(PATH_FS.resolve(path));
    flush();
  }

  // Lets IDBFS's comparison of the folder with IndexedDB store the noted paths as if they were new. It
  // compares the folder as it is now, when the database has answered: the program may have renamed or
  // deleted a file meanwhile (a file is replaced through a temporary one), which the look at the folder
  // IDBFS took at the start would still try to store.
  function storeNotedPaths() {
    const reconcile = IDBFS.reconcile;
    IDBFS.reconcile = function (source, target, callback) {
      if (target.type === 'remote') {
        IDBFS.getLocalSet({mountpoint: folder}, (error, now) => {
          if (!error) source = now;
        });
        for (const path of state.storing)
          if (source.entries[path]) delete target.entries[path];
      }
      return reconcile.call(this, source, target, callback);
    };
  }

  // Writes the folder to IndexedDB; one write at a time, and a request during a write starts another
  // after it, so the last change always reaches the database. Resolves to the error of the last write
  // (null when it succeeded); the paths of a failed write are tried again with the next one.
  function flush() {
    if (state.flushing) {
      state.flushAgain = true;
      return state.flushing;
    }
    state.storing = new Set(changed);
    changed.clear();
    state.flushing = new Promise((resolve) => {
      FS.syncfs(false, (error) => {
        if (error) {
          console.error('kor: cannot write the game folder to IndexedDB', error);
          for (const path of state.storing) changed.add(path);
        }
        state.storing = new Set();
        ++state.flushes;
        state.flushing = null;
        if (state.flushAgain) {
          state.flushAgain = false;
          flush().then(resolve);
        } else {
          resolve(error || null);
        }
      });
    });
    return state.flushing;
  }

  // Every change to the folder is written back as it happens: a write (the program may keep a file
  // open for update the whole session), the close of a file opened for writing (a new empty file), a
  // rename (both names), a deletion, a new time.
  function watchFolder() {
    const write = FS.write;
    FS.write = function (stream) {
      const result = write.apply(this, arguments);
      if (inFolder(stream.path)) noteChange(stream.path);
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const written = (stream.flags & 3) !== 0; // O_WRONLY or O_RDWR
      const result = close.apply(this, arguments);
      if (written && inFolder(stream.path)) noteChange(stream.path);
      return result;
    };
    for (const name of ['rename', 'unlink', 'utime']) {
      const original = FS[name];
      FS[name] = function () {
        const result = original.apply(this, arguments);
        for (const path of Array.from(arguments).filter(inFolder)) noteChange(path);
        return result;
      };
    }
  }

  function folderNames() {
    return FS.readdir(folder).filter((name) => name !== '.' && name !== '..');
  }

  // Program files must be executable for the exec to find them.
  function writeFile(name, bytes, mtimeMs) {
    const path = folder + '/' + name;
    FS.writeFile(path, bytes);
    if (Object.prototype.hasOwnProperty.call(programs, name)) FS.chmod(path, 0o755);
    FS.utime(path, mtimeMs, mtimeMs);
  }

  // The time of the demo files, [year, month, day, hour, minute] as demo/files.json gives it, as the
  // modification time the DOS layer reads back as that date and time: it reads them as UTC clock time.
  function demoTimeMs(time) {
    return Date.UTC(time[0], time[1] - 1, time[2], time[3], time[4], 0);
  }

  // The built-in demo folder, as listed in demo/files.json: the data files and the two programs, all
  // with the fixed time that CHECK.DAT lists. Fetched whole before anything in the folder changes.
  async function fetchDemo() {
    const response = await fetch('demo/files.json');
    if (!response.ok) throw new Error('demo/files.json: ' + response.status);
    const list = await response.json();
    const files = await Promise.all(list.files.map(async (entry) => {
      const file = await fetch(entry[1]);
      if (!file.ok) throw new Error(entry[1] + ': ' + file.status);
      return {name: entry[0], bytes: new Uint8Array(await file.arrayBuffer())};
    }));
    return {files: files, mtimeMs: demoTimeMs(list.time)};
  }

  function writeDemo(demo) {
    for (const file of demo.files) writeFile(file.name, file.bytes, demo.mtimeMs);
  }

  function clearFolder() {
    for (const name of folderNames()) FS.unlink(folder + '/' + name);
  }

  // Mounts the folder, reads it from IndexedDB and fills it with the demo on the first visit. Runs
  // before the program (a run dependency of the module).
  function prepareFolder() {
    addRunDependency('korFolder');
    storeNotedPaths();
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, async (error) => {
      try {
        if (error) console.error('kor: cannot read the game folder from IndexedDB', error);
        watchFolder();
        if (folderNames().length === 0) {
          writeDemo(await fetchDemo());
          const failure = await flush();
          if (failure) console.error('kor: the demo folder is not kept for the next visit', failure);
        }
        FS.chdir(folder);
      } catch (failure) {
        console.error('kor: cannot set up the game folder', failure);
        if (Module['korFailed']) Module['korFailed'](String(failure));
        return;
      }
      removeRunDependency('korFolder');
    });
  }

  // The program stops where it waits, for good: the folder is about to change under it and the page to
  // load again.
  function holdProgram() {
    state.holding = true;
  }

  // The names DOS can open: up to 8 characters, a dot and up to 3, of these.
  const dosName = /^[A-Z0-9_~!#$%&'()@^`{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^`{}-]{1,3})?$/;

  // Chooses the files of the player's folder for the game folder, each {file, path} (path: where it is
  // in what was chosen or dropped; file null with error set where the browser could not give it). Only
  // DOS names are taken (upper-cased), no program files (the programs of the folder are the page's own
  // builds), and one file of each name: the one nearest the top of the folder, then the first by path.
  // Returns {taken: [{name, path, source}], left: [{path, reason}]}, source the entry given.
  function chooseFiles(files) {
    const depth = (path) => path.split('/').length;
    const ordered = files.slice().sort((a, b) =>
        depth(a.path) - depth(b.path) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
    const taken = [];
    const left = [];
    const takenFrom = new Map();
    for (const source of ordered) {
      const path = source.path;
      const name = path.split('/').pop().toUpperCase();
      if (!dosName.test(name)) {
        left.push({path: path, reason: 'not a DOS name (up to 8 letters or digits, a dot and 3 more)'});
      } else if (Object.prototype.hasOwnProperty.call(programs, name)) {
        left.push({path: path, reason: 'a program: the page runs its own build of ' + name});
      } else if (takenFrom.has(name)) {
        left.push({path: path, reason: 'another ' + name + ' was taken: ' + takenFrom.get(name)});
      } else {
        takenFrom.set(name, path);
        taken.push({name: name, path: path, source: source});
      }
    }
    return {taken: taken, left: left};
  }

  // Lays the player's files over the demo folder (so that a set of pictures alone still makes a whole
  // game folder), then writes it all to IndexedDB; every file taken is stored, whatever its time, with
  // the time the browser gives for it. Nothing changes when no file can be taken. Resolves to the
  // report of what happened: {taken: [{name, path, size, replaces}], left: [{path, reason}], error},
  // replaces set where the file takes the place of a demo file, error a text when the folder could not
  // be laid out or stored (null otherwise). When anything was taken the program is held for good and the
  // page must load again.
  async function useFiles(files) {
    const chosen = chooseFiles(files);
    const taken = [];
    const left = chosen.left;
    for (const entry of chosen.taken) {
      const file = entry.source.file;
      try {
        if (!file) throw entry.source.error;
        const bytes = new Uint8Array(await file.arrayBuffer());
        taken.push({name: entry.name, path: entry.path, bytes: bytes, mtimeMs: file.lastModified});
      } catch (failure) {
        left.push({path: entry.path, reason: 'cannot be read (' + ((failure && failure.message) || failure) + ')'});
      }
    }
    const report = {taken: [], left: left, error: null};
    if (taken.length === 0) return report;
    let demo;
    try {
      demo = await fetchDemo();
    } catch (failure) {
      report.error = 'cannot fetch the demo folder to lay the files over (' + failure.message + ')';
      return report;
    }
    holdProgram();
    clearFolder();
    writeDemo(demo);
    const demoNames = new Set(demo.files.map((file) => file.name));
    for (const file of taken) {
      writeFile(file.name, file.bytes, file.mtimeMs);
      report.taken.push({name: file.name, path: file.path, size: file.bytes.length,
                         replaces: demoNames.has(file.name)});
    }
    const failure = await flush();
    if (failure) report.error = 'the browser did not keep the folder (' + (failure.message || failure) + ')';
    return report;
  }

  async function resetFolder() {
    const demo = await fetchDemo();
    holdProgram();
    clearFolder();
    writeDemo(demo);
    return await flush();
  }

  // ---- Leaving the page --------------------------------------------------------------------------------

  async function exec(program, args) {
    const name = programs[program.toUpperCase()];
    if (!name) return 0;
    await flush();
    const url = new URL(location.href);
    url.search = '';
    url.searchParams.set('run', name);
    for (const arg of args) url.searchParams.append('arg', arg);
    if (settings.time !== undefined) url.searchParams.set('time', String(settings.time));
    location.assign(url.toString());
    return new Promise(() => {}); // the page goes away
  }

  if (!Module['preRun']) Module['preRun'] = [];
  Module['preRun'].push(prepareFolder);

  return {
    sleep: sleep,
    takeKey: takeKey,
    readGamepads: readGamepads,
    show: show,
    attachCanvas: attachCanvas,
    toggleFullscreen: toggleFullscreen,
    clockSeconds: () => (settings.time !== undefined ? settings.time : clockStartMs / 1000) +
                        (Date.now() - clockStartMs) / 1000,
    noteActivity: (label) => {
      state.activity = label;
      state.activities.push(label);
      if (Module['korActivity']) Module['korActivity'](label);
    },
    stdout: (text) => console.log(text.replace(/\n$/, '')),
    ended: (status) => {
      state.ended = status;
      if (Module['korEnded']) Module['korEnded'](status);
    },
    exec: exec,
    flush: flush,
    useFiles: useFiles,
    resetFolder: resetFolder,
    state: state,
  };
})();
