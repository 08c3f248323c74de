// The magazine as text in the page: the layer over the canvas as a screen
// reader gets it (the accessibility tree), the keyboard alone from the setup
// through every article and back (its frames and its text equal to the
// native headless reader's at the same clicks), axe-core on five screens,
// the Text view at a phone's width and the fill scale on a phone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, it } from 'node:test';

import { launch, sleep } from './cdp.mjs';
import { pictureDifference } from './png.mjs';
import { canvasHash, canvasPicture, dependentSteps, makeTempDir, pageUrl, requireBuilds, runNative } from './support.mjs';

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
// What axe-core checks: WCAG 2.0, 2.1 and 2.2, levels A and AA.
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];

// Keys as the browser sends them (the DOM key, its code, its Windows key code).
const KEYS = {
  Tab: ['Tab', 'Tab', 9], ShiftTab: ['Tab', 'Tab', 9], Enter: ['Enter', 'Enter', 13, '\r'], Space: [' ', 'Space', 32, ' '],
  Escape: ['Escape', 'Escape', 27], PageDown: ['PageDown', 'PageDown', 34], PageUp: ['PageUp', 'PageUp', 33],
  Home: ['Home', 'Home', 36], End: ['End', 'End', 35], i: ['i', 'KeyI', 73, 'i'], 1: ['1', 'Digit1', 49, '1'],
};

// The screen's buttons by what they do.
const NEXT = /\bnext page\b/i;
const CLOSE = /\bclose\b|\bback to the contents\b|\bleave\b/i;

let temp;
let browser;
let page;
// What the page was given, in order, to replay natively: keys, clicks at a
// point (the pointer moved there first) and clicks where the pointer is.
const steps = [];
// The states to compare: the canvas and the layer's text when each settled.
const states = [];

