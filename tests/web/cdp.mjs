// A small Chrome DevTools Protocol client for the browser tests: starts
// headless Chromium with --remote-debugging-pipe (JSON messages ended by a NUL
// byte; fd 3 carries commands to the browser, fd 4 its answers and events)
// and opens pages as flat sessions. No npm packages: Node's own modules only.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const CHROMIUM = process.env.GP58_CHROMIUM || '/usr/bin/chromium';

// A promise that fails with `what` when `ms` pass first.
export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `expression` in `page` (this file's Page, or a session of any engine,
// engines.mjs) until it is truthy; returns its value. At the timeout the
// error names the engine, where there is one, and what the page said.
export async function waitForExpression(page, expression, { timeoutMs = 30000, intervalMs = 50, what = expression } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value) return value;
    if (Date.now() > end) {
      if (page.collectLogs) await page.collectLogs();
      const engine = page.engine ? `${page.engine}: ` : '';
      throw new Error(`${engine}timed out after ${timeoutMs} ms waiting for ${what}${page.describeTrouble()}`);
    }
    await sleep(intervalMs);
  }
}

// Every browser this process started, so that an exit (a failed assertion,
// an exception, Ctrl+C) still ends them.
const running = new Set();
function killAll() {
  for (const browser of running) browser.kill();
}
process.on('exit', killAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    killAll();
    process.exit(130);
  });
}

export class Browser {
  constructor(child, userDataDir, ownsUserDataDir) {
    this.child = child;
    this.userDataDir = userDataDir;
    this.ownsUserDataDir = ownsUserDataDir;
    this.nextId = 1;
    this.pending = new Map();        // id -> {resolve, reject, method}
    this.listeners = new Set();      // (message) => void, for events
    this.exited = false;
    this.stderr = '';
    this.buffer = [];
    const from = child.stdio[4];
    from.on('data', (chunk) => this.onData(chunk));
    child.stderr.on('data', (chunk) => {
      // Kept for failure messages; only the end matters.
      this.stderr = (this.stderr + chunk.toString()).slice(-8000);
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      running.delete(this);
      const error = new Error(`Chromium exited (code ${code}, signal ${signal}); its last words:\n${this.stderr}`);
      for (const { reject } of this.pending.values()) reject(error);
      this.pending.clear();
    });
  }

  onData(chunk) {
    let start = 0;
    for (let i = 0; i < chunk.length; i++) {
      if (chunk[i] !== 0) continue;
      this.buffer.push(chunk.subarray(start, i));
      const text = Buffer.concat(this.buffer).toString('utf8');
      this.buffer = [];
      start = i + 1;
      this.onMessage(JSON.parse(text));
    }
    if (start < chunk.length) this.buffer.push(Buffer.from(chunk.subarray(start)));
  }

