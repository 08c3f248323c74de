// Headless Firefox ESR driven over WebDriver BiDi, spoken by Firefox's own
// remote agent (--remote-debugging-port; no geckodriver): a session of the
// engine-neutral interface of engines.mjs. The WebSocket client is npm's
// `ws` (Node 20 has none of its own).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import WebSocket from 'ws';

import { withTimeout } from './cdp.mjs';
import { WebDriverSession } from './engines.mjs';

export const FIREFOX = process.env.GP58_FIREFOX || '/usr/bin/firefox-esr';

// A profile that starts quietly: no first-run pages, no updates or reports,
// one CSS pixel to a device pixel.
const PREFS = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'browser.startup.page': 0,
  'browser.tabs.warnOnClose': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.disabledForTesting': true,
  'browser.aboutwelcome.enabled': false,
  'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'browser.safebrowsing.update.enabled': false,
  'layout.css.devPixelsPerPx': '1.0',
  // Timers of a page in a headless window are not throttled as a background tab's.
  'dom.min_background_timeout_value': 4,
};

const running = new Set();
process.on('exit', () => { for (const child of running) killTree(child); });

function killTree(child) {
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    try { child.kill('SIGKILL'); } catch { /* gone already */ }
  }
}

class FirefoxSession extends WebDriverSession {
  constructor(child, socket, profile, ownsProfile) {
    super('firefox');
    this.child = child;
    this.socket = socket;
    this.profile = profile;
    this.ownsProfile = ownsProfile;
    this.processId = child.pid;
    this.canTouch = false;           // no touch input in headless Firefox's actions
    this.nextId = 1;
    this.pending = new Map();
    this.exited = false;
    this.stderr = '';
    // Errors of pages no longer shown (e.g. a promise rejected as the page
    // is left) reach no page's log, only Firefox's own stderr.
    this.browserErrors = [];
    let partial = '';
    child.stderr.on('data', (chunk) => {
      const text = chunk.toString();
      this.stderr = (this.stderr + text).slice(-8000);
      const lines = (partial + text).split('\n');
      partial = lines.pop();
      // Firefox's own (resource:, chrome:) are not the page's.
      for (const line of lines) {
        if (line.startsWith('JavaScript error:') && !/^JavaScript error: (resource|chrome):/.test(line)) this.browserErrors.push(line);
      }
    });
    child.on('exit', (code, signal) => {
      this.exited = true;
      running.delete(child);
      const error = new Error(`Firefox exited (code ${code}, signal ${signal}); its last words:\n${this.stderr}`);
      for (const { reject } of this.pending.values()) reject(error);
      this.pending.clear();
    });
    socket.on('message', (data) => this.onMessage(JSON.parse(data.toString())));
    socket.on('close', () => {
      const error = new Error('Firefox closed its WebDriver BiDi connection');
      for (const { reject } of this.pending.values()) reject(error);
      this.pending.clear();
    });
  }