async function press(name) {
  const [key, code, vk, text] = KEYS[name];
  const modifiers = name === 'ShiftTab' ? 8 : 0;
  const base = { key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers };
  await page.send('Input.dispatchKeyEvent', { type: text ? 'keyDown' : 'rawKeyDown', ...base, ...(text ? { text } : {}) });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

// The screen's text as the page holds it now.
function screen() {
  return page.evaluate(`(() => { const s = Module.gp58Page.currentScreen();
    return s && { kind: s.kind, title: s.title, page: s.page, pages: s.pages, generation: s.generation,
      sentence: s.sentence, targets: s.targets, pageText: s.pageText }; })()`);
}

// Waits for a screen for which `accept` holds, then until neither its text
// nor its picture has changed for a while (the reader draws a page over a
// few frames and fades the palette; a click during a fade goes unseen, on
// DOS too).
async function settle(what, accept, { timeoutMs = 30000 } = {}) {
  const end = Date.now() + timeoutMs;
  let seen = null;
  let since = 0;
  for (;;) {
    const now = await screen();
    if (now && accept(now)) {
      now.picture = await canvasHash(page);
      if (!seen || seen.generation !== now.generation || seen.picture !== now.picture) { seen = now; since = Date.now(); }
      else if (Date.now() - since > 700) return now;
    } else {
      seen = null;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}; the screen: ${JSON.stringify(now && { kind: now.kind, title: now.title, page: now.page })}${page.describeTrouble()}`);
    }
    await sleep(50);
  }
}

// The layer's lines as a person copies them, trailing spaces cut, the
// decoration rows left out.
function layerLines() {
  return page.evaluate(`[...document.querySelectorAll('#text-layer .line:not([aria-hidden])')].map((l) => l.textContent.replace(/\\s+$/, ''))`);
}

// Keeps the canvas and the layer's text for the native comparison.
async function keep(name) {
  states.push({ name, picture: await canvasPicture(page), lines: await layerLines(), step: steps.length });
  steps.push({ snapshot: name });
}

// Tab until the focus is on the screen's row or button labelled `label`.
async function tabTo(label) {
  for (let i = 0; i < 80; i++) {
    await press('Tab');
    const focused = await page.evaluate(`(() => { const e = document.activeElement;
      const t = e && e.closest && e.closest('#text-layer [data-target]');
      return t ? Module.gp58Page.currentScreen().targets[Number(t.dataset.target)] : null; })()`);
    if (focused && focused.label === label) return focused;
  }
  throw new Error(`Tab never reached "${label}"`);
}

// A row or button a keyboard click acts on: the pointer goes to its middle.
function centre(target) {
  return [target.x + Math.floor(target.w / 2), target.y + Math.floor(target.h / 2)];
}

// axe-core's WCAG A and AA rules over the whole page, but for one: the
// screen's rows keep the canvas's 16-pixel pitch (16 CSS px tall at one CSS
// pixel a screen pixel), under target-size's 24. The Text view offers each
// of them as a full-size button (the criterion's "equivalent control"; the
// Text view test checks it), so target-size is checked everywhere but on
// the layer over the canvas.
async function axe(name) {
  // Evaluated as a script of its own: the page's policy allows no eval.
  if (!(await page.evaluate('!!window.axe'))) await page.evaluate(`${AXE_SOURCE}\n;true`);
  const violations = await page.evaluate(`(async () => {
    const say = (r) => r.violations.map((v) => v.id + ' (' + v.impact + '): ' + v.help + ' at ' + v.nodes.map((n) => n.target.join(' ')).join(', '));
    const all = await axe.run(document, { runOnly: { type: 'tag', values: ${JSON.stringify(AXE_TAGS)} }, rules: { 'target-size': { enabled: false } } });
    const size = await axe.run({ include: [document], exclude: [['#text-layer']] }, { runOnly: { type: 'rule', values: ['target-size'] } });
    return [...say(all), ...say(size)];
  })()`);
  assert.deepEqual(violations, [], `axe-core on ${name}`);
}

async function axTree() {
  const { nodes } = await page.send('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored).map((n) => ({ role: n.role && n.role.value, name: (n.name && n.name.value) || '' }));
}

before(async () => {
  requireBuilds();
  temp = makeTempDir('a11y');
  browser = await launch({ windowSize: [1000, 700] });
  page = await browser.newPage();
  await page.send('Accessibility.enable');
  await page.goto(pageUrl());
});

after(async () => {
  if (browser) await browser.close();
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

const step = dependentSteps(300000);

describe('the page as text, with the keyboard alone', () => {
  step('the setup question is text, in a page axe-core finds no fault in; its keys go to the program', async () => {
    const setup = await settle('the setup question', (s) => s.kind === 'setup');
    assert.ok((await layerLines()).some((l) => l.trim()), 'the layer holds the question');
    // Its frame rows are decoration, never read out; its words are.
    const lines = await page.evaluate(`Module.gp58Page.currentScreen().lines`);
    const frames = lines.filter((l) => l.decoration).map((l) => l.segments.map((g) => g.text).join('').trim());
    const words = lines.filter((l) => !l.decoration).map((l) => l.segments.map((g) => g.text).join(' ').trim());
    assert.ok(frames.length > 0 && words.length > 0, 'the setup screen has frame rows and words');
    const names = (await axTree()).map((n) => n.name).join('\n');
    for (const frame of frames) assert.ok(!names.includes(frame), `the frame row "${frame}" is read out`);
    for (const line of words) {
      for (const word of line.split(/\s+/)) assert.ok(names.includes(word), `"${word}" is in the accessibility tree`);
    }
    await keep('setup');
    await axe('the setup screen');
    // Tab leaves the screen for the page's own controls: no keyboard trap.
    await press('Tab');
    const focused = await page.evaluate(`document.activeElement && document.activeElement.id`);
    assert.ok(focused, 'Tab reaches a control of the page');
    assert.equal((await screen()).generation, setup.generation, 'Tab is not the program\'s');
    await page.evaluate('document.activeElement.blur()');
    await press('i');
    steps.push({ key: 'i' });
    await settle('the adapter menu', (s) => s.kind === 'adapter');
    await press(1);
    steps.push({ key: '1' });
  });

  step('Enter passes the pictures that wait for a click, to the contents', async () => {
    for (let i = 0; i < 4; i++) {
      const now = await settle('a title, a cover or the contents', (s) => ['title', 'cover', 'contents'].includes(s.kind), { timeoutMs: 60000 });
      if (now.kind === 'contents') break;
      await press('Enter');
      steps.push({ here: true });
      await settle('the next screen', (s) => s.kind !== now.kind || s.generation !== now.generation);
    }
    const contents = await settle('the contents', (s) => s.kind === 'contents' && s.page === 1);
    assert.ok(contents.pages >= 1);
    await keep('contents');
  });

  step('the accessibility tree holds the heading, the contents rows as buttons and the named buttons', async () => {
    const contents = await screen();
    const tree = await axTree();
    const headings = tree.filter((n) => n.role === 'heading').map((n) => n.name);
    assert.ok(headings.includes(`Contents, page 1 of ${contents.pages}`), `headings: ${headings.join(' | ')}`);
    const buttons = new Set(tree.filter((n) => n.role === 'button').map((n) => n.name));
    const rows = contents.targets.filter((t) => t.kind === 'row');
    const named = contents.targets.filter((t) => t.kind === 'button');
    assert.ok(rows.length >= 5, `contents rows: ${rows.length}`);
    assert.ok(named.length >= 3, `buttons: ${named.map((t) => t.label).join(', ')}`);
    for (const target of [...rows, ...named]) {
      // The tree folds runs of spaces, as a screen reader reads them.
      const name = target.label.replace(/\s+/g, ' ').trim();
      assert.ok(name && buttons.has(name), `"${name}" is a button in the tree (it has: ${[...buttons].join(' | ')})`);
    }
    await axe('the contents');
  });

  step('the keyboard reaches an article, its page 2 and the contents again; each frame is native\'s', async () => {
    const contents = await screen();
    const row = contents.targets.find((t) => t.kind === 'row' && /Editorial/i.test(t.label)) || contents.targets[0];
    await tabTo(row.label);
    await press('Enter');
    steps.push({ at: centre(row) });
    const article = await settle('an article', (s) => s.kind === 'article' && s.page === 1);
    assert.equal(article.title, row.label.trim());
    assert.ok(article.pages >= 2, `the article "${article.title}" has ${article.pages} pages`);
    await keep('article-1');
    // The live region says the new screen in one sentence.
    const said = await page.evaluate(`document.getElementById('announce').textContent`);
    assert.equal(said, article.sentence);
    assert.ok(said.length < 80 && said.includes(article.title), `the announcement: "${said}"`);
    const tree = await axTree();
    const text = tree.filter((n) => n.role === 'StaticText').map((n) => n.name.replace(/\s+/g, ' ').trim()).join('\n');
    for (const line of await layerLines()) {
      const words = line.replace(/\s+/g, ' ').trim();
      if (words) assert.ok(text.includes(words), `the tree holds "${words}"`);
    }
    await axe('an article');

    const next = article.targets.find((t) => t.kind === 'button' && NEXT.test(t.label));
    assert.ok(next, 'the article has a next-page button');
    await press('PageDown');
    steps.push({ at: centre(next) });
    await settle('page 2', (s) => s.kind === 'article' && s.page === 2);
    await keep('article-2');
    const close = article.targets.find((t) => t.kind === 'button' && CLOSE.test(t.label));
    await press('Escape');
    steps.push({ at: centre(close) });
    await settle('the contents again', (s) => s.kind === 'contents');
    await keep('contents-again');
  });

  step('Tab goes on from the screen to the page\'s controls and back: no trap', async () => {
    const seen = [];
    for (let i = 0; i < 60; i++) {
      await press('Tab');
      seen.push(await page.evaluate(`(() => { const e = document.activeElement;
        if (e.type === 'file') return e.id;
        return e.closest('#text-layer') ? 'screen' : e.closest('#panel') ? 'panel' : e.tagName; })()`));
    }
    assert.ok(seen.includes('screen') && seen.includes('panel'), `the focus went through: ${[...new Set(seen)].join(', ')}`);
    // The file pickers too: a keyboard opens an issue and restores files.
    for (const picker of ['open-file', 'restore-file']) assert.ok(seen.includes(picker), `Tab reaches #${picker}: ${[...new Set(seen)].join(', ')}`);
    const back = seen.indexOf('screen', seen.indexOf('panel'));
    assert.ok(back > 0, 'Tab comes round to the screen again');
    await page.evaluate('document.activeElement.blur()');
  });
});

