// What the browser tests share: where the builds are, runs of the native
// headless reader to compare with, WAV files, and the pictures on the page's
// canvas.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { it } from 'node:test';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { sleep } from './cdp.mjs';
import { pictureDifference, readPng, rgbFromRgba, writePng } from './png.mjs';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BUILD = path.resolve(process.env.GP58_BUILD || path.join(ROOT, 'build'));
export const WEB_BUILD = path.resolve(process.env.GP58_WEB_BUILD || path.join(ROOT, 'build-web'));
export const SITE = path.join(WEB_BUILD, 'site');
export const READER = path.join(BUILD, 'gp58');
export const ISSUE_TOOL = path.join(BUILD, 'gp58-issue');
export const DEMO_ISSUE = path.join(BUILD, 'demo-issue.bin');
// Pictures a failed comparison saw, to look at.
export const ACTUAL_DIR = path.join(WEB_BUILD, 'web-test-actual');
export const ISSUE_FILE = 'GP#58.EXE';

// Screen pixels the tests click (the canvas shows the screen at 640 x 480 CSS
// pixels, one to one), and the article saved from there.
export const TITLE_CLICK = [320, 240];
export const EDITORIAL = [40, 246];   // row 9 of contents page 1
export const SAVE = [372, 440];       // the disk button
export const SAVED_ARTICLE = 'GP58TEXT.009';

// The start of a native headless script as the tests drive the page: the
// first run answered (`music` "i" for yes or "n" for no, then VESA), the
// title clicked where the tests click it, and the contents page; the title
// and the contents are snapshotted, and of the setup screens those named in
// `setupSnapshots` ("setup", "adapter"). What follows is the caller's.
export function firstRunScript(music, setupSnapshots = []) {
  const snapshot = (name) => (setupSnapshots.includes(name) ? `snapshot ${name}\n` : '');
  return `wait 30\n${snapshot('setup')}key ${music}\nwait 30\n${snapshot('adapter')}key 1\nwait 420\nsnapshot title\n` +
    `move ${TITLE_CLICK.join(' ')}\nclick left\nwait 140\nsnapshot contents\n`;
}

export function pageUrl(hash = '') {
  return pathToFileURL(path.join(SITE, 'index.html')).href + hash;
}

// Fails at once, with what to do, when a build the tests need is missing.
export function requireBuilds() {
  const missing = [READER, ISSUE_TOOL, DEMO_ISSUE, path.join(SITE, 'index.html'), path.join(SITE, 'gp58.js')]
    .filter((file) => !fs.existsSync(file));
  if (missing.length) {
    throw new Error(`missing: ${missing.join(', ')}\n  build the reader (cmake --build ${BUILD}) and the page ` +
      `(scripts/build-web.sh ${WEB_BUILD}) first`);
  }
}

export function makeTempDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `gp58-web-${label}-`));
}

// A magazine folder holding `issueFile` as GP#58.EXE.
export function issueFolder(parent, name, issueFile = DEMO_ISSUE) {
  const folder = path.join(parent, name);
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(issueFile, path.join(folder, ISSUE_FILE));
  return folder;
}

// Runs the native reader headless on `script` in a fresh folder holding
// `issueFile`; snapshots go to OUT, the sound to a WAV file.
export function runNative(parent, name, script, { issueFile = DEMO_ISSUE, wav = true } = {}) {
  const dir = path.join(parent, name);
  const folder = issueFolder(dir, 'magazine', issueFile);
  const out = path.join(dir, 'out');
  fs.mkdirSync(out);
  const scriptFile = path.join(dir, 'script.txt');
  fs.writeFileSync(scriptFile, script);
  const wavFile = path.join(dir, 'sound.wav');
  const args = ['--headless', '--script', scriptFile, '--out', out, ...(wav ? ['--wav', wavFile] : []), folder];
  const started = process.hrtime.bigint();
  const run = spawnSync(READER, args, { encoding: 'latin1', timeout: 300000, maxBuffer: 64 * 1024 * 1024 });
  const wallMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.error) throw new Error(`running ${READER}: ${run.error.message}`);
  return {
    code: run.status, stdout: run.stdout, stderr: run.stderr, folder, out, wavFile: wav ? wavFile : null, wallMs,
    snapshot: (snapshotName) => readPng(path.join(out, snapshotName + '.png')),
  };
}

