// The page side of the web backend, built into each program's .js (--pre-js). backend.cpp calls the
// korWeb functions below; page.js (the page's own script) configures Module before the program loads
// and drives the buttons, the file input and the drop target.
//
// The game folder is /game, an IndexedDB file system (IDBFS). It is read from IndexedDB before the
// program starts; on the first visit (an empty folder) the demo files are fetched into it. Every file the
// program writes, renames or deletes is written back to IndexedDB at once, so a reload or a closed tab
// loses nothing.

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
  };

  // ---- Waits and keys ----------------------------------------------------------------------------------

  function wakeUp() {
    if (state.timer !== null) clearTimeout(state.timer);
    state.timer = null;
    const wake = state.wake;
    state.wake = null;
    if (wake) wake();
  }

  function sleep(ms) {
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

  // Writes the folder to IndexedDB; one write at a time, and a request during a write starts another
  // after it, so the last change always reaches the database.
  function flush() {
    if (state.flushing) {
      state.flushAgain = true;
      return state.flushing;
    }
    state.flushing = new Promise((resolve) => {
      FS.syncfs(false, (error) => {
        if (error) console.error('kor: cannot write the game folder to IndexedDB', error);
        ++state.flushes;
        state.flushing = null;
        if (state.flushAgain) {
          state.flushAgain = false;
          flush().then(resolve);
        } else {
          resolve();
        }
      });
    });
    return state.flushing;
  }

  function inFolder(path) {
    return typeof path === 'string' && (path === folder || path.startsWith(folder + '/') ||
                                        (!path.startsWith('/') && FS.cwd().startsWith(folder)));
  }

  // Every change to the folder is written back as it happens: a write (the program may keep a file
  // open for update the whole session), the close of a file opened for writing (a new empty file), a
  // rename, a deletion. Writes during a flush start one more after it, so the last one always lands.
  function watchFolder() {
    const write = FS.write;
    FS.write = function (stream) {
      const result = write.apply(this, arguments);
      if (inFolder(stream.path)) flush();
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const written = (stream.flags & 3) !== 0; // O_WRONLY or O_RDWR
      const result = close.apply(this, arguments);
      if (written && inFolder(stream.path)) flush();
      return result;
    };
    for (const name of ['rename', 'unlink']) {
      const original = FS[name];
      FS[name] = function (path) {
        const result = original.apply(this, arguments);
        if (inFolder(path)) flush();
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
    if (Object.prototype.hasOwnProperty.call(programs, name.toUpperCase())) FS.chmod(path, 0o755);
    FS.utime(path, mtimeMs, mtimeMs);
  }

  // The built-in demo folder, as listed in demo/files.json: the data files and the two programs, all
  // with the fixed time that CHECK.DAT lists (UTC, as every DOS time).
  async function fetchDemo() {
    const response = await fetch('demo/files.json');
    if (!response.ok) throw new Error('demo/files.json: ' + response.status);
    const list = await response.json();
    const time = list.time; // year, month, day, hour, minute
    const mtime = Date.UTC(time[0], time[1] - 1, time[2], time[3], time[4], 0);
    const files = await Promise.all(list.files.map(async (entry) => {
      const file = await fetch(entry[1]);
      if (!file.ok) throw new Error(entry[1] + ': ' + file.status);
      return {name: entry[0], bytes: new Uint8Array(await file.arrayBuffer())};
    }));
    for (const file of files) writeFile(file.name, file.bytes, mtime);
  }

  function clearFolder() {
    for (const name of folderNames()) FS.unlink(folder + '/' + name);
  }

  // Mounts the folder, reads it from IndexedDB and fills it with the demo on the first visit. Runs
  // before the program (a run dependency of the module).
  function prepareFolder() {
    addRunDependency('korFolder');
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, async (error) => {
      try {
        if (error) console.error('kor: cannot read the game folder from IndexedDB', error);
        if (folderNames().length === 0) {
          await fetchDemo();
          await flush();
        }
        FS.chdir(folder);
        watchFolder();
      } catch (failure) {
        console.error('kor: cannot set up the game folder', failure);
        if (Module['korFailed']) Module['korFailed'](String(failure));
        return;
      }
      removeRunDependency('korFolder');
    });
  }

  // Lays the player's files over the demo folder (so that a set of pictures alone still makes a whole
  // game folder), then writes it all to IndexedDB. Only 8.3 names are taken, and no program files: the
  // programs of the folder are the page's own builds.
  async function useFiles(files) {
    clearFolder();
    await fetchDemo();
    for (const file of files) {
      const name = file.name.toUpperCase();
      if (!/^[A-Z0-9_~!#$%&'()@^`{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^`{}-]{1,3})?$/.test(name)) continue;
      if (Object.prototype.hasOwnProperty.call(programs, name)) continue;
      writeFile(name, new Uint8Array(await file.arrayBuffer()), file.lastModified);
    }
    await flush();
  }

  async function resetFolder() {
    clearFolder();
    await fetchDemo();
    await flush();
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