describe('what the text costs', () => {
  step('the idle contents page, with its text layer, keeps the main thread nearly free', async () => {
    await settle('the contents', (s) => s.kind === 'contents');
    await page.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await page.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const before = await metrics();
    const started = Date.now();
    await sleep(10000);
    const after = await metrics();
    const wall = (Date.now() - started) / 1000;
    const task = (after.TaskDuration - before.TaskDuration) / wall;
    const script = (after.ScriptDuration - before.ScriptDuration) / wall;
    const layouts = after.LayoutCount - before.LayoutCount;
    console.log(`measure: idle contents page with the text layer (music playing), over ${wall.toFixed(1)} s: main thread ` +
      `${(100 * task).toFixed(2)} % of a core (scripts ${(100 * script).toFixed(2)} %), ${layouts} layouts`);
    // Nothing on the screen changes while it waits: the layer is not rebuilt.
    assert.ok(layouts <= 2, `${layouts} layouts while the page waited`);
    assert.ok(task < 0.5, `the idle page keeps ${(100 * task).toFixed(0)} % of a core busy`);
  });
});

describe('every article with the keyboard alone, its text and frames as native', () => {
  const articlePages = [];           // state names of article pages
  const blankPages = [];
  const fileRows = [];               // rows that write a file and stay on the contents

  step('every row of every contents page is reached by Tab and Enter; every article page by PageDown', async () => {
    const first = await settle('the contents', (s) => s.kind === 'contents');
    const contentsPages = first.pages;
    const reached = [];
    for (let cp = 1; cp <= contentsPages; cp++) {
      const contents = await settle(`contents page ${cp}`, (s) => s.kind === 'contents' && s.page === cp);
      const rows = contents.targets.filter((t) => t.kind === 'row');
      for (const [r, row] of rows.entries()) {
        await tabTo(row.label);
        await press('Enter');
        steps.push({ at: centre(row) });
        // A file row writes its file and the contents stay (the screen blinks).
        let opened;
        try {
          opened = await settle(`what "${row.label}" opens`, (s) => s.kind !== 'contents', { timeoutMs: 8000 });
        } catch (error) {
          const still = await screen();
          assert.ok(still.kind === 'contents' && still.page === cp, error.message);
          fileRows.push(row.label.replace(/\s+/g, ' ').trim());
          await settle(`contents page ${cp} again`, (s) => s.kind === 'contents' && s.page === cp);
          continue;
        }
        if (opened.kind === 'article') {
          for (let p = 1; p <= opened.pages; p++) {
            const shown = await settle(`"${opened.title}" page ${p}`, (s) => s.kind === 'article' && s.page === p);
            const name = `c${cp}-r${r}-p${p}`;
            await keep(name);
            // The Text view has the page's text; a page without text (the
            // article's text ends before its last page) shows only its title bar.
            const drawn = states.at(-1).lines.filter((l) => l.trim());
            if (!shown.pageText.length) {
              assert.ok(drawn.length <= 1, `"${opened.title}" page ${p} shows text but has none for the Text view: ${drawn.join(' / ')}`);
              blankPages.push(`${opened.title} page ${p}`);
            }
            articlePages.push(name);
            if (p < opened.pages) {
              const next = shown.targets.find((t) => t.kind === 'button' && NEXT.test(t.label));
              await press('PageDown');
              steps.push({ at: centre(next) });
            }
          }
          const close = (await screen()).targets.find((t) => t.kind === 'button' && CLOSE.test(t.label));
          await press('Escape');
          steps.push({ at: centre(close) });
          reached.push(opened.title);
        } else if (opened.kind === 'picture') {
          await keep(`c${cp}-r${r}-picture`);
          await press('Enter');
          steps.push({ here: true });
        } else {
          const close = opened.targets.find((t) => t.kind === 'button' && CLOSE.test(t.label));
          assert.ok(close, `"${row.label}" opened a ${opened.kind} screen with no close button`);
          await press('Escape');
          steps.push({ at: centre(close) });
        }
        await settle(`contents page ${cp} again`, (s) => s.kind === 'contents' && s.page === cp, { timeoutMs: 60000 });
      }
      if (cp < contentsPages) {
        const next = contents.targets.find((t) => t.kind === 'button' && NEXT.test(t.label));
        await press('PageDown');
        steps.push({ at: centre(next) });
      }
    }
    console.log(`measure: articles reached with the keyboard alone: ${reached.length} (${articlePages.length} article pages, ` +
      `${blankPages.length} without text: ${blankPages.join(', ')}) on ${contentsPages} contents pages: ${reached.join(', ')}; ` +
      `file rows (the contents stay): ${fileRows.join(', ')}`);
    assert.ok(reached.length >= 3, 'the demo issue has articles');
  }, 1200000);  // every page of the issue in real time: several minutes

  step('the native headless reader, given the same clicks, shows the same frames and the same text', async () => {
    // The same input natively: keys, clicks where the page clicked, generous waits.
    let script = 'wait 30\n';
    for (const s of steps) {
      if (s.key) script += `key ${s.key}\nwait 450\n`;
      // The page holds a key's click for four frames.
      else if (s.here) script += 'press left\nwait 4\nrelease left\nwait 150\n';
      else if (s.at) script += `move ${s.at[0]} ${s.at[1]}\npress left\nwait 4\nrelease left\nwait 90\n`;
      else if (s.snapshot) script += `snapshot ${s.snapshot}\n`;
    }
    const native = runNative(temp, 'keyboard', script, { wav: false });
    assert.notEqual(native.code, 2, `the native script: ${native.stderr}`);
    const pictures = [];
    let equalText = 0;
    const textProblems = [];
    for (const state of states) {
      const difference = pictureDifference(state.picture, native.snapshot(state.name));
      if (difference) pictures.push(`${state.name}: ${difference}`);
      const expected = fs.readFileSync(path.join(native.out, state.name + '.txt'), 'utf8')
        .split('\n').map((l) => l.replace(/\s+$/, '')).filter((l) => l);
      const actual = state.lines.filter((l) => l);
      if (JSON.stringify(actual) === JSON.stringify(expected)) {
        if (articlePages.includes(state.name)) equalText++;
      } else {
        textProblems.push(`${state.name}: the layer has ${JSON.stringify(actual).slice(0, 300)}, native ${JSON.stringify(expected).slice(0, 300)}`);
      }
    }
    console.log(`measure: article pages whose text layer equals the native screen text: ${equalText} of ${articlePages.length} ` +
      `(${(100 * equalText / Math.max(1, articlePages.length)).toFixed(0)} %, goal 100 %); frames equal: ${states.length - pictures.length} of ${states.length}`);
    assert.deepEqual(textProblems, [], 'screens whose text layer differs from the native text');
    assert.deepEqual(pictures, [], 'frames that differ from native');
  });
});

