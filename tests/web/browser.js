// A small driver of Debian's Chromium over the DevTools protocol on a pipe (--remote-debugging-pipe):
// no download, no npm package, no port. Used by the browser tests and the web benchmark.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');

function findChromium() {
  for (const candidate of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (candidate && fs.existsSync(candidate)) return candidate;
  }
  return null;
}

// A static server for the site on 127.0.0.1, on a free port. stop() ends it and every connection it
// holds open, as a server that went away.
function serve(root) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                 '.json': 'application/json'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-cache'});
    fs.createReadStream(file).pipe(response);
  });
  server.stop = () => {
    server.close();
    server.closeAllConnections();
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

class Browser {
  // Starts headless Chromium with a fresh profile; --no-sandbox only where it must be (as root).
  static async launch(executable) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kor-chromium-'));
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
                  '--remote-debugging-pipe', '--window-size=1024,768'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    // Its own process group, so that its helper processes end with it.
    const child = spawn(executable, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true});
    const browser = new Browser(child, profile);
    child.stderr.on('data', (chunk) => { browser.log += chunk; });
    await browser.send('Target.setDiscoverTargets', {discover: true});
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = '';
    this.writer = child.stdio[3];
    child.stdio[4].on('data', (chunk) => this.receive(chunk.toString('utf8')));
    child.on('exit', () => {
      for (const {reject} of this.pending.values()) reject(new Error('Chromium ended\n' + this.log));
      this.pending.clear();
    });
  }

  receive(text) {
    this.buffer += text;
    let end;
    while ((end = this.buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(this.buffer.slice(0, end));
      this.buffer = this.buffer.slice(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const {resolve, reject} = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    this.writer.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject}));
  }

  async newPage() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 2000))]);
    } catch (error) {
      // already gone
    }
    if (this.child.exitCode === null) this.child.kill();
    await new Promise((resolve) => (this.child.exitCode !== null ? resolve() : this.child.on('exit', resolve)));
    try {
      process.kill(-this.child.pid, 'SIGKILL'); // helpers still running
    } catch (error) {
      // none left
    }
    fs.rmSync(this.profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
  }
}

// Key definitions for Input.dispatchKeyEvent: code, key and the Windows virtual-key code.
const Keys = {
  Enter: {code: 'Enter', key: 'Enter', keyCode: 13, text: '\r'},
  Escape: {code: 'Escape', key: 'Escape', keyCode: 27},
  Backspace: {code: 'Backspace', key: 'Backspace', keyCode: 8},
  ArrowUp: {code: 'ArrowUp', key: 'ArrowUp', keyCode: 38},
  ArrowDown: {code: 'ArrowDown', key: 'ArrowDown', keyCode: 40},
  ArrowLeft: {code: 'ArrowLeft', key: 'ArrowLeft', keyCode: 37},
  ArrowRight: {code: 'ArrowRight', key: 'ArrowRight', keyCode: 39},
  Space: {code: 'Space', key: ' ', keyCode: 32, text: ' '},
  '+': {code: 'Equal', key: '+', keyCode: 187, text: '+', shift: true},
  '-': {code: 'Minus', key: '-', keyCode: 189, text: '-'},
};
const altModifier = 1;
const shiftModifier = 8;
const ShiftKey = {code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16};
const AltKey = {code: 'AltLeft', key: 'Alt', windowsVirtualKeyCode: 18};

// A key name of the table, a letter or digit of a US keyboard, or a key given whole ({code, key, text,
// keyCode}: another layout's key).
function keyFor(name) {
  if (typeof name === 'object') return name;
  if (Keys[name]) return Keys[name];
  if (/^[a-z]$/i.test(name)) {
    const upper = name.toUpperCase();
    return {code: 'Key' + upper, key: name, keyCode: upper.charCodeAt(0), text: name};
  }
  if (/^[0-9]$/.test(name)) return {code: 'Digit' + name, key: name, keyCode: name.charCodeAt(0), text: name};
  throw new Error('no key ' + name);
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled')
        this.console.push(message.params.args.map((a) => (a.value !== undefined ? a.value : a.description)).join(' '));
      if (message.method === 'Runtime.exceptionThrown')
        this.console.push('exception: ' + JSON.stringify(message.params.exceptionDetails));
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async navigate(url) {
    await this.send('Page.navigate', {url});
  }

  // Evaluates an expression in the page (awaiting a promise) and returns its value.
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (result.exceptionDetails) throw new Error('in the page: ' + JSON.stringify(result.exceptionDetails));
    return result.result.value;
  }

  // Waits until the expression is true in the page (checked every 50 ms), up to timeoutMs. A time-out
  // says what the program went through (its activities) and the page's last console lines.
  async waitFor(expression, timeoutMs, what) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      let value = false;
      try {
        value = await this.evaluate(expression);
      } catch (error) {
        // the page may be between two documents
      }
      if (value) return value;
      if (Date.now() > until) {
        const seen = await this.evaluate("typeof korWeb !== 'undefined' && JSON.stringify(korWeb.state.activities)")
                         .catch(() => false);
        throw new Error('timed out waiting for ' + (what || expression) + '\n' + (seen ? 'activities: ' + seen + '\n' : '') +
                        this.console.slice(-20).join('\n'));
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A real key press and release, as the keyboard sends them: trusted events at the focused element,
  // with Shift held around keys that need it.
  // With alt set the key is typed with the left Alt held.
  async key(name, {alt = false} = {}) {
    const key = keyFor(name);
    const modifiers = (key.shift ? shiftModifier : 0) | (alt ? altModifier : 0);
    const base = {code: key.code, key: key.key, windowsVirtualKeyCode: key.keyCode, modifiers};
    if (alt) await this.send('Input.dispatchKeyEvent', Object.assign({type: 'rawKeyDown', modifiers: altModifier}, AltKey));
    if (key.shift) await this.send('Input.dispatchKeyEvent', Object.assign({type: 'rawKeyDown', modifiers}, ShiftKey));
    const down = key.text && !alt ? {type: 'keyDown', text: key.text} : {type: 'rawKeyDown'};
    await this.send('Input.dispatchKeyEvent', Object.assign(down, base));
    await this.send('Input.dispatchKeyEvent', Object.assign({type: 'keyUp'}, base));
    if (key.shift) await this.send('Input.dispatchKeyEvent', Object.assign({type: 'keyUp', modifiers: modifiers & ~shiftModifier}, ShiftKey));
    if (alt) await this.send('Input.dispatchKeyEvent', Object.assign({type: 'keyUp', modifiers: 0}, AltKey));
  }

  async type(text) {
    for (const character of text) await this.key(character === ' ' ? 'Space' : character);
  }
}

module.exports = {Browser, Page, findChromium, serve};
