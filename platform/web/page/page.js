// The page: reads what to run from the address, configures the Emscripten module and loads the
// program's build; the buttons, the folder input and the drop target talk to korWeb (korweb.js).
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

  // A reload starts the front-end afresh rather than handing a score over a second time.
  if (run !== 'START' || args.length > 0) {
    const plain = new URL(location.href);
    plain.search = settings.time !== undefined ? '?time=' + settings.time : '';
    history.replaceState(null, '', plain.toString());
  }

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
    korActivity: () => {},
    korEnded: (code) => {
      say('The program has ended' + (code ? ' (status ' + code + ')' : '') + '.');
      again.hidden = false;
    },
    korFailed: (text) => say('Cannot set up the game folder: ' + text),
  };

  document.getElementById('fullscreen').addEventListener('click', () => korWeb.toggleFullscreen());
  again.addEventListener('click', () => location.reload());
  canvas.addEventListener('mousedown', () => canvas.focus());

  async function useFiles(files) {
    if (files.length === 0) return;
    say('Reading ' + files.length + ' files…');
    await korWeb.useFiles(files);
    location.reload();
  }
  document.getElementById('folder').addEventListener('change', (event) => {
    useFiles(Array.from(event.target.files));
  });
  document.getElementById('reset').addEventListener('click', async () => {
    if (!confirm('Put the demo folder back? Saved settings and scores are lost.')) return;
    await korWeb.resetFolder();
    location.reload();
  });

  // Files or a folder dropped anywhere on the page.
  async function droppedFiles(items) {
    const files = [];
    async function walk(entry) {
      if (entry.isFile) {
        files.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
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
  document.body.appendChild(script);
})();
