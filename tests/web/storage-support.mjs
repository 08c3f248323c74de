// What the tests of the page's kept files share: windows of their own in
// one browser, the IndexedDB records read from the page's origin, buttons
// and file inputs used as a person uses them, and the native reader's
// pictures of the states the tests wait for.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { Page, sleep } from './cdp.mjs';
import {
  clickScreen, EDITORIAL, firstRunScript, reach, runNative, SAVE, SAVED_ARTICLE, TITLE_CLICK, WEB_BUILD,
} from './support.mjs';

export { reach, SAVED_ARTICLE };    // for the storage and backup tests
export const ROOT = '/issues';
export const MODULES = ['GP_58_1.S3M', 'GP_58_2.S3M'];

// The native reader's pictures of the states waited for, the pointer where
// the tests put it.
const FIRST_RUN = firstRunScript('i', ['setup', 'adapter']) + `move ${SAVE.join(' ')}
click left
wait 30
snapshot save-mode
move ${EDITORIAL.join(' ')}
press left
wait 1
release left
wait 30
snapshot saved
`;
export function nativePictures(temp) {
  const run = runNative(temp, 'native', FIRST_RUN, { wav: false });
  assert.equal(run.code, 3, `the native reference run: ${run.stderr}`);
  const pictures = {};
  for (const name of ['setup', 'adapter', 'title', 'contents', 'save-mode', 'saved']) pictures[name] = run.snapshot(name);
  assert.ok(pictures.setup.rgb.some((v) => v !== 0), 'the native setup picture shows something');
  return { pictures, folder: run.folder };
}

// A window of its own (not a background tab, which a browser may pause).
export async function newWindow(browser, { width = 1000, height = 700 } = {}) {
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank', newWindow: true, width, height });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const page = new Page(browser, targetId, sessionId);
  await page.send('Page.enable');
  await page.send('Runtime.enable');
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  // The page's confirm() questions ("Forget …?") are answered yes, as a person would.
  page.dialogs = [];
  browser.listeners.add((message) => {
    if (message.sessionId !== sessionId || message.method !== 'Page.javascriptDialogOpening') return;
    page.dialogs.push(message.params.message);
    page.send('Page.handleJavaScriptDialog', { accept: true }).catch(() => {});
  });
  return page;
}

// In the page's origin: a promise of the page's database, opened.
const OPEN_DATABASE = `new Promise((resolve, reject) => {
    const request = indexedDB.open('${ROOT}');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  })`;

// Every record of the page's database, read in the page's origin: path ->
// {folder: true} or {size, hash}; {} when there is no database.
const RECORDS = `(async () => {
  if (!(await indexedDB.databases()).some((d) => d.name === '${ROOT}')) return {};
  const db = await ${OPEN_DATABASE};
  try {
    if (!db.objectStoreNames.contains('FILE_DATA')) return {};
    return await new Promise((resolve, reject) => {
      const found = {};
      const tx = db.transaction(['FILE_DATA'], 'readonly');
      tx.objectStore('FILE_DATA').openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        const value = cursor.value;
        if (value.contents) {
          let h = 0x811c9dc5;
          for (const b of value.contents) h = Math.imul(h ^ b, 16777619);
          found[cursor.key] = { size: value.contents.length, hash: h >>> 0 };
        } else {
          found[cursor.key] = { folder: true };
        }
        cursor.continue();
      };
      tx.oncomplete = () => resolve(found);
      tx.onerror = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
})()`;
export function storedRecords(page) {
  return page.evaluate(RECORDS);
}
// The bytes of one kept file.
export async function storedBytes(page, key) {
  const base64 = await page.evaluate(`(async () => {
    const db = await ${OPEN_DATABASE};
    try {
      const value = await new Promise((resolve, reject) => {
        const request = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').get(${JSON.stringify(key)});
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      if (!value || !value.contents) return null;
      let text = '';
      for (let i = 0; i < value.contents.length; i += 0x8000) text += String.fromCharCode.apply(null, value.contents.subarray(i, i + 0x8000));
      return btoa(text);
    } finally {
      db.close();
    }
  })()`);
  return base64 === null ? null : Buffer.from(base64, 'base64');
}

// The names kept in one folder (files only).
export function filesIn(records, folder) {
  const prefix = `${ROOT}/${folder}/`;
  return Object.keys(records).filter((k) => k.startsWith(prefix) && !records[k].folder).map((k) => k.slice(prefix.length)).sort();
}

// Polls the records until `accept(records)` holds; returns them.
export async function waitForRecords(page, what, accept, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let records;
  for (;;) {
    records = await storedRecords(page);
    if (accept(records)) return records;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; kept: ${Object.keys(records).join(', ')}${page.describeTrouble()}`);
    await sleep(100);
  }
}

export async function openFolder(page) {
  return page.evaluate(`document.getElementById('issue-name').textContent`);
}
export async function message(page) {
  return page.evaluate(`document.getElementById('message').hidden ? '' : document.getElementById('message').textContent`);
}
export async function storageState(page) {
  return page.evaluate(`document.getElementById('storage-state').textContent`);
}

// A real click in the middle of an element of the page.
export async function clickElement(page, selector) {
  const box = await page.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null; e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width }; })()`);
  assert.ok(box && box.w > 0, `${selector} is on the page`);
  await page.click(box.x, box.y, { holdMs: 30 });
}

// The per-issue "Forget" button of a folder in the issue list.
export async function clickForgetOf(page, folder) {
  const index = await page.evaluate(`[...document.querySelectorAll('#issues li')].findIndex((li) => li.textContent.startsWith(${JSON.stringify(folder)}))`);
  assert.ok(index >= 0, `${folder} is in the issue list`);
  await clickElement(page, `#issues li:nth-child(${index + 1}) button:last-of-type`);
}

export async function setInputFiles(page, selector, files) {
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector });
  assert.ok(nodeId, `the page has ${selector}`);
  await page.send('DOM.setFileInputFiles', { nodeId, files });
}

// Drops files (or a folder) on the page as a file manager does.
export async function drop(page, files, [x, y] = [320, 240]) {
  const data = { items: [], files, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, x, y, data });
}

// From the setup screen to the title: music yes, VESA. `label` goes before
// the names of the pictures waited for, to tell pages apart.
export async function answerSetup(page, pictures, label = '') {
  const name = (state) => (label ? `${label}-${state}` : state);
  await reach(page, name('setup'), pictures.setup);
  await page.key('i', 'KeyI');
  await reach(page, name('adapter'), pictures.adapter);
  await page.key('1', 'Digit1');
  await reach(page, name('title'), pictures.title, { timeoutMs: 40000 });
}

// From the title to the article saved in the save mode.
export async function saveArticle(page, pictures) {
  await clickScreen(page, TITLE_CLICK);
  await reach(page, 'contents', pictures.contents);
  await clickScreen(page, SAVE);
  await reach(page, 'save-mode', pictures['save-mode']);
  await clickScreen(page, EDITORIAL, 0);
  await reach(page, 'saved', pictures.saved);
}

// fflate as the page's build installed it, for making and reading .zip files in the tests.
export async function zipLibrary() {
  const file = path.join(WEB_BUILD, 'npm', 'node_modules', 'fflate', 'lib', 'node.cjs');
  assert.ok(fs.existsSync(file), `${file} (installed by scripts/build-web.sh)`);
  return (await import(file)).default;
}
