// One small driver interface over the three browser engines the page is
// tested in, so that each test body is written once and runs per engine:
//
//   chromium  headless Chromium over the DevTools protocol (cdp.mjs)
//   firefox   headless Firefox ESR over WebDriver BiDi from its own remote
//             agent (bidi.mjs)
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver, classic
//             WebDriver, under an Xvfb of its own (webdriver.mjs)
//
// A session offers: goto, reload, evaluate (a JSON value; promises awaited),
// waitFor, addInitScript (runs before the page's own scripts on every load),
// key, mouseMove, click, touch (where the engine can), setInputFiles,
// screenshot (PNG bytes), collectLogs/describeTrouble, processId (for CPU
// figures) and close. GP58_ENGINES (e.g. "chromium,firefox") chooses the
// engines the tests run in; all three by default.
import fs from 'node:fs';

import { sleep, waitForExpression } from './cdp.mjs';

export const ALL_ENGINES = ['chromium', 'firefox', 'webkit'];

export function enginesToTest() {
  const chosen = (process.env.GP58_ENGINES || ALL_ENGINES.join(',')).split(',').map((e) => e.trim()).filter(Boolean);
  for (const engine of chosen) {
    if (!ALL_ENGINES.includes(engine)) throw new Error(`GP58_ENGINES: unknown engine "${engine}" (known: ${ALL_ENGINES.join(', ')})`);
  }
  return chosen;
}

// What every engine's session shares.
export class Session {
  constructor(engine) {
    this.engine = engine;
    this.console = [];               // what the page logged, for failure messages
    this.errors = [];                // uncaught exceptions and unhandled rejections
  }

  // Polls `expression` until it is truthy; returns its value.
  waitFor(expression, options) { return waitForExpression(this, expression, options); }

  // Engines whose logs are read from the page fetch them here.
  async collectLogs() {}

  describeTrouble() {
    const lines = [...this.errors.map((e) => 'exception: ' + e), ...this.console.slice(-20)];
    return lines.length ? `\n  the page said (${this.engine}):\n    ` + lines.join('\n    ') : '';
  }
}

// What the engines driven over WebDriver (BiDi and classic) share: keys
// and the mouse as WebDriver actions, which the engine's performActions
// sends. Coordinates are whole CSS pixels; `moveOptions` goes into each
// pointer move (the duration a driver wants given).
export class WebDriverSession extends Session {
  constructor(engine, moveOptions = {}) {
    super(engine);
    this.moveOptions = moveOptions;
  }

  async key(key) {
    const value = webdriverKey(key);
    await this.performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }]);
  }

  pointer(actions) {
    return this.performActions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }]);
  }

  moveTo(x, y) {
    return { type: 'pointerMove', x: Math.floor(x), y: Math.floor(y), origin: 'viewport', ...this.moveOptions };
  }

  mouseMove(x, y) {
    return this.pointer([this.moveTo(x, y)]);
  }

  click(x, y, { holdMs = 60, button = 0 } = {}) {
    return this.pointer([
      this.moveTo(x, y),
      { type: 'pointerDown', button },
      { type: 'pause', duration: holdMs },
      { type: 'pointerUp', button },
    ]);
  }
}

// Starts a browser of `engine` with one page open on about:blank.
//   windowSize  [width, height] of the page's viewport
//   userDataDir a profile kept across launches (made and removed when absent)
//   env         more environment for the browser (e.g. PULSE_SERVER)
export async function launchEngine(engine, options = {}) {
  if (engine === 'chromium') return (await import('./chromium-session.mjs')).launchChromium(options);
  if (engine === 'firefox') return (await import('./bidi.mjs')).launchFirefox(options);
  if (engine === 'webkit') return (await import('./webdriver.mjs')).launchWebKit(options);
  throw new Error(`unknown engine ${engine}`);
}

// --- CPU of a browser's processes ---------------------------------------------
const TICKS_PER_SECOND = 100;        // USER_HZ on Linux

function processTable() {
  const table = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
    } catch {
      continue;                      // gone meanwhile
    }
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    table.set(Number(name), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
  }
  return table;
}

// CPU seconds used so far by the live processes of the tree under `rootPid`
// (the browser and every helper process it started).
export function treeCpuSeconds(rootPid) {
  const table = processTable();
  const children = new Map();
  for (const [pid, { ppid }] of table) {
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  let ticks = 0;
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    const entry = table.get(pid);
    if (entry) ticks += entry.ticks;
    todo.push(...(children.get(pid) || []));
  }
  return ticks / TICKS_PER_SECOND;
}

// The share of one core the browser's processes use over `ms`.
export async function browserCpuShare(session, ms) {
  const first = treeCpuSeconds(session.processId);
  const started = process.hrtime.bigint();
  await sleep(ms);
  const last = treeCpuSeconds(session.processId);
  const wall = Number(process.hrtime.bigint() - started) / 1e9;
  return { share: (last - first) / wall, wall };
}

// WebDriver's key values for keys that are not characters.
export const WEBDRIVER_KEYS = { Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003', ' ': ' ' };
export function webdriverKey(key) {
  return WEBDRIVER_KEYS[key] || key;
}
