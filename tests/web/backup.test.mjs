// "Save all files" and "Restore files…", used as a person uses them: the
// .zip the browser downloads holds the open issue's folder; restored after
// the files were forgotten, it gives the same bytes back and the reader
// starts again on them (no setup asked); a .zip that is not one of the
// folder's (not a zip, paths, folders, hidden names, another issue) is
// refused with one line and changes nothing.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launch, sleep } from './cdp.mjs';
import { DEMO_ISSUE, dependentSteps, ISSUE_FILE, makeTempDir, pageUrl, requireBuilds } from './support.mjs';
import {
  answerSetup, clickElement, filesIn, message, MODULES, nativePictures, newWindow, openFolder, reach, ROOT,
  SAVED_ARTICLE, saveArticle, setInputFiles, storedBytes, storedRecords, waitForRecords, zipLibrary,
} from './storage-support.mjs';

let temp;
let pictures;
let browser;
let page;
let fflate;
let folder;
let downloads;
let zipFile;
let kept;          // name -> bytes, as the storage held them before the .zip was made

before(async () => {
  requireBuilds();
  temp = makeTempDir('backup');
  ({ pictures } = nativePictures(temp));
  fflate = await zipLibrary();
  downloads = path.join(temp, 'downloads');
  fs.mkdirSync(downloads);
  browser = await launch();
  page = await newWindow(browser);
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
});

