// WebKitGTK driven through WebKitWebDriver (Debian's webkit2gtk-driver):
// classic WebDriver over HTTP with its Actions API, the browser being
// WebKitGTK's MiniBrowser on an Xvfb display of its own. A session of the
// engine-neutral interface of engines.mjs.
//
// Classic WebDriver has no scripts that run before the page's own, nor the
// page's console: addInitScript's sources run right after each load the test
// asks for (the page makes its AudioContext only at the first key or click,
// so a watch installed then sees it), and the page's errors and console
// lines are gathered by a small hook installed the same way.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { sleep, withTimeout } from './cdp.mjs';
import { WebDriverSession } from './engines.mjs';

export const WEBKIT_DRIVER = process.env.GP58_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const XVFB = '/usr/bin/Xvfb';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const running = new Set();
process.on('exit', () => { for (const child of running) killTree(child); });

function killTree(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    try { child.kill('SIGKILL'); } catch { /* gone already */ }
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An Xvfb of our own on the first free display; resolves with its number.
async function startXvfb(width, height) {
  const child = spawn(XVFB, ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true,
  });
  running.add(child);
  let said = '';
  child.stderr.on('data', (chunk) => { said = (said + chunk.toString()).slice(-4000); });
  const display = await withTimeout(new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) resolve(Number(text.trim()));
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Xvfb exited (code ${code}):\n${said}`)));
  }), 15000, 'Xvfb to start').catch((error) => {
    killTree(child);
    throw error;
  });
  return { child, display };
}

// Installed in the page after each load: the page's errors and console
// warnings, kept for failure messages.
const LOG_HOOK = `(() => {
  if (window.gp58DriverLog) return;
  const log = window.gp58DriverLog = { console: [], errors: [] };
  for (const level of ['error', 'warn', 'log']) {
    const original = console[level];
    console[level] = function (...args) {
      log.console.push(level + ': ' + args.map(String).join(' '));
      if (log.console.length > 200) log.console.shift();
      return original.apply(this, args);
    };
  }
  addEventListener('error', (event) => log.errors.push(String(event.message)));
  addEventListener('unhandledrejection', (event) => log.errors.push('unhandled rejection: ' + String(event.reason)));
})()`;

class WebKitSession extends WebDriverSession {
  constructor(driver, xvfb, base) {
    super('webkit', { duration: 0 });   // pointer moves at once
    this.driver = driver;
    this.xvfb = xvfb;
    this.base = base;
    this.processId = driver.pid;
    this.canTouch = false;           // WebKitWebDriver's actions have no touch
    this.initScripts = [LOG_HOOK];
    this.exited = false;
    this.stderr = '';
    driver.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk.toString()).slice(-8000); });
    driver.on('exit', () => { this.exited = true; running.delete(driver); });
  }

  async command(method, route, body, timeoutMs = 60000) {
    if (this.exited) throw new Error(`webkit ${method} ${route}: WebKitWebDriver is not running:\n${this.stderr}`);
    const url = `${this.base}${route}`;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    let response;
    try {
      response = await fetch(url, {
        method, signal: controller.signal,
        headers: body ? { 'content-type': 'application/json' } : {},
        body: body ? JSON.stringify(body) : undefined,
      });
    } catch (error) {
      throw new Error(`webkit ${method} ${route}: ${controller.signal.aborted ? `timed out after ${timeoutMs} ms` : error.message}`);
    } finally {
      clearTimeout(timer);
    }
    const answer = await response.json();
    if (!response.ok || (answer.value && answer.value.error)) {
      const value = answer.value || {};
      throw new Error(`webkit ${method} ${route}: ${value.error}: ${value.message}`);
    }
    return answer.value;
  }

  session(method, route, body, timeoutMs) {
    return this.command(method, `/session/${this.id}${route}`, body, timeoutMs);
  }

  async start(windowSize) {
    const { sessionId } = await this.command('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation'] } } },
    });
    this.id = sessionId;
    await this.session('POST', '/timeouts', { script: 600000, pageLoad: 60000 });
    await this.fitViewport(windowSize);
  }

  // Sets the window so that its viewport is windowSize.
  async fitViewport([width, height]) {
    await this.session('POST', '/window/rect', { width, height });
    for (let i = 0; i < 3; i++) {
      const inner = await this.evaluate('[innerWidth, innerHeight]');
      if (inner[0] === width && inner[1] === height) return;
      const rect = await this.session('GET', '/window/rect');
      await this.session('POST', '/window/rect', { width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
    }
  }

  async afterLoad() {
    for (const source of this.initScripts) await this.evaluate(source);
  }

  async goto(url, timeoutMs = 30000) {
    await this.session('POST', '/url', { url }, timeoutMs);
    await this.afterLoad();
  }

  async reload(timeoutMs = 30000) {
    await this.session('POST', '/refresh', {}, timeoutMs);
    await this.afterLoad();
  }

  async evaluate(expression, timeoutMs = 60000) {
    const body = expression.trim().replace(/;+$/, '');
    const script = `const done = arguments[0];
      Promise.resolve().then(() => (${body})).then(
        (value) => done({ value: value === undefined ? undefined : JSON.stringify(value) }),
        (error) => done({ failed: String((error && error.stack) || error) + ' (' + String(error) + ')' }));`;
    let result;
    for (let attempt = 1; ; attempt++) {
      try {
        result = await this.session('POST', '/execute/async', { script, args: [] }, timeoutMs + 5000);
        break;
      } catch (error) {
        // Asked while a reloaded page replaces its document, the driver
        // cannot read the answer: ask the new document again.
        if (attempt >= 3 || !/Could not parse script result/.test(error.message)) throw error;
        await sleep(200);
      }
    }
    if (result && result.failed) throw new Error(`in the page (webkit): ${result.failed}\n  evaluating: ${expression.slice(0, 200)}`);
    return result && result.value !== undefined && result.value !== null ? JSON.parse(result.value) : undefined;
  }

  async addInitScript(source) {
    this.initScripts.push(source.trim().replace(/;+$/, ''));
  }

  async collectLogs() {
    try {
      const log = await this.evaluate('window.gp58DriverLog || { console: [], errors: [] }', 5000);
      this.console = log.console;
      this.errors = log.errors;
    } catch { /* the page is gone: keep what was seen */ }
  }

  performActions(actions) {
    return this.session('POST', '/actions', { actions });
  }

  async touch() {
    throw new Error('webkit: WebKitWebDriver has no touch input');
  }

  async setInputFiles(selector, files) {
    const element = await this.session('POST', '/element', { using: 'css selector', value: selector });
    await this.session('POST', `/element/${element[ELEMENT]}/value`, { text: files.join('\n') });
  }

  async screenshot() {
    return Buffer.from(await this.session('GET', '/screenshot'), 'base64');
  }

  async close() {
    if (!this.exited && this.id) {
      try {
        await this.command('DELETE', `/session/${this.id}`, undefined, 10000);
      } catch { /* killed below */ }
    }
    killTree(this.driver);
    killTree(this.xvfb);
    running.delete(this.driver);
    running.delete(this.xvfb);
    // MiniBrowser may linger a moment after its driver.
    await sleep(100);
  }
}

// Starts WebKitWebDriver with MiniBrowser on an Xvfb display of its own.
export async function launchWebKit({ windowSize = [1000, 600], userDataDir, env = {} } = {}) {
  if (userDataDir) throw new Error('webkit: a kept profile is not supported by this driver');
  const { child: xvfb, display } = await startXvfb(windowSize[0] + 200, windowSize[1] + 200);
  const port = await freePort();
  // MiniBrowser keeps its data under XDG folders: a fresh, private set each launch.
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'gp58-webkit-'));
  const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'pipe'], detached: true,
    env: {
      ...process.env, DISPLAY: `:${display}`, WAYLAND_DISPLAY: '', XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CACHE_HOME: path.join(home, 'cache'), XDG_CONFIG_HOME: path.join(home, 'config'), ...env,
    },
  });
  running.add(driver);
  const session = new WebKitSession(driver, xvfb, `http://127.0.0.1:${port}`);
  session.home = home;
  try {
    const end = Date.now() + 15000;
    for (;;) {
      try {
        const status = await session.command('GET', '/status', undefined, 2000);
        if (status) break;
      } catch (error) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not answer: ${error.message}\n${session.stderr}`);
        await sleep(100);
      }
    }
    await session.start(windowSize);
  } catch (error) {
    await session.close();
    fs.rmSync(home, { recursive: true, force: true });
    throw error;
  }
  const close = session.close.bind(session);
  session.close = async () => {
    await close();
    fs.rmSync(home, { recursive: true, force: true });
  };
  return session;
}
