// The page: reads what to run from the address, configures the Emscripten module and loads the
// program's build; the buttons, the folder input and the drop target talk to korWeb (korweb.js). It
// also registers the service worker (sw.js) for offline use, shows what the last folder brought, and
// says what to do where the program cannot run at all.
//
// Address parameters: run=START (the default) or KOR.EXE; arg=... once per program argument, in order;
// time=SECONDS fixes what the PC clock says at the start (seconds since 1970), as the simulator's time
// setting does, so that a run is reproducible.
(function () {
  const params = new URLSearchParams(location.search);
  const run = params.get('run') === 'KOR.EXE' ? 'KOR.EXE' : 'START';
  const args = params.getAll('arg');
  const settings = {};
  if (params.has('time') && /^\d+$/.test(params.get('time'))) settings.time = Number(params.get('time'));

  const canvas = document.getElementById('screen');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const say = (text) => { status.textContent = text; };

  // A message in place of the screen, in paragraphs; a paragraph given as {code: text} is a command to
  // copy. The buttons that need a program go.
  function notice(paragraphs) {
    const box = document.getElementById('notice');
    box.replaceChildren(...paragraphs.map((paragraph) => {
      const element = document.createElement(typeof paragraph === 'string' ? 'p' : 'code');
      element.textContent = typeof paragraph === 'string' ? paragraph : paragraph.code;
      return element;
    }));
    box.hidden = false;
    canvas.hidden = true;
    for (const id of ['fullscreen', 'reset', 'again']) document.getElementById(id).hidden = true;
    document.getElementById('folder').parentElement.hidden = true;
  }

  // Opened from disk (file://), the page may not fetch its own files, so neither program can load.
  // The way out is a web server on this machine, for which Python's is enough.
  if (location.protocol === 'file:') {
    let folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, '')) || '/';
    if (/^\/[A-Za-z]:/.test(folder)) folder = folder.slice(1); // file:///C:/... on Windows
    notice([
      'This page was opened from a file on disk. A browser does not let such a page load its programs ' +
          'and the demo folder, so the game cannot start this way.',
      'Serve this folder with a web server on your machine and open the page from there. With Python, run ' +
          'this in a terminal:',
      {code: 'python3 -m http.server --bind 127.0.0.1 --directory "' + folder + '" 8000'},
      'then open http://127.0.0.1:8000/ in the browser. Any other web server works too. After that first ' +
          'visit the page also works offline.',
    ]);
    say('Opened from disk: serve the folder over http (see above).');
    return;
  }

  // A reload starts the front-end afresh rather than handing a score over a second time.
  if (run !== 'START' || args.length > 0) {
    const plain = new URL(location.href);
    plain.search = settings.time !== undefined ? '?time=' + settings.time : '';
    history.replaceState(null, '', plain.toString());
  }

  const cannotRun = (what) => {
    notice([what, 'Reload the page to try again. If this stays, the site is incomplete on the server or the ' +
                      'browser does not run WebAssembly.']);
    say('The program cannot run.');
  };

  window.Module = {
    arguments: args,
    thisProgram: run,
    korSettings: settings,
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized: () => {
      korWeb.attachCanvas(canvas);
      canvas.focus();
      say(run === 'START' ? 'Click the screen, then use the keyboard.' : 'The stand-in game');
    },
    onAbort: (what) => cannotRun('The program could not be loaded (' + what + ').'),
    korActivity: () => {},
    korEnded: (code) => {
      say('The program has ended' + (code ? ' (status ' + code + ')' : '') + '.');
      again.hidden = false;
    },
    korFailed: (text) => cannotRun('The game folder cannot be set up: ' + text),
  };

  // ---- Offline use -------------------------------------------------------------------------------------

  // Browsers give service workers only to secure contexts: https, or http from this machine.
  const offline = document.getElementById('offline');
  const onlineOnly = (why) => {
    offline.textContent = 'Online only';
    offline.title = why;
  };
  if (!('serviceWorker' in navigator)) {
    onlineOnly('Offline use needs the page served over https (or from this machine).');
  } else {
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
      offline.textContent = 'Works offline';
      offline.title = 'The page, the programs and the demo folder are kept in this browser: it plays without the network too.';
    }, (failure) => onlineOnly('The browser did not keep a copy for offline use: ' + failure));
  }

  // ---- What the last folder brought ----------------------------------------------------------------------

  const reportKey = 'korFolderReport';
  const storage = (() => {
    try {
      return window.localStorage;
    } catch (error) {
      return null; // storage blocked for the site
    }
  })();

  // Shows a report of korWeb.useFiles in the bar; open shows its lists too.
  function showReport(report, open) {
    const details = document.getElementById('report');
    const list = (id, items) => {
      document.getElementById(id).replaceChildren(...items.map((text) => {
        const item = document.createElement('li');
        item.textContent = text;
        return item;
      }));
      document.getElementById(id + '-part').hidden = items.length === 0;
    };
    const size = (bytes) => bytes.toLocaleString('en-GB') + (bytes === 1 ? ' byte' : ' bytes');
    list('report-taken', report.taken.map((file) =>
        file.name + ', ' + size(file.size) + (file.path !== file.name ? ' (' + file.path + ')' : '') +
        (file.replaces ? ', in place of the demo\'s' : ', new')));
    list('report-left', report.left.map((file) => file.path + ': ' + file.reason));
    const error = document.getElementById('report-error');
    error.textContent = report.error ? 'Not done: ' + report.error + '.' : '';
    error.hidden = !report.error;
    const names = new Set(report.taken.map((file) => file.name));
    document.getElementById('report-hint').hidden = names.size === 0 || names.has('CHECK.DAT') || names.has('CONFIG.DAT');
    details.querySelector('summary').textContent = report.taken.length === 0
        ? 'Nothing taken from your folder'
        : 'Your folder: ' + report.taken.length + ' taken, ' + report.left.length + ' left out';
    details.hidden = false;
    details.open = open;
  }

  // The report of the folder in use stays until the demo folder is put back; it opens once, on the
  // load that follows the drop.
  function showKeptReport() {
    if (!storage) return;
    try {
      const kept = JSON.parse(storage.getItem(reportKey) || 'null');
      if (!kept) return;
      showReport(kept.report, kept.fresh);
      if (kept.fresh) storage.setItem(reportKey, JSON.stringify({report: kept.report, fresh: false}));
    } catch (error) {
      storage.removeItem(reportKey); // not a report of ours
    }
  }
  showKeptReport();

  // ---- The buttons, the folder input and the drop target --------------------------------------------

  document.getElementById('fullscreen').addEventListener('click', () => korWeb.toggleFullscreen());
  again.addEventListener('click', () => location.reload());
  canvas.addEventListener('mousedown', () => {
    document.getElementById('report').open = false;
    canvas.focus();
  });

  // files: [{file, path}]. When the folder changes the page loads again on it, and shows the report
  // then; otherwise the report shows at once and the program goes on.
  async function useFiles(files) {
    if (typeof korWeb === 'undefined') return;
    if (files.length === 0) {
      say('The folder holds no files; nothing changed.');
      return;
    }
    say('Reading ' + files.length + (files.length === 1 ? ' file…' : ' files…'));
    let report;
    try {
      report = await korWeb.useFiles(files);
    } catch (failure) {
      say('Cannot use the folder: ' + failure);
      return;
    }
    if (report.taken.length === 0) {
      showReport(report, true);
      say('Nothing changed.');
      return;
    }
    if (storage) storage.setItem(reportKey, JSON.stringify({report: report, fresh: true}));
    location.reload();
  }
  document.getElementById('folder').addEventListener('change', (event) => {
    useFiles(Array.from(event.target.files, (file) => ({file: file, path: file.webkitRelativePath || file.name})));
  });
  document.getElementById('reset').addEventListener('click', async () => {
    if (typeof korWeb === 'undefined') return;
    if (!confirm('Put the demo folder back? Saved settings and scores are lost.')) return;
    await korWeb.resetFolder();
    if (storage) storage.removeItem(reportKey);
    location.reload();
  });

  // Files or a folder dropped anywhere on the page, each with its path in what was dropped.
  async function droppedFiles(items) {
    const files = [];
    async function walk(entry) {
      if (entry.isFile) {
        const path = entry.fullPath.replace(/^\//, '');
        try {
          files.push({file: await new Promise((resolve, reject) => entry.file(resolve, reject)), path: path});
        } catch (failure) {
          files.push({file: null, path: path, error: failure});
        }
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (batch.length === 0) break;
          for (const child of batch) await walk(child);
        }
      }
    }
    const entries = Array.from(items).map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    for (const entry of entries) if (entry) await walk(entry);
    return files;
  }
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    useFiles(await droppedFiles(event.dataTransfer.items));
  });

  const script = document.createElement('script');
  script.src = run === 'START' ? 'START.js' : 'KOR.js';
  script.onerror = () => cannotRun('The program ' + script.src + ' could not be loaded.');
  document.body.appendChild(script);
})();
