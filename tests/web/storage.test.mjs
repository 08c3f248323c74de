// The files the page keeps in the browser's storage (IndexedDB), driven by
// real input: written through as the reader closes each file, the "Forget"
// buttons (also while a write is still going), a dropped folder and a file
// dropped while the page loads, two windows each saving into the same
// storage, a full quota (the reader's own error path, one line, no hang, and
// a later save once there is room) and storage that cannot be had (a
// sandboxed frame, site data blocked). The records are read from the
// database before and after each case.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launch, Page, sleep } from './cdp.mjs';
import { serve } from './serve.mjs';
import { DEMO_ISSUE, dependentSteps, ISSUE_FILE, makeTempDir, pageUrl, requireBuilds, SITE, waitForPicture } from './support.mjs';
import {
  answerSetup, clickElement, clickForgetOf, drop, filesIn, message, MODULES, nativePictures, newWindow, openFolder,
  reach, ROOT, SAVED_ARTICLE, saveArticle, setInputFiles, storageState, storedRecords, waitForRecords,
} from './storage-support.mjs';

let temp;
let pictures;
let issueCopy;     // the demo issue under the name GP#58.EXE: a folder of its own
let otherCopy;     // and under another name
const browsers = [];

before(() => {
  requireBuilds();
  temp = makeTempDir('storage');
  ({ pictures } = nativePictures(temp));
  fs.mkdirSync(path.join(temp, 'files'));
  issueCopy = path.join(temp, 'files', ISSUE_FILE);
  fs.copyFileSync(DEMO_ISSUE, issueCopy);
  otherCopy = path.join(temp, 'files', 'other.exe');
  fs.copyFileSync(DEMO_ISSUE, otherCopy);
});

