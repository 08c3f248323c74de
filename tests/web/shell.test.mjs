// The page's shell, as a person meets it: keys typed while the page loads,
// Back after leaving the page, the page kept for use offline by its service
// worker (served over http from a server of the test's own) and installable
// as an app, a new build taking over whole, the Content-Security-Policy, the
// test entry opened by hand, the panel's line breaks, and a browser without
// the Fullscreen API.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launch, sleep } from './cdp.mjs';
import { serve } from './serve.mjs';
import {
  assertRunning, dependentSteps, firstRunScript, makeTempDir, pageUrl, requireBuilds, ROOT, runNative, SITE, TITLE_CLICK, waitForPicture,
} from './support.mjs';

// The first run answered at once (music no, the first adapter), then the
// title, and a click on it (the pointer where the page test puts it).
const SCRIPT = firstRunScript('n', ['setup']);

// Watches, from before the page's own scripts run, what its policy blocks
// and how it is shown (pageshow's persisted: from the back/forward cache).
const WATCH = `(() => {
  window.gp58Watch = { violations: [], shown: [] };
  document.addEventListener('securitypolicyviolation',
    (e) => gp58Watch.violations.push(e.effectiveDirective + ' ' + e.blockedURI));
  addEventListener('pageshow', (e) => gp58Watch.shown.push(e.persisted));
})();`;

let temp;
let native;

before(() => {
  requireBuilds();
  temp = makeTempDir('shell');
  native = runNative(temp, 'native', SCRIPT, { wav: false });
  assert.equal(native.code, 3, `the native reference run: ${native.stderr}`);
  for (const name of ['setup', 'title', 'contents']) {
    assert.ok(native.snapshot(name).rgb.some((v) => v !== 0), `the native "${name}" snapshot is all black`);
  }
});