// Whether the page scrolls sideways, and what sticks out on the right.
const SIDEWAYS = `(() => {
  const width = document.documentElement.clientWidth;
  const out = [...document.querySelectorAll('#text-view, #text-view *')]
    .filter((e) => e.getBoundingClientRect().right > width + 0.5).map((e) => e.id || e.tagName);
  return { scroll: document.documentElement.scrollWidth - width, out };
})()`;

describe('the Text view, the music menu and a phone', () => {
  step('the Text view reflows the article page, turns the reader\'s page and fits 360 CSS pixels and 200 % zoom', async () => {
    // Home jumps to the first contents page (a right click on the back hand).
    const somewhere = await settle('the contents', (s) => s.kind === 'contents');
    if (somewhere.page !== 1) await press('Home');
    const contents = await settle('contents page 1', (s) => s.kind === 'contents' && s.page === 1);
    await page.evaluate(`document.getElementById('text-toggle').focus()`);
    await press('Enter');
    // On the contents it offers every row as a button at least 24 px tall.
    const offered = await page.evaluate(`[...document.querySelectorAll('#text-body button')]
      .map((b) => ({ name: b.textContent, height: b.getBoundingClientRect().height }))`);
    const rows = contents.targets.filter((t) => t.kind === 'row');
    assert.deepEqual(offered.map((b) => b.name), rows.map((t) => t.label), 'the Text view\'s rows');
    assert.ok(offered.every((b) => b.height >= 24), `the rows' heights: ${offered.map((b) => b.height).join(', ')}`);
    const index = Math.max(0, rows.findIndex((t) => /Editorial/i.test(t.label)));
    await page.evaluate(`document.querySelectorAll('#text-body button')[${index}].focus()`);
    await press('Enter');
    const article = await settle('an article', (s) => s.kind === 'article' && s.page === 1);
    assert.equal(article.title, rows[index].label.trim());
    const words = (lines) => lines.join(' ').split(/\s+/).filter((w) => w);
    const shown = () => page.evaluate(`[...document.querySelectorAll('#text-body p')].map((p) => p.textContent)`);
    assert.deepEqual(words(await shown()), words(article.pageText), 'the Text view holds the page\'s words in order');
    assert.ok((await shown()).length < article.pageText.length, 'its lines run on as paragraphs');
    assert.equal(await page.evaluate(`document.getElementById('text-view-title').textContent`),
      `${article.title}, page 1 of ${article.pages}`);
    await axe('the Text view');

    await page.evaluate(`document.getElementById('text-next').focus()`);
    await press('Enter');
    const second = await settle('page 2 through the Text view', (s) => s.kind === 'article' && s.page === 2);
    assert.deepEqual(words(await shown()), words(second.pageText), 'the Text view follows the reader to page 2');

    for (const [width, height, scale, what] of [[360, 740, 3, 'a 360 CSS pixel phone'], [640, 350, 2, '200 % zoom of a 1280 x 700 window']]) {
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: scale, mobile: width < 400 });
      await sleep(300);
      const { scroll, out } = await page.evaluate(SIDEWAYS);
      assert.equal(scroll, 0, `${what}: the page scrolls sideways by ${scroll} px`);
      assert.deepEqual(out, [], `${what}: cut off on the right`);
    }
    await page.send('Emulation.clearDeviceMetricsOverride');
    await page.evaluate(`document.getElementById('text-close').focus()`);
    await press('Enter');
    assert.equal(await page.evaluate(`document.getElementById('text-view').hidden`), true);
    const close = second.targets.find((t) => t.kind === 'button' && CLOSE.test(t.label));
    assert.ok(close);
    await press('Escape');
    await settle('the contents', (s) => s.kind === 'contents');
  });

  step('the music menu has no fault axe-core finds', async () => {
    const contents = await screen();
    const music = contents.targets.find((t) => t.kind === 'button' && /music/i.test(t.label));
    assert.ok(music, `a music button among: ${contents.targets.map((t) => t.label).join(', ')}`);
    await tabTo(music.label);
    await press('Enter');
    const menu = await settle('the music menu', (s) => s.kind === 'music');
    assert.ok(menu.targets.some((t) => t.kind === 'row'), 'the menu\'s choices are rows');
    await axe('the music menu');
  });

  step('on a portrait phone the fill scale uses the width, sharp: whole pixels up, smoothly down', async () => {
    await page.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 740, deviceScaleFactor: 3, mobile: true });
    await sleep(300);
    const box = await page.evaluate(`(() => { const s = document.getElementById('screen'), f = document.getElementById('screen-sharp');
      return { width: s.getBoundingClientRect().width, sharpShown: !f.hidden, sharpWidth: f.width, sharpHeight: f.height,
        screenWidth: s.width, screenHeight: s.height, choice: document.getElementById('scale').value }; })()`);
    console.log(`measure: fill scale on a 360 x 740 phone (3 device pixels a CSS pixel): the screen is ${box.width} CSS px wide ` +
      `(${(100 * box.width / 360).toFixed(0)} % of the width, goal at least 90 %)`);
    assert.ok(box.width >= 0.9 * 360, `the screen is ${box.width} px wide`);
    assert.equal(box.choice, 'auto');
    assert.ok(box.sharpShown, 'the sharp picture is shown');
    const times = box.sharpWidth / box.screenWidth;
    assert.ok(Number.isInteger(times) && times >= 2 && box.sharpHeight === box.screenHeight * times,
      `the sharp picture is ${box.sharpWidth} x ${box.sharpHeight} for a ${box.screenWidth} x ${box.screenHeight} screen`);
    // Each screen pixel is a block of times x times equal pixels.
    const blocky = await page.evaluate(`(() => {
      const s = document.getElementById('screen'), f = document.getElementById('screen-sharp');
      const a = s.getContext('2d').getImageData(0, 0, s.width, s.height).data;
      const b = f.getContext('2d').getImageData(0, 0, f.width, f.height).data;
      const k = f.width / s.width;
      let bad = 0;
      for (let y = 0; y < f.height; y += 7) for (let x = 0; x < f.width; x += 5) {
        const i = 4 * (y * f.width + x), j = 4 * (Math.floor(y / k) * s.width + Math.floor(x / k));
        if (a[j] !== b[i] || a[j + 1] !== b[i + 1] || a[j + 2] !== b[i + 2]) bad++;
      }
      return bad; })()`);
    assert.equal(blocky, 0, 'pixels of the sharp picture that are not their screen pixel');
    // Whole pixels, chosen and remembered, give a smaller screen on the phone.
    await page.evaluate(`(() => { const s = document.getElementById('scale'); s.value = 'whole'; s.dispatchEvent(new Event('change')); })()`);
    const whole = await page.evaluate(`({ width: document.getElementById('screen').getBoundingClientRect().width,
      kept: localStorage.getItem('gp58.scale'), sharp: !document.getElementById('screen-sharp').hidden })`);
    assert.ok(Math.abs(whole.width - 640 / 3) < 0.1, `whole pixels: ${whole.width} CSS px wide, one device pixel a screen pixel`);
    assert.deepEqual([whole.kept, whole.sharp], ['whole', false]);
    await page.evaluate(`(() => { const s = document.getElementById('scale'); s.value = 'auto'; s.dispatchEvent(new Event('change')); })()`);
    await page.send('Emulation.clearDeviceMetricsOverride');
  });
});