// The samples of a WAV file's data chunk (16-bit little-endian).
export function wavSamples(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error(`${file}: not a WAV file`);
  }
  let offset = 12;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString('latin1', offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    if (id === 'data') return bytes.subarray(offset + 8, offset + 8 + size);
    offset += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// How two recordings of 16-bit samples differ: null when they are equal.
export function soundDifference(actual, expected) {
  const a = new Int16Array(actual.buffer, actual.byteOffset, Math.floor(actual.length / 2));
  const e = new Int16Array(expected.buffer, expected.byteOffset, Math.floor(expected.length / 2));
  let first = -1;
  let differing = 0;
  let largest = 0;
  const common = Math.min(a.length, e.length);
  for (let i = 0; i < common; i++) {
    if (a[i] === e[i]) continue;
    if (first < 0) first = i;
    differing++;
    largest = Math.max(largest, Math.abs(a[i] - e[i]));
  }
  if (first < 0 && a.length === e.length) return null;
  const parts = [];
  if (a.length !== e.length) parts.push(`${a.length} samples, expected ${e.length}`);
  if (first >= 0) {
    parts.push(`${differing} of ${common} samples differ, the first at sample ${first} ` +
      `(display frame ${Math.floor(first / 1600) + 1}): ${a[first]}, expected ${e[first]}; largest difference ${largest}`);
  }
  return parts.join('; ');
}

export function nonzeroSamples(bytes) {
  const samples = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
  let count = 0;
  for (const s of samples) if (s !== 0) count++;
  return count;
}

// --- the canvas --------------------------------------------------------------
// A 32-bit FNV-1a hash of RGB pixels; the page computes the same over its
// canvas, so that polling moves a number instead of the picture.
export function pictureHash({ width, height, rgb }) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgb.length; i++) h = Math.imul(h ^ rgb[i], 16777619);
  return `${width}x${height}:${h >>> 0}`;
}

const CANVAS_HASH = `(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let h = 0x811c9dc5;
  for (let i = 0; i < data.length; i += 4) {
    h = Math.imul(h ^ data[i], 16777619);
    h = Math.imul(h ^ data[i + 1], 16777619);
    h = Math.imul(h ^ data[i + 2], 16777619);
  }
  return canvas.width + 'x' + canvas.height + ':' + (h >>> 0);
})()`;

const CANVAS_PIXELS = `(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
})()`;

// The canvas's picture hash (pictureHash's), as the page computes it.
export function canvasHash(page) {
  return page.evaluate(CANVAS_HASH);
}

export async function canvasPicture(page) {
  const { width, height, rgba } = await page.evaluate(CANVAS_PIXELS);
  return { width, height, rgb: rgbFromRgba(Buffer.from(rgba, 'base64')) };
}

// `page` is a cdp.mjs Page or a session of any engine (engines.mjs).
// Polls the canvas until it shows `expected` (an RGB picture); fails when it
// shows one of `forbidden` ({name: picture}) first, or when `timeoutMs` pass
// (saying how many pixels differ, with what it saw written to ACTUAL_DIR).
// Returns the milliseconds it took.
export async function waitForPicture(page, name, expected, { timeoutMs = 30000, forbidden = {}, intervalMs = 40 } = {}) {
  const want = pictureHash(expected);
  const bad = new Map(Object.entries(forbidden).map(([n, picture]) => [pictureHash(picture), n]));
  const started = Date.now();
  for (;;) {
    const seen = await canvasHash(page);
    if (seen === want) return Date.now() - started;
    if (bad.has(seen)) throw new Error(`the canvas showed "${bad.get(seen)}" while waiting for "${name}"`);
    if (Date.now() - started > timeoutMs) break;
    await sleep(intervalMs);
  }
  const actual = await canvasPicture(page);
  fs.mkdirSync(ACTUAL_DIR, { recursive: true });
  const file = path.join(ACTUAL_DIR, name + '.png');
  writePng(file, actual);
  if (page.collectLogs) await page.collectLogs();
  throw new Error(`the canvas did not show "${name}" within ${timeoutMs} ms: ` +
    `${pictureDifference(actual, expected)} (what it showed: ${file})${page.describeTrouble()}`);
}

// Waits for a picture, then a little longer: the reader often pauses after
// drawing, and a click within such a pause is never seen. Returns the
// milliseconds the picture took.
export async function reach(page, name, picture, options = {}) {
  const ms = await waitForPicture(page, name, picture, options);
  await sleep(600);
  return ms;
}

// The canvas's top left corner on the page.
export async function canvasOrigin(page) {
  return page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top]; })()`);
}
// A click on the middle of screen pixel (x, y), the canvas at scale 1.
export async function clickScreen(page, [x, y], holdMs = 60) {
  const [left, top] = await canvasOrigin(page);
  await page.click(left + x + 0.5, top + y + 0.5, { holdMs });
}

// Fails when the reader has ended (the page shows its "ended" box).
export async function assertRunning(page) {
  const ended = await page.evaluate(`!document.getElementById('ended').hidden`);
  assert.equal(ended, false, `the reader ended: ${await page.evaluate(`document.getElementById('ended-text').textContent`)}`);
}

// Tests that depend on the ones before them: after a failure the rest are
// skipped, each naming the step it needed. Returns the `step` to declare
// them with (its third argument, a timeout of the step's own).
export function dependentSteps(timeout = 120000) {
  let broken = '';
  return (name, body, stepTimeout = timeout) => it(name, { timeout: stepTimeout }, async (t) => {
    if (broken) {
      t.skip(`needs "${broken}"`);
      return;
    }
    try {
      await body(t);
    } catch (error) {
      broken = name;
      throw error;
    }
  });
}