after(() => {
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// A copy of the built site, which a test may change.
function copySite(name) {
  const dir = path.join(temp, name);
  fs.cpSync(SITE, dir, { recursive: true });
  return dir;
}

// The files the service worker keeps and their hashes, as the build wrote them.
function workerFiles(site) {
  const text = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
  const build = /^const BUILD = '([0-9a-f]+)';$/m.exec(text);
  const files = /^const FILES = (\{[^}]*\});$/m.exec(text);
  assert.ok(build && files, 'sw.js names its build and lists its files');
  return { build: build[1], files: JSON.parse(files[1]) };
}

// Writes the service worker again for a changed site, as the build does.
function rewriteWorker(site) {
  const files = fs.readdirSync(site, { recursive: true })
    .filter((f) => f !== 'sw.js' && fs.statSync(path.join(site, f)).isFile())
    .map((f) => path.join(site, f));
  const run = spawnSync('cmake', [`-DSITE=${site}`, `-DFILES=${files.join(';')}`,
    `-DIN=${path.join(ROOT, 'platform/web/service-worker.js')}`, `-DOUT=${path.join(site, 'sw.js')}`,
    '-P', path.join(ROOT, 'platform/web/service_worker_script.cmake')], { encoding: 'utf8' });
  assert.equal(run.status, 0, `writing sw.js: ${run.stderr}`);
}

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// Where a screen pixel is on the page.
async function screenPoint(page, [x, y]) {
  const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height }; })()`);
  assert.deepEqual([box.width, box.height], [640, 480], 'the canvas is 640 x 480 CSS pixels at scale 1');
  return [box.left + x + 0.5, box.top + y + 0.5];
}

async function cacheNames(page) {
  return page.evaluate(`caches.keys().then((keys) => keys.filter((k) => k.startsWith('gp58-')).sort())`);
}

describe('the site the build writes', () => {
  it('the service worker lists every file of the site with its hash, under a name made from them', () => {
    const { build, files } = workerFiles(SITE);
    const onDisk = fs.readdirSync(SITE, { recursive: true })
      .filter((f) => f !== 'sw.js' && fs.statSync(path.join(SITE, f)).isFile()).sort();
    assert.deepEqual(Object.keys(files).sort(), onDisk, 'the worker keeps exactly the site\'s files');
    for (const [file, hash] of Object.entries(files)) assert.equal(hash, sha256(path.join(SITE, file)), `the hash of ${file}`);
    for (const needed of ['index.html', 'page.js', 'gp58.js', 'demo-issue.js', 'manifest.webmanifest']) {
      assert.ok(needed in files, `${needed} is kept`);
    }
    const listing = Object.keys(files).sort().map((f) => `${f} ${files[f]}\n`).join('');
    assert.equal(build, crypto.createHash('sha256').update(listing).digest('hex').slice(0, 16), 'the build name');
  });

  it('the manifest names the app, its start, its look and icons that exist at their sizes', () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(SITE, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'GLIMMERPOST #58');
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.start_url, './');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    const sizes = manifest.icons.map((icon) => icon.sizes).sort();
    assert.deepEqual(sizes, ['192x192', '512x512']);
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(SITE, icon.src));
      const [w, h] = icon.sizes.split('x').map(Number);
      assert.equal(png.toString('latin1', 12, 16), 'IHDR', `${icon.src} is a PNG`);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [w, h], `${icon.src} is ${icon.sizes}`);
    }
  });
});

describe('the page served over http', () => {
  let browser;
  let page;
  let server;
  before(async () => {
    server = await serve(copySite('site-http'));
    fs.writeFileSync(path.join(temp, 'site-http', 'elsewhere.html'),
      '<!doctype html><meta charset="utf-8"><title>elsewhere</title><p>Another page.</p>\n');
    browser = await launch({ windowSize: [1000, 700] });
    page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: WATCH });
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });
  // Each step needs the ones before it.
  const step = dependentSteps();

  step('keys typed while the page loads, before its script runs, answer the setup questions', async () => {
    // The page's script held back: the screen shows, and the keys come, before it runs.
    server.delay('/page.js', 1500);
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 30000 });
    await page.send('Page.navigate', { url: server.url() });
    for (const end = Date.now() + 10000; ; await sleep(10)) {
      // Asked while the page is being replaced, the question may fail: asked again.
      const there = await page.evaluate(`location.href.startsWith('http') && document.getElementById('screen') !== null`)
        .catch(() => false);
      if (there) break;
      assert.ok(Date.now() < end, 'the screen element appears');
    }
    assert.equal(await page.evaluate(`'Module' in window`), false, 'the page\'s script has not run yet');
    await page.key('n', 'KeyN');
    await page.key('1', 'Digit1');
    assert.equal(await page.evaluate(`'Module' in window`), false, 'the keys came before the page\'s script ran');
    await loaded;
    server.delay('/page.js', 0);
    await waitForPicture(page, 'title', native.snapshot('title'), { timeoutMs: 30000 });
    await sleep(600);
    await assertRunning(page);
  });

  step('the page runs under its Content-Security-Policy, which blocks inline script', async () => {
    assert.deepEqual(await page.evaluate('gp58Watch.violations'), [], 'nothing the page loads is blocked');
    const ran = await page.evaluate(`(() => { const s = document.createElement('script');
      s.textContent = 'window.inlineRan = true'; document.head.append(s); return window.inlineRan === true; })()`);
    assert.equal(ran, false, 'an inline script does not run');
    await page.waitFor(`gp58Watch.violations.some((v) => v.startsWith('script-src-elem inline'))`,
      { timeoutMs: 5000, what: 'the policy\'s report of the inline script' });
    await page.evaluate(`gp58Watch.violations.length = 0`);
  });

  step('after leaving the page and coming Back the reader goes on where it was', async () => {
    const notCached = [];
    const listener = (message) => {
      if (message.method === 'Page.backForwardCacheNotUsed' && message.sessionId === page.sessionId) {
        notCached.push(JSON.stringify(message.params.notRestoredExplanations));
      }
    };
    browser.listeners.add(listener);
    try {
      await page.goto(server.url('elsewhere.html'));
      await sleep(300);
      const history = await page.send('Page.getNavigationHistory');
      const back = history.entries[history.currentIndex - 1];
      const shown = page.waitEvent('Page.frameNavigated', { timeoutMs: 30000 });
      await page.send('Page.navigateToHistoryEntry', { entryId: back.id });
      await shown;
      await page.waitFor(`window.gp58Watch && document.getElementById('screen') !== null`);
      assert.deepEqual(notCached, [], 'the page came back from the back/forward cache');
      assert.deepEqual(await page.evaluate('gp58Watch.shown'), [false, true], 'shown at first, then restored');
    } finally {
      browser.listeners.delete(listener);
    }
    await sleep(600);
    await assertRunning(page);
    const [x, y] = await screenPoint(page, TITLE_CLICK);
    await page.click(x, y);
    await waitForPicture(page, 'contents', native.snapshot('contents'), { timeoutMs: 30000 });
    await assertRunning(page);
  });

  step('the service worker keeps this build, and the page can be installed', async () => {
    await page.waitFor(`navigator.serviceWorker.controller !== null`, { timeoutMs: 60000, what: 'the service worker' });
    const { build, files } = workerFiles(SITE);
    assert.deepEqual(await cacheNames(page), [`gp58-${build}`]);
    const kept = await page.evaluate(`caches.open('gp58-${build}').then((c) => c.keys())
      .then((keys) => keys.map((r) => new URL(r.url).pathname.slice(1)).sort())`);
    assert.deepEqual(kept, Object.keys(files).sort());
    const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'Chromium finds the page installable');
  });

  step('with the server gone, a reload opens the page and the reader reaches the title', async () => {
    await server.stop();
    const before = server.requests.length;
    // The pointer off the canvas, so that the reloaded reader keeps its own.
    await page.mouseMove(5, 695);
    const started = Date.now();
    await page.reload();
    await page.waitFor(`document.getElementById('loading').hidden`, { intervalMs: 10, what: 'the reader started' });
    const readerStarted = Date.now() - started;
    await waitForPicture(page, 'offline-title', native.snapshot('title'), {
      timeoutMs: 30000, forbidden: { setup: native.snapshot('setup') },
    });
    // The reader's own way to its title on a second visit (its start, the XMS filling) is about 400
    // frames, 6.7 s: the native headless run shows the title first at frame 391 to 405.
    console.log(`measure: offline, from reload to the reader started: ${readerStarted} ms; to the title: ${Date.now() - started} ms`);
    assert.equal(server.requests.length, before, 'nothing reached the server');
    assert.deepEqual(await page.evaluate('gp58Watch.violations'), []);
    await assertRunning(page);
  });
});

describe('a new build of the site', () => {
  let browser;
  let page;
  let server;
  let site;
  before(async () => {
    site = copySite('site-update');
    server = await serve(site);
    browser = await launch({ windowSize: [1000, 700] });
    page = await browser.newPage();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  it('is not taken while the server holds a mix of builds, and takes over whole when the page is told', { timeout: 180000 }, async () => {
    await page.goto(server.url());
    await page.waitFor(`navigator.serviceWorker.controller !== null`, { timeoutMs: 60000, what: 'the service worker' });
    const first = workerFiles(site).build;
    assert.deepEqual(await cacheNames(page), [`gp58-${first}`]);

    // A publication half done: the new worker is there, its style not yet.
    const css = path.join(site, 'page.css');
    const oldCss = fs.readFileSync(css);
    fs.appendFileSync(css, '\n#the-next-build { color: red; }\n');
    rewriteWorker(site);
    const second = workerFiles(site).build;
    assert.notEqual(second, first, 'a changed file makes a new build name');
    const newCss = fs.readFileSync(css);
    fs.writeFileSync(css, oldCss);
    const workerFetches = server.requests.filter((r) => r === '/sw.js').length;
    await page.reload();
    // The check a navigation makes, and one more asked for: neither installs.
    const state = await page.evaluate(`navigator.serviceWorker.getRegistration().then(async (r) => {
      const settled = () => new Promise((resolve) => { const w = r.installing; if (!w) return resolve();
        w.addEventListener('statechange', () => { if (w.state !== 'installing') resolve(); }); });
      await settled(); await r.update().catch(() => {}); await settled();
      return { waiting: !!r.waiting, active: r.active && r.active.state };
    })`);
    assert.ok(server.requests.filter((r) => r === '/sw.js').length > workerFetches, 'the browser fetched the new worker');
    assert.deepEqual(state, { waiting: false, active: 'activated' }, 'the new worker is not installed from a mixed site');
    assert.deepEqual(await cacheNames(page), [`gp58-${first}`], 'only the build in use is kept');
    assert.equal(await page.evaluate(`document.getElementById('update').hidden`), true, 'nothing is offered');

    // The publication finished: the new build waits, and is offered.
    fs.writeFileSync(css, newCss);
    await page.reload();
    await page.waitFor(`!document.getElementById('update').hidden`, { timeoutMs: 60000, what: 'the offer of the new build' });
    const reloaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 60000 });
    await page.evaluate(`document.getElementById('update-now').click()`);
    await reloaded;
    await page.waitFor(`caches.keys().then((k) => k.filter((n) => n.startsWith('gp58-')).join() === 'gp58-${second}')`,
      { timeoutMs: 10000, what: `only the cache gp58-${second}` });
    await server.stop();
    await page.reload();
    const rule = await page.evaluate(`[...document.styleSheets].some((sheet) =>
      [...sheet.cssRules].some((r) => r.selectorText === '#the-next-build'))`);
    assert.ok(rule, 'offline, the page is answered by the new build');
  });
});

describe('the page opened from the disk', () => {
  let browser;
  let page;
  before(async () => {
    browser = await launch({ windowSize: [1000, 700] });
    page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: WATCH });
  });
  after(async () => {
    if (browser) await browser.close();
  });

  it('runs under its policy, with no service worker', { timeout: 60000 }, async () => {
    await page.goto(pageUrl());
    await waitForPicture(page, 'file-setup', native.snapshot('setup'));
    assert.deepEqual(await page.evaluate('gp58Watch.violations'), [], 'nothing the page loads is blocked');
    assert.equal(await page.evaluate(`document.querySelector('meta[http-equiv="Content-Security-Policy"]') !== null`), true);
    assert.equal(await page.evaluate(`!!(navigator.serviceWorker && navigator.serviceWorker.controller)`), false);
    assert.deepEqual(page.errors, []);
  });

  it('the panel breaks lines between words, and inside a name only one too long for it', { timeout: 60000 }, async () => {
    // A folder name longer than the panel is wide.
    await page.evaluate(`(() => { const li = document.createElement('li'); li.id = 'long-name';
      li.textContent = 'demo-' + '0123456789abcdef'.repeat(4); document.getElementById('issues').append(li); })()`);
    const result = await page.evaluate(`(() => {
      const panel = document.getElementById('panel');
      const split = [];
      const walker = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.parentElement.closest('#long-name') || !node.parentElement.offsetParent) continue;
        for (const match of node.data.matchAll(/\\S+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          if (lines.size > 1) split.push(match[0]);
        }
      }
      const long = document.getElementById('long-name');
      return { split, longLines: long.getClientRects()[0].height / parseFloat(getComputedStyle(long).lineHeight),
        overflow: panel.scrollWidth - panel.clientWidth, words: panel.innerText.split(/\\s+/).length };
    })()`);
    assert.ok(result.words > 40, 'the panel has text to break');
    assert.deepEqual(result.split, [], 'no word is broken across lines');
    assert.ok(result.longLines >= 2, 'the long name is broken to fit');
    assert.equal(result.overflow, 0, 'nothing sticks out of the panel');
  });

  it('the test entry opened by hand says what it is, and its panel is off', { timeout: 60000 }, async () => {
    await page.goto('about:blank');
    await page.goto(pageUrl('#test'));
    await page.waitFor('typeof window.gp58Test === "object"', { what: 'the test entry' });
    const seen = await page.evaluate(`(() => ({
      text: document.getElementById('loading').innerText,
      shown: document.getElementById('loading').offsetParent !== null,
      panel: document.getElementById('panel').offsetParent !== null,
      link: document.querySelector('#loading a') && document.querySelector('#loading a').href,
    }))()`);
    assert.ok(seen.shown, 'the notice shows');
    assert.match(seen.text, /test entry/);
    assert.equal(seen.panel, false, 'the panel is hidden');
    assert.equal(seen.link, pageUrl(), 'it links to the reader');
    assert.deepEqual(page.errors, []);
    // The link opens the reader.
    const loaded = page.waitEvent('Page.loadEventFired', { timeoutMs: 30000 });
    await page.evaluate(`document.querySelector('#loading a').click()`);
    await loaded;
    await waitForPicture(page, 'from-test-entry', native.snapshot('setup'));
    assert.deepEqual(page.errors, []);
  });
});

describe('full screen', () => {
  // iPhone Safari: no Fullscreen API on the page's elements.
  const WITHOUT = `delete Element.prototype.requestFullscreen; delete Document.prototype.exitFullscreen;
    delete Document.prototype.fullscreenEnabled; delete Document.prototype.fullscreenElement;`;
  const cases = [
    { name: 'a browser with the Fullscreen API shows the control', script: '', shown: true },
    { name: 'a browser without it hides the control, and Alt+Enter throws nothing', script: WITHOUT, shown: false },
  ];
  for (const { name, script, shown } of cases) {
    it(name, { timeout: 60000 }, async () => {
      const browser = await launch({ windowSize: [1000, 700] });
      try {
        const page = await browser.newPage();
        if (script) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: script });
        await page.goto(pageUrl());
        await waitForPicture(page, `fullscreen-${shown}`, native.snapshot('setup'));
        // Alt+Enter, and the control's own handler (a script may click it though it is hidden).
        await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Enter', code: 'Enter', modifiers: 1,
          windowsVirtualKeyCode: 13 });
        await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Enter', code: 'Enter', modifiers: 1,
          windowsVirtualKeyCode: 13 });
        await page.evaluate(`document.getElementById('fullscreen').click()`);
        await sleep(300);
        assert.deepEqual(page.errors, [], 'no exception');
        const visible = await page.evaluate(`getComputedStyle(document.getElementById('fullscreen')).display !== 'none'`);
        assert.equal(visible, shown, shown ? 'the control is shown' : 'the control is hidden');
        await page.key('n', 'KeyN');
        await page.key('1', 'Digit1');
        await waitForPicture(page, `fullscreen-title-${shown}`, native.snapshot('title'));
      } finally {
        await browser.close();
      }
    });
  }
});