describe('the test entry', () => {
  it('gives each snapshot\'s text and the console output, as the native reader does', { timeout: 120000 }, async () => {
    const script = 'wait 2\nsnapshot setup\nkey i\nwait 5\nsnapshot adapter\nkey 1\nwait 420\nclick left\nwait 140\nsnapshot contents\n';
    const native = runNative(temp, 'entry', script, { wav: false });
    const entry = await browser.newPage();
    await entry.goto(pageUrl('#test'));
    await entry.waitFor('typeof window.gp58Test === "object"', { what: 'the test entry' });
    await entry.evaluate(`gp58Test.demoFolder('/test/text')`);
    const run = await entry.evaluate(`(() => { const r = gp58Test.runScript('/test/text', ${JSON.stringify(script)});
      return { names: r.snapshots.map((s) => s.name), texts: r.snapshots.map((s) => s.text), console: r.console }; })()`, 300000);
    assert.deepEqual(run.names, ['setup', 'adapter', 'contents']);
    for (const [i, name] of run.names.entries()) {
      const expected = fs.readFileSync(path.join(native.out, name + '.txt'), 'utf8');
      assert.ok(expected.trim(), `the native ${name}.txt has text`);
      assert.equal(run.texts[i], expected, `${name}: the text`);
    }
    assert.ok(run.console && run.console.trim(), 'the reader printed on its console');
    // The native reader prints UTF-8 (the helper reads its output as Latin-1).
    const printed = Buffer.from(native.stdout, 'latin1').toString('utf8');
    assert.ok(printed.includes(run.console.trim()), `the console "${run.console}" is what the native reader printed:\n${printed}`);
  });
});