after(async () => {
  for (const browser of browsers) await browser.close();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// A page of the origin file:// that is not the reader's: the records are
// read there before the reader's page has run.
function blankPage() {
  const blank = path.join(temp, 'blank.html');
  if (!fs.existsSync(blank)) fs.writeFileSync(blank, '<!doctype html><title>blank</title>');
  return `file://${blank}`;
}

async function startBrowser(options = {}) {
  const browser = await launch(options);
  browsers.push(browser);
  return browser;
}

const READER_FILES = ['GP#58.CFG', ...MODULES];

// Steps of one describe depend on the ones before them: after a failure the
// rest are skipped.

describe('files kept in one window', () => {
  const step = dependentSteps(180000);
  let page;
  let demo;          // the demo's folder name

  step('the reader\'s files are kept as it writes them, and the browser is asked to keep them', async () => {
    const browser = await startBrowser();
    page = await newWindow(browser);
    await page.goto(blankPage());
    assert.deepEqual(await storedRecords(page), {}, 'a fresh profile keeps nothing');
    await page.goto(pageUrl());
    await answerSetup(page, pictures);
    demo = await openFolder(page);
    const records = await waitForRecords(page, 'the setup\'s files', (r) => READER_FILES.every((f) => filesIn(r, demo).includes(f)));
    assert.deepEqual(filesIn(records, demo), [ISSUE_FILE, ...READER_FILES].sort());
    assert.ok(records[`${ROOT}/${demo}`].folder, 'the folder has its record, as the earlier layout had');
    // navigator.storage.persist() was asked once a file was written; headless Chromium answers either way.
    const state = await page.waitFor(`/Kept in this browser(;|,)/.test(document.getElementById('storage-state').textContent)
      && document.getElementById('storage-state').textContent`, { what: 'the answer to persist()' });
    console.log(`measure: the storage line after the first file: "${state}"`);
  });

  step('"Forget this issue\'s files" forgets the reader\'s files and the reader starts afresh on the issue', async () => {
    const before = await storedRecords(page);
    assert.ok(filesIn(before, demo).includes('GP#58.CFG'));
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 30000 });
    await clickElement(page, '#forget');
    await loaded;
    assert.equal(page.dialogs.length, 1, 'one question asked');
    assert.match(page.dialogs[0], /Forget the reader's files of /);
    const after = await storedRecords(page);
    assert.deepEqual(filesIn(after, demo), [ISSUE_FILE], 'only the issue file stays');
    assert.deepEqual(after[`${ROOT}/${demo}/${ISSUE_FILE}`], before[`${ROOT}/${demo}/${ISSUE_FILE}`]);
    await reach(page, 'setup-again', pictures.setup, { forbidden: { title: pictures.title } });
    assert.equal(await openFolder(page), demo);
    assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('#files a')].length`), 0, 'the file list is empty');
  });

  step('a forget given while a write is still going is written after it', async () => {
    await answerSetup(page, pictures);
    await waitForRecords(page, 'the setup\'s files', (r) => filesIn(r, demo).includes('GP#58.CFG'));
    // Another connection holds the store in a long write, as another
    // window's large file would: the page's writes queue behind it.
    await page.evaluate(`(async () => {
      const db = await new Promise((resolve) => { const r = indexedDB.open('${ROOT}'); r.onsuccess = () => resolve(r.result); });
      window.heldStore = { release: false, done: false };
      const tx = db.transaction(['FILE_DATA'], 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      const spin = () => { if (!window.heldStore.release) store.get('none').onsuccess = spin; };
      spin();
      tx.oncomplete = () => { window.heldStore.done = true; db.close(); };
    })()`);
    await setInputFiles(page, '#open-file', [issueCopy]);
    await sleep(500);
    // (The records cannot be read while the store is held: the page shows
    // that the opened issue's write has not ended, as it has not switched.)
    assert.equal(await openFolder(page), demo, 'the opened issue waits for its write');
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 60000 });
    await clickElement(page, '#forget');
    await sleep(500);
    await page.evaluate('window.heldStore.release = true');
    await loaded;
    const after = await waitForRecords(page, 'the opened issue kept', (r) => Object.keys(r).some((k) => k.startsWith(`${ROOT}/GP#58-`)));
    assert.deepEqual(filesIn(after, demo), [ISSUE_FILE], 'the forget was written after the write that was going');
    const opened = Object.keys(after).find((k) => k.startsWith(`${ROOT}/GP#58-`) && k.endsWith('/' + ISSUE_FILE));
    assert.ok(opened, 'the issue opened meanwhile is kept');
    await sleep(1000);
    assert.deepEqual(filesIn(await storedRecords(page), demo), [ISSUE_FILE], 'and nothing brings the files back');
  });

  step('a dropped folder gets one line and changes nothing', async () => {
    await reach(page, 'setup-of-the-opened', pictures.setup);
    const before = await storedRecords(page);
    await drop(page, [path.join(temp, 'files')]);
    const line = await page.waitFor(`!document.getElementById('message').hidden && document.getElementById('message').textContent`,
      { timeoutMs: 5000, what: 'the line about the folder' });
    assert.equal(line, `files is a folder: drop the issue file (${ISSUE_FILE}) itself.`);
    assert.deepEqual(page.errors, [], 'no uncaught error');
    assert.deepEqual(await storedRecords(page), before);
    await waitForPicture(page, 'setup-still', pictures.setup, { timeoutMs: 2000 });
  });

  step('a file dropped while the page loads is opened once it is ready', async () => {
    // A slow machine: the reader takes seconds to load.
    await page.send('Emulation.setCPUThrottlingRate', { rate: 20 });
    try {
      const parsed = page.waitEvent('Page.domContentEventFired', { timeoutMs: 60000 });
      await page.send('Page.navigate', { url: pageUrl() });
      await parsed;
      // Every line the page shows, from now on.
      await page.evaluate(`(() => {
        const box = document.getElementById('message');
        window.linesShown = [];
        new MutationObserver(() => { if (!box.hidden) linesShown.push(box.textContent); })
          .observe(box, { childList: true, characterData: true, subtree: true, attributes: true });
      })()`);
      assert.ok(await page.evaluate(`!document.getElementById('loading').hidden`), 'the page is still loading the reader');
      await drop(page, [otherCopy]);
    } finally {
      await page.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    }
    await page.waitFor(`document.getElementById('loading').hidden`, { timeoutMs: 60000, what: 'the reader loaded' });
    assert.match(await openFolder(page), /^other-/);
    assert.deepEqual(await page.evaluate('linesShown'), ['other.exe opens once the reader has loaded.'], 'one line while it loaded');
    assert.equal(await message(page), '', 'the line is gone once the file is open');
    await reach(page, 'setup-of-the-dropped', pictures.setup);
    const records = await storedRecords(page);
    assert.ok(records[`${ROOT}/${await openFolder(page)}/${ISSUE_FILE}`], 'the dropped issue is kept');
    assert.deepEqual(page.errors, []);
  });
});

describe('files kept by the earlier page', () => {
  it('records in the layout IDBFS wrote load as they were; a hidden file a killed write left is removed', { timeout: 120000 }, async () => {
    const { folder: nativeFolder } = nativePictures(path.join(temp, 'earlier'));
    const browser = await startBrowser();
    const page = await newWindow(browser);
    await page.goto(pageUrl());
    await reach(page, 'earlier-setup', pictures.setup);
    const demo = await openFolder(page);
    // What the earlier page's IDBFS wrote: a folder record, file records with
    // their mode and time, and a hidden file of a write that never ended.
    const files = {};
    for (const name of READER_FILES) files[name] = fs.readFileSync(path.join(nativeFolder, name)).toString('base64');
    files['.gp58-write-7-abcdef'] = Buffer.from('torn').toString('base64');
    await page.evaluate(`(async () => {
      const db = await new Promise((resolve) => { const r = indexedDB.open('${ROOT}'); r.onsuccess = () => resolve(r.result); });
      const tx = db.transaction(['FILE_DATA'], 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      const when = new Date(2024, 0, 2);
      store.put({ timestamp: when, mode: 0o40777 }, '${ROOT}/${demo}');
      for (const [name, base64] of Object.entries(${JSON.stringify(files)})) {
        const text = atob(base64);
        const contents = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) contents[i] = text.charCodeAt(i);
        store.put({ timestamp: when, mode: 0o100666, contents }, '${ROOT}/${demo}/' + name);
      }
      await new Promise((resolve) => { tx.oncomplete = resolve; });
      db.close();
    })()`);
    await page.reload();
    // The settings were read: no setup asked.
    await reach(page, 'earlier-title', pictures.title, { timeoutMs: 40000, forbidden: { setup: pictures.setup } });
    const listed = await page.evaluate(`[...document.querySelectorAll('#files a')].map((a) => a.textContent).sort()`);
    assert.deepEqual(listed, READER_FILES.slice().sort());
    const records = await waitForRecords(page, 'the hidden file removed', (r) => !filesIn(r, demo).some((n) => n.startsWith('.')));
    assert.deepEqual(filesIn(records, demo), [ISSUE_FILE, ...READER_FILES].sort());
    assert.deepEqual(page.errors, []);
  });
});

describe('two windows on one storage', () => {
  const step = dependentSteps(180000);
  let a;
  let b;
  let demo;
  let second;

  step('window B opens an issue; window A\'s setup does not delete it', async () => {
    const browser = await startBrowser();
    a = await newWindow(browser);
    b = await newWindow(browser);
    await a.goto(pageUrl());
    await b.goto(pageUrl());
    await reach(a, 'a-setup', pictures.setup);
    await reach(b, 'b-setup', pictures.setup);
    demo = await openFolder(a);
    await setInputFiles(b, '#open-file', [issueCopy]);
    await b.waitFor(`document.getElementById('issue-name').textContent.startsWith('GP#58-')`, { what: 'B on the opened issue' });
    second = await openFolder(b);
    await waitForRecords(a, 'B\'s issue kept', (r) => filesIn(r, second).includes(ISSUE_FILE));
    await answerSetup(a, pictures);
    const records = await waitForRecords(a, 'A\'s setup files', (r) => READER_FILES.every((f) => filesIn(r, demo).includes(f)));
    assert.deepEqual(filesIn(records, second), [ISSUE_FILE], 'B\'s issue is still kept');
    // A is told of B's issue and lists it.
    await a.waitFor(`document.getElementById('issues').textContent.includes(${JSON.stringify(second)})`,
      { timeoutMs: 5000, what: 'B\'s issue in A\'s issue list' });
  });

  step('an article saved in B is kept when A saves one', async () => {
    await reach(b, 'b-setup-2', pictures.setup);
    await answerSetup(b, pictures);
    await saveArticle(b, pictures);
    await waitForRecords(a, 'B\'s article', (r) => filesIn(r, second).includes(SAVED_ARTICLE));
    await saveArticle(a, pictures);
    const records = await waitForRecords(a, 'A\'s article', (r) => filesIn(r, demo).includes(SAVED_ARTICLE));
    assert.deepEqual(filesIn(records, second), [ISSUE_FILE, ...READER_FILES, SAVED_ARTICLE].sort(), 'every file of B is kept');
    assert.deepEqual(filesIn(records, demo), [ISSUE_FILE, ...READER_FILES, SAVED_ARTICLE].sort(), 'every file of A is kept');
    assert.deepEqual([...a.errors, ...b.errors], []);
  });

  step('"Forget" in A\'s issue list removes B\'s issue whole, and B is told', async () => {
    const before = await storedRecords(a);
    assert.ok(filesIn(before, second).length > 1);
    await clickForgetOf(a, second);
    const after = await waitForRecords(a, 'B\'s issue forgotten', (r) => !Object.keys(r).some((k) => k.startsWith(`${ROOT}/${second}`)));
    assert.deepEqual(filesIn(after, demo), filesIn(before, demo), 'A\'s own files stay');
    assert.match(a.dialogs.at(-1), /^Forget everything kept for GP#58-/);
    await b.waitFor(`document.querySelectorAll('#files a').length === 0`, { timeoutMs: 5000, what: 'B\'s file list emptied' });
    assert.equal(await a.evaluate(`document.getElementById('issues').textContent.includes(${JSON.stringify(second)})`), false);
  });

  step('after a restart A\'s files are there and B\'s forgotten issue is not', async () => {
    await a.reload();
    await a.waitFor(`[...document.querySelectorAll('#files a')].length === 4`, { what: 'A\'s four files listed' });
    const text = await a.evaluate(`document.querySelector('#issues').textContent`);
    assert.ok(text.includes(demo) && !text.includes(second), `the issues listed: ${text}`);
  });
});

describe('a full quota', () => {
  const step = dependentSteps(180000);
  let page;

  // The quota of the pages opened from files (the origin file://), set
  // while the window shows one of them.
  async function setQuota(quotaSize) {
    await page.send('Storage.overrideQuotaForOrigin', { origin: 'file://', ...(quotaSize ? { quotaSize } : {}) });
  }
  async function endedLine() {
    return page.waitFor(`!document.getElementById('ended').hidden && document.getElementById('ended-text').textContent`,
      { timeoutMs: 20000, what: 'the reader to end' });
  }

  step('a full store: the page starts with one line; the reader ends at the write that does not fit with its own line', async () => {
    const browser = await startBrowser();
    page = await newWindow(browser);
    await page.goto(blankPage());
    await setQuota(1);
    await page.goto(pageUrl());
    await page.waitFor(`document.getElementById('loading').hidden`, { timeoutMs: 20000, what: 'the page to start' });
    assert.equal(await message(page),
      'The demo issue is open for this visit only: it could not be kept (the browser\'s storage for this page is full).');
    await reach(page, 'quota-setup', pictures.setup);
    await page.key('i', 'KeyI');
    // The reader unpacks its music before it asks for the display and writes its settings.
    const line = await endedLine();
    assert.equal(line, 'gp58 stopped: cannot close GP_58_1.S3M (the browser\'s storage for this page is full)');
    assert.equal(await message(page), line, 'the same one line above the files');
    assert.equal(await storageState(page), 'The last file was not kept: the browser\'s storage for this page is full.');
    assert.deepEqual(await storedRecords(page), {}, 'nothing kept, nothing half written');
    assert.deepEqual(page.errors, []);
  });

  step('once there is room the next start keeps the issue and the reader\'s files and goes on', async () => {
    await setQuota(0);
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 30000 });
    await clickElement(page, '#restart');
    await loaded;
    await answerSetup(page, pictures);
    const folder = await openFolder(page);
    const kept = await waitForRecords(page, 'the issue, the music and the settings kept',
      (r) => [ISSUE_FILE, ...READER_FILES].every((m) => filesIn(r, folder).includes(m)));
    assert.deepEqual(filesIn(kept, folder), [ISSUE_FILE, ...READER_FILES].sort());
    assert.equal(await message(page), '');
    assert.match(await storageState(page), /^Kept in this browser/);
    assert.equal(await page.evaluate(`document.getElementById('ended').hidden`), true);
    assert.deepEqual(page.errors, []);
  });
});