after(async () => {
  if (browser) await browser.close();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

const step = dependentSteps(180000);

async function keptFiles() {
  const records = await storedRecords(page);
  const files = {};
  for (const name of filesIn(records, folder)) files[name] = await storedBytes(page, `${ROOT}/${folder}/${name}`);
  return files;
}

function writeZip(name, entries) {
  const file = path.join(temp, name);
  fs.writeFileSync(file, fflate.zipSync(entries));
  return file;
}

describe('the issue\'s folder as a .zip', () => {
  step('"Save all files" downloads one .zip of the folder, every file byte for byte', async () => {
    await page.goto(pageUrl());
    await answerSetup(page, pictures);
    await saveArticle(page, pictures);
    folder = await openFolder(page);
    await waitForRecords(page, 'the saved article', (r) => filesIn(r, folder).includes(SAVED_ARTICLE));
    kept = await keptFiles();
    assert.deepEqual(Object.keys(kept).sort(), [ISSUE_FILE, 'GP#58.CFG', ...MODULES, SAVED_ARTICLE].sort());

    const done = browser.waitEvent('Browser.downloadProgress', { accept: (p) => p.state === 'completed' || p.state === 'canceled', timeoutMs: 30000 });
    const begun = browser.waitEvent('Browser.downloadWillBegin', { timeoutMs: 30000 });
    await clickElement(page, '#save-all');
    const { suggestedFilename, guid } = await begun;
    const progress = await done;
    assert.equal(progress.state, 'completed');
    assert.equal(suggestedFilename, `${folder}.zip`);
    // Chromium saves it under its id while told to report downloads.
    zipFile = [path.join(downloads, guid), path.join(downloads, suggestedFilename)].find((f) => fs.existsSync(f));
    assert.ok(zipFile, `the download is in ${downloads}: ${fs.readdirSync(downloads).join(', ')}`);
    const entries = fflate.unzipSync(new Uint8Array(fs.readFileSync(zipFile)));
    assert.deepEqual(Object.keys(entries).sort(), Object.keys(kept).sort(), 'plain names, one per file');
    for (const [name, bytes] of Object.entries(kept)) assert.ok(Buffer.from(entries[name]).equals(bytes), `${name} in the .zip`);
    const size = Object.values(kept).reduce((sum, b) => sum + b.length, 0);
    console.log(`measure: "Save all files": ${Object.keys(kept).length} files, ${size} bytes, .zip of ${fs.statSync(zipFile).size} bytes`);
  });

  step('restored after the files were forgotten, the .zip gives the same bytes and the reader goes on from them', async () => {
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 30000 });
    await clickElement(page, '#forget');
    await loaded;
    assert.deepEqual(filesIn(await storedRecords(page), folder), [ISSUE_FILE], 'forgotten');
    await reach(page, 'forgotten-setup', pictures.setup);

    await setInputFiles(page, '#restore-file', [zipFile]);
    const line = await page.waitFor(`document.getElementById('message').textContent.includes('restored')
      && document.getElementById('message').textContent`, { what: 'the line about the restore' });
    assert.equal(line, `${path.basename(zipFile)}: 4 files restored; the reader starts again on them.`);
    // The reader started again in the folder, its settings back: no setup.
    await reach(page, 'restored-title', pictures.title, { timeoutMs: 40000, forbidden: { adapter: pictures.adapter } });
    const restored = await keptFiles();
    assert.deepEqual(Object.keys(restored).sort(), Object.keys(kept).sort());
    let same = 0;
    for (const [name, bytes] of Object.entries(kept)) {
      assert.ok(restored[name].equals(bytes), `${name} restored byte for byte`);
      if (name !== ISSUE_FILE) same++;
    }
    // The page's own file system holds the same bytes as the storage.
    const listed = await page.evaluate(`[...document.querySelectorAll('#files li')].map((li) => li.textContent).sort()`);
    assert.deepEqual(listed, Object.keys(kept).filter((n) => n !== ISSUE_FILE).sort()
      .map((n) => `${n} (${kept[n].length.toLocaleString('en')} bytes)`));
    const bytes = Object.entries(kept).filter(([n]) => n !== ISSUE_FILE).reduce((sum, [, b]) => sum + b.length, 0);
    console.log(`measure: a restored .zip gives the same bytes: ${same} of ${Object.keys(kept).length - 1} restored files ` +
      `(${bytes} bytes) identical to those kept before (the issue file, never written over, unchanged)`);
    assert.deepEqual(page.errors, []);
  });

  step('a .zip that is not the folder\'s is refused with one line, and nothing changes', async () => {
    const other = Buffer.from(fs.readFileSync(DEMO_ISSUE));
    other[other.length - 1] ^= 0xFF;
    const good = new Uint8Array([1, 2, 3]);
    const cases = [
      ['not-a-zip.zip', () => { const f = path.join(temp, 'not-a-zip.zip'); fs.writeFileSync(f, crypto.randomBytes(3000)); return f; },
        /it cannot be read as a \.zip file/],
      ['path.zip', () => writeZip('path.zip', { '../GP#58.CFG': good }), /"\.\.\/GP#58\.CFG" is a path/],
      ['folder.zip', () => writeZip('folder.zip', { 'sub/GP58TEXT.001': good }), /"sub\/GP58TEXT\.001" is a path/],
      ['hidden.zip', () => writeZip('hidden.zip', { 'GP58TEXT.001': good, '.gp58-write-1-abc': good }), /"\.gp58-write-1-abc" is a hidden name/],
      ['cases.zip', () => writeZip('cases.zip', { 'gp#58.cfg': good, 'GP#58.CFG': good }), /one file to DOS/],
      ['another-issue.zip', () => writeZip('another-issue.zip', { [ISSUE_FILE]: new Uint8Array(other), 'GP#58.CFG': good }),
        /its GP#58\.EXE is another issue/],
      ['empty.zip', () => writeZip('empty.zip', {}), /holds none of the reader's files/],
    ];
    const before = await storedRecords(page);
    for (const [name, make, why] of cases) {
      await page.evaluate(`document.getElementById('message').hidden = true`);
      await setInputFiles(page, '#restore-file', [make()]);
      const line = await page.waitFor(`!document.getElementById('message').hidden && document.getElementById('message').textContent`,
        { timeoutMs: 10000, what: `the line about ${name}` });
      assert.ok(line.startsWith(`${name}: not restored, nothing was changed: `), line);
      assert.match(line, why, name);
      assert.equal(line.split('\n').length, 1, 'one line');
      await sleep(300);
      assert.deepEqual(await storedRecords(page), before, `${name} changed nothing kept`);
    }
    await reach(page, 'still-title', pictures.title, { timeoutMs: 3000 });
    assert.equal(await page.evaluate(`document.getElementById('ended').hidden`), true, 'the reader runs on');
    assert.deepEqual(page.errors, []);
    assert.notEqual(await message(page), '');
  });
});