  onMessage(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.type === 'error') {
        waiting.reject(new Error(`${waiting.method}: ${message.error}: ${message.message}`));
      } else {
        waiting.resolve(message.result);
      }
      return;
    }
    if (message.method === 'log.entryAdded') {
      const entry = message.params;
      if (entry.type === 'javascript') this.errors.push(entry.text);
      else this.console.push(`${entry.method || entry.level}: ${entry.text}`);
    }
  }

  send(method, params = {}, timeoutMs = 60000) {
    if (this.exited) return Promise.reject(new Error(`${method}: Firefox is not running`));
    const id = this.nextId++;
    const answer = new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
    this.socket.send(JSON.stringify({ id, method, params }));
    return withTimeout(answer, timeoutMs, `firefox ${method}`).finally(() => this.pending.delete(id));
  }

  async start(windowSize) {
    await this.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: true } } });
    const { contexts } = await this.send('browsingContext.getTree', { maxDepth: 0 });
    this.context = contexts[0].context;
    await this.send('session.subscribe', { events: ['log.entryAdded'] });
    await this.send('browsingContext.setViewport', {
      context: this.context, viewport: { width: windowSize[0], height: windowSize[1] },
    });
  }

  async goto(url, timeoutMs = 30000) {
    await this.send('browsingContext.navigate', { context: this.context, url, wait: 'complete' }, timeoutMs);
  }

  async reload(timeoutMs = 30000) {
    await this.send('browsingContext.reload', { context: this.context, wait: 'complete' }, timeoutMs);
  }

  // The value of an expression, as JSON (awaited when it is a promise).
  async evaluate(expression, timeoutMs = 60000) {
    const body = expression.trim().replace(/;+$/, '');
    const wrapped = `(async () => { const value = await (${body}); return value === undefined ? undefined : JSON.stringify(value); })()`;
    const result = await this.send('script.evaluate', {
      expression: wrapped, target: { context: this.context }, awaitPromise: true, resultOwnership: 'none',
    }, timeoutMs);
    if (result.type === 'exception') {
      const details = result.exceptionDetails;
      throw new Error(`in the page (firefox): ${details.text}\n  evaluating: ${expression.slice(0, 200)}`);
    }
    return result.result.type === 'string' ? JSON.parse(result.result.value) : undefined;
  }

  async addInitScript(source) {
    await this.send('script.addPreloadScript', {
      functionDeclaration: `() => { ${source}\n}`, contexts: [this.context],
    });
  }

  performActions(actions) {
    return this.send('input.performActions', { context: this.context, actions });
  }

  async touch() {
    throw new Error('firefox: touch input is not available in headless Firefox');
  }

  async setInputFiles(selector, files) {
    const result = await this.send('script.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`,
      target: { context: this.context }, awaitPromise: false, resultOwnership: 'root',
    });
    if (result.type !== 'success' || !result.result.sharedId) throw new Error(`firefox: no element ${selector}`);
    await this.send('input.setFiles', { context: this.context, element: { sharedId: result.result.sharedId }, files });
  }

  async screenshot() {
    const { data } = await this.send('browsingContext.captureScreenshot', { context: this.context });
    return Buffer.from(data, 'base64');
  }

  async close() {
    if (!this.exited) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      try {
        await this.send('browser.close', {}, 5000);
      } catch { /* killed below */ }
      await withTimeout(gone, 5000, 'Firefox to exit').catch(() => killTree(this.child));
      if (!this.exited) await withTimeout(gone, 5000, 'Firefox to exit after SIGKILL').catch(() => {});
    }
    this.socket.terminate();
    running.delete(this.child);
    if (this.ownsProfile) fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Starts headless Firefox with its WebDriver BiDi agent on a free port.
export async function launchFirefox({ windowSize = [1000, 600], userDataDir, env = {} } = {}) {
  const owns = !userDataDir;
  const profile = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'gp58-firefox-'));
  fs.mkdirSync(profile, { recursive: true });
  fs.writeFileSync(path.join(profile, 'user.js'),
    Object.entries(PREFS).map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`).join(''));
  const child = spawn(FIREFOX, [
    '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0',
    `--width=${windowSize[0]}`, `--height=${windowSize[1]}`, 'about:blank',
  ], {
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,                  // a process group of its own, killed as one
    env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1', ...env },
  });
  running.add(child);
  child.stdout.resume();
  let said = '';
  const url = await withTimeout(new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      said += chunk.toString();
      const match = said.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
      if (match) resolve(match[1]);
    });
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`Firefox exited (code ${code}) before its remote agent listened:\n${said}`)));
  }), 30000, `${FIREFOX} to start its remote agent`).catch((error) => {
    killTree(child);
    throw error;
  });
  const socket = new WebSocket(`${url}/session`, { perMessageDeflate: false, maxPayload: 256 * 1024 * 1024 });
  await withTimeout(new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  }), 10000, 'connecting to Firefox').catch((error) => {
    killTree(child);
    throw error;
  });
  const session = new FirefoxSession(child, socket, profile, owns);
  session.stderr = said;
  try {
    await session.start(windowSize);
  } catch (error) {
    await session.close();
    throw error;
  }
  return session;
}