describe('storage that cannot be had', () => {

  // The reader starts without kept files, says so in one line, and runs.
  async function expectVisitOnly(target, label) {
    await target.waitFor(`document.getElementById('loading').hidden`, { timeoutMs: 20000, what: `${label}: the page to start` });
    const line = await target.evaluate(`document.getElementById('storage-state').textContent`);
    assert.match(line, /^The files are not kept: .*\. The reader runs, with its files kept for this visit only\.$/, label);
    await answerSetup(target, pictures, label);
    // Its files are there for the visit.
    const names = await target.evaluate(`[...document.querySelectorAll('#files a')].map((a) => a.textContent).sort()`);
    assert.deepEqual(names, READER_FILES.slice().sort(), label);
    return line;
  }

  it('in a sandboxed frame (no allow-same-origin) of a page on a web server', { timeout: 120000 }, async () => {
    const browser = await startBrowser();
    // Served over HTTP, as a web server gives it: a sandboxed frame of a
    // file:// page may load nothing.
    const served = await serve(SITE, { pages: {
      '/host.html': '<!doctype html><body style="margin:0"><iframe sandbox="allow-scripts" src="/index.html" ' +
        'style="border:0;width:1000px;height:700px"></iframe>',
    } });
    try {
      const page = await newWindow(browser);
      // The frame runs in a process of its own: attach to it as a target.
      await page.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
      const attached = page.waitEvent('Target.attachedToTarget', { accept: (p) => p.targetInfo.type === 'iframe', timeoutMs: 20000 });
      await page.goto(served.url('host.html'));
      const { sessionId, targetInfo } = await attached;
      const frame = new Page(browser, targetInfo.targetId, sessionId);
      await frame.send('Runtime.enable');
      const line = await expectVisitOnly(frame, 'sandboxed');
      console.log(`measure: the line in a sandboxed frame: "${line}"`);
      assert.deepEqual(frame.errors, []);
    } finally {
      await served.stop();
    }
  });

  it('with site data blocked', { timeout: 120000 }, async () => {
    const profile = path.join(temp, 'blocked-profile');
    fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'),
      JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
    const browser = await startBrowser({ userDataDir: profile });
    const page = await newWindow(browser);
    await page.goto(pageUrl());
    const line = await expectVisitOnly(page, 'blocked');
    console.log(`measure: the line with site data blocked: "${line}"`);
    assert.deepEqual(page.errors, []);
  });
});