  onMessage(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) {
        waiting.reject(new Error(`${waiting.method}: ${message.error.message} ${message.error.data || ''}`.trim()));
      } else {
        waiting.resolve(message.result);
      }
      return;
    }
    for (const listener of [...this.listeners]) listener(message);
  }

  // Sends a command (to a page's session when sessionId is given).
  send(method, params = {}, sessionId = undefined, timeoutMs = 60000) {
    if (this.exited) return Promise.reject(new Error(`${method}: Chromium is not running`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    const answer = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
    this.child.stdio[3].write(JSON.stringify(message) + '\0');
    return withTimeout(answer, timeoutMs, method).finally(() => this.pending.delete(id));
  }

  // Resolves with the first event named `method` (of `sessionId`, when given)
  // for which `accept` holds.
  waitEvent(method, { sessionId, accept = () => true, timeoutMs = 30000 } = {}) {
    let listener;
    const seen = new Promise((resolve) => {
      listener = (message) => {
        if (message.method !== method) return;
        if (sessionId && message.sessionId !== sessionId) return;
        if (!accept(message.params)) return;
        resolve(message.params);
      };
      this.listeners.add(listener);
    });
    return withTimeout(seen, timeoutMs, `event ${method}`).finally(() => this.listeners.delete(listener));
  }

  // A new tab, attached as a flat session.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  kill() {
    if (this.exited) return;
    try {
      // Its own process group: the browser and the helpers it started.
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      try { this.child.kill('SIGKILL'); } catch { /* gone already */ }
    }
  }

  // Ends the browser: asks politely (so that it writes what it keeps), then
  // kills it; removes its profile folder when launch made it.
  async close() {
    if (!this.exited) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      try {
        await this.send('Browser.close', {}, undefined, 5000);
      } catch { /* killed below */ }
      await withTimeout(gone, 5000, 'Chromium to exit').catch(() => this.kill());
      if (!this.exited) await withTimeout(gone, 5000, 'Chromium to exit after SIGKILL').catch(() => {});
    }
    running.delete(this);
    if (this.ownsUserDataDir) fs.rmSync(this.userDataDir, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.console = [];               // what the page logged, for failure messages
    this.errors = [];                // uncaught exceptions
    browser.listeners.add((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled') {
        const text = message.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || a.type)).join(' ');
        this.console.push(`${message.params.type}: ${text}`);
      } else if (message.method === 'Runtime.exceptionThrown') {
        const details = message.params.exceptionDetails;
        this.errors.push((details.exception && details.exception.description) || details.text);
      }
    });
  }

  send(method, params = {}, timeoutMs = 60000) {
    return this.browser.send(method, params, this.sessionId, timeoutMs);
  }

  waitEvent(method, options = {}) {
    return this.browser.waitEvent(method, { ...options, sessionId: this.sessionId });
  }

  // Navigates and waits for the load event.
  async goto(url, timeoutMs = 30000) {
    const loaded = this.waitEvent('Page.loadEventFired', { timeoutMs });
    const result = await this.send('Page.navigate', { url });
    if (result.errorText) throw new Error(`navigating to ${url}: ${result.errorText}`);
    await loaded;
  }

  async reload(timeoutMs = 30000) {
    const loaded = this.waitEvent('Page.loadEventFired', { timeoutMs });
    await this.send('Page.reload', { ignoreCache: false });
    await loaded;
  }

  // The value of a JavaScript expression (awaited when it is a promise);
  // throws with the page's own message when it throws.
  async evaluate(expression, timeoutMs = 60000) {
    const result = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true, userGesture: false,
    }, timeoutMs);
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      throw new Error(`in the page: ${(details.exception && details.exception.description) || details.text}\n  evaluating: ${expression.slice(0, 200)}`);
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy; returns its value.
  waitFor(expression, options) { return waitForExpression(this, expression, options); }

  // What the page said, for a failure message.
  describeTrouble() {
    const lines = [...this.errors.map((e) => 'exception: ' + e), ...this.console.slice(-20)];
    return lines.length ? '\n  the page said:\n    ' + lines.join('\n    ') : '';
  }

  // Browser input, as a person gives it: real key and mouse events.
  async key(key, code, text = key.length === 1 ? key : undefined) {
    const base = { key, code, windowsVirtualKeyCode: virtualKeyCode(key, code) };
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', ...base, ...(text ? { text, unmodifiedText: text } : {}) });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  }

  async mouseMove(x, y) {
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
  }

  // A finger on the screen for holdMs: the page takes a short touch as a
  // left click and a long one as a right click.
  async touch(x, y, { holdMs = 60 } = {}) {
    if (!this.touchEnabled) {
      await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
      this.touchEnabled = true;
    }
    await this.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await sleep(holdMs);
    await this.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }

  async click(x, y, { holdMs = 60 } = {}) {
    await this.mouseMove(x, y);
    await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
    // Held over a few of the reader's frames, as a hand holds it.
    await sleep(holdMs);
    await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1 });
  }
}

function virtualKeyCode(key, code) {
  if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3);
  if (/^Digit\d$/.test(code)) return code.charCodeAt(5);
  return { Escape: 27, Enter: 13, Space: 32, Tab: 9, Backspace: 8 }[code] || 0;
}

// Starts headless Chromium. `userDataDir` keeps the profile (IndexedDB,
// localStorage) across launches; without it a fresh one is made and removed
// at close. `env` adds to the browser's environment (e.g. PULSE_SERVER).
export async function launch({ userDataDir, windowSize = [1000, 600], extraArgs = [], env = {} } = {}) {
  const owns = !userDataDir;
  const profile = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'gp58-chromium-'));
  const args = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-extensions',
    '--hide-scrollbars', '--mute-audio', '--force-device-scale-factor=1', '--force-color-profile=srgb',
    // A tab of a headless browser counts as hidden to some timers otherwise.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
    `--window-size=${windowSize[0]},${windowSize[1]}`,
    `--user-data-dir=${profile}`, '--remote-debugging-pipe', ...extraArgs, 'about:blank',
  ];
  const child = spawn(CHROMIUM, args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
    detached: true,  // a process group of its own, killed as one
    env: { ...process.env, ...env },
  });
  const browser = new Browser(child, profile, owns);
  running.add(browser);
  const started = new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  await withTimeout(started, 10000, `starting ${CHROMIUM}`);
  try {
    await browser.send('Browser.getVersion', {}, undefined, 30000);
  } catch (error) {
    await browser.close();
    throw new Error(`Chromium did not answer on its debugging pipe: ${error.message}`);
  }
  return browser;
}
