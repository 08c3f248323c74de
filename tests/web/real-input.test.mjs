// The page as a person uses it, driven by the browser's own key and mouse
// events (not the test entry), in each engine (engines.mjs): the first-run
// setup, the title, the contents, an article, the save mode with its
// download link, a reload that asks nothing, an original-layout issue opened
// through the file input, a file that is not an issue, and touch (a tap, a
// long press). Each browser plays into a PulseAudio null sink of its own
// (Firefox's at 44.1 kHz): the music scheduled right, and after an
// interruption (made from outside: no engine here has them) again. The
// canvas is compared with the native headless reader's snapshots of the same
// states with the pointer in the same place; the page runs in real time, so
// each state is waited for. Touch needs an engine whose driver gives touch
// input (Chromium's); a dropped file is dropped through the DevTools protocol
// in Chromium and dispatched by a script in the others (their drivers cannot
// drag files).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { sleep } from './cdp.mjs';
import { browserCpuShare, enginesToTest, launchEngine } from './engines.mjs';
import { startNullSink } from './pulse.mjs';
import { checkInterruption, checkMusicScheduling, SOUND_WATCH } from './sound-watch.mjs';
import {
  assertRunning, DEMO_ISSUE, dependentSteps, EDITORIAL, firstRunScript, ISSUE_TOOL, issueFolder, makeTempDir, pageUrl,
  READER, requireBuilds, runNative, SAVE, SAVED_ARTICLE, TITLE_CLICK, waitForPicture,
} from './support.mjs';

// Where the tests click besides (support.mjs), in screen pixels.
const CLOSE = [268, 440];      // the third button
const NEXT_PAGE = [164, 440];  // the second hand: a right click jumps to the last page

// The same states natively, the pointer where the browser test puts it.
// Every snapshot is of a screen that waits for input, so the page, running
// in real time, settles on it.
const FIRST_RUN = firstRunScript('i', ['setup', 'adapter']) + `move ${EDITORIAL.join(' ')}
click left
wait 30
snapshot article
move ${CLOSE.join(' ')}
click left
wait 30
snapshot contents-back
move ${SAVE.join(' ')}
click left
wait 30
snapshot save-mode
move ${EDITORIAL.join(' ')}
press left
wait 1
release left
wait 30
snapshot saved
move ${NEXT_PAGE.join(' ')}
click right
wait 30
snapshot last-page
`;

let temp;
let demo;                      // native runs
let original;
let junkLine;                  // what the native reader says of a file that is no issue
let originalFile;
let junkFile;

before(async () => {
  requireBuilds();
  temp = makeTempDir('input');
  demo = runNative(temp, 'demo', FIRST_RUN, { wav: false });
  assert.equal(demo.code, 3, `the native reference run: ${demo.stderr}`);
  assert.ok(fs.existsSync(path.join(demo.folder, SAVED_ARTICLE)), 'the native run saved the article');
  // Waiting for a blank screen would prove nothing: the setup screens the
  // test waits for must show something.
  for (const name of ['setup', 'adapter']) {
    const picture = demo.snapshot(name);
    assert.ok(picture.rgb.some((v) => v !== 0), `the native reader's "${name}" snapshot is all black`);
  }

  // An original-layout issue file made from the demo's source.
  const source = path.join(temp, 'source');
  const made = path.join(temp, 'original');
  fs.mkdirSync(made);
  originalFile = path.join(made, 'GP#58.EXE');
  for (const args of [['export', DEMO_ISSUE, source], ['pack', '--layout', 'original', source, originalFile]]) {
    const run = spawnSync(ISSUE_TOOL, args, { encoding: 'utf8' });
    assert.equal(run.status, 0, `gp58-issue ${args.join(' ')}: ${run.stderr}`);
  }
  const info = spawnSync(ISSUE_TOOL, ['info', originalFile], { encoding: 'utf8' });
  assert.match(info.stdout, /^layout:\s+original/m, 'the file made is of the original layout');
  original = runNative(temp, 'original', FIRST_RUN, { issueFile: originalFile, wav: false });
  assert.equal(original.code, 3, `the native run on the original layout: ${original.stderr}`);

  // A file that is not an issue, and the line the native reader ends with on it.
  junkFile = path.join(temp, 'junk.exe');
  const junk = crypto.randomBytes(1000);
  junk[0] = 0;  // never the "MZ" of a DOS program, by chance
  fs.writeFileSync(junkFile, junk);
  const folder = issueFolder(temp, 'junk', junkFile);
  fs.writeFileSync(path.join(temp, 'junk-script.txt'), 'wait 1\n');
  const run = spawnSync(READER, ['--headless', '--script', path.join(temp, 'junk-script.txt'), '--out', temp, folder],
    { encoding: 'utf8', timeout: 60000 });
  // The reader prints it on its console, which the headless run echoes.
  junkLine = `${run.stdout}\n${run.stderr}`.split(/\r?\n/).find((line) => line.includes('not a usable issue file'));
  assert.notEqual(run.status, 0, 'the native reader refuses the file');
  assert.ok(junkLine, `the native reader's words on the file: ${run.stdout}${run.stderr}`);
  junkLine = junkLine.trim();
});

after(() => {
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// The rate of each browser's audio device: many phones and sound cards run
// at 44.1 kHz, which Firefox here follows (the music is 48 kHz).
const SINK_RATE = { chromium: 48000, firefox: 44100, webkit: 48000 };

for (const engine of enginesToTest()) {
  describe(`the page driven by browser input (${engine})`, () => {
    let sink;                    // the browser's audio device: a PulseAudio null sink of its own
    let page;                    // the engine's session
    let canvasBox;               // the canvas's CSS box

    before(async () => {
      sink = await startNullSink({ rate: SINK_RATE[engine] });
      page = await launchEngine(engine, { windowSize: [1000, 700], env: sink.env });
      await page.addInitScript(SOUND_WATCH);
      if (engine === 'chromium') await page.page.send('Performance.enable');
    });

    after(async () => {
      if (page) await page.close();
      if (sink) await sink.close();
    });

    // Steps depend on the ones before them: after a failure the rest are skipped.
    const step = dependentSteps();

    // The CSS point of screen pixel (x, y): the middle of the pixel (whole
    // CSS pixels in the engines whose drivers take only those; the canvas
    // sits on a whole pixel).
    function at([x, y]) {
      return [canvasBox.left + x + 0.5, canvasBox.top + y + 0.5];
    }

    async function clickScreen(point, holdMs) {
      const [x, y] = at(point);
      await page.click(x, y, { holdMs });
    }

    // Waits for the canvas to show a picture, then a little longer: the reader
    // often pauses after drawing (23 frames after entering the save mode), and a
    // click that comes and goes within such a pause is never seen, on DOS too.
    const SETTLE_MS = 600;
    async function reach(name, picture, options = {}) {
      const ms = await waitForPicture(page, `${engine}-${name}`, picture, options);
      await sleep(SETTLE_MS);
      return ms;
    }

    // A tap of one frame: the page hands the reader one button change a frame.
    async function tapScreen(point) {
      await clickScreen(point, 0);
    }

    async function fileList() {
      return page.evaluate(`[...document.querySelectorAll('#files a')].map((a) => ({ name: a.textContent, download: a.download, href: a.href }))`);
    }

    // Drops a file on the screen as a file manager does (Chromium); the other
    // drivers cannot drag a file, so a script dispatches the same drop events.
    async function dropOnScreen(file) {
      const [x, y] = at(TITLE_CLICK);
      if (engine === 'chromium') {
        const data = { items: [], files: [file], dragOperationsMask: 1 };
        for (const type of ['dragEnter', 'dragOver', 'drop']) await page.page.send('Input.dispatchDragEvent', { type, x, y, data });
        return;
      }
      const bytes = fs.readFileSync(file).toString('base64');
      await page.evaluate(`(() => {
        const text = atob(${JSON.stringify(bytes)});
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
        const transfer = new DataTransfer();
        transfer.items.add(new File([bytes], ${JSON.stringify(path.basename(file))}));
        const target = document.elementFromPoint(${x}, ${y});
        for (const type of ['dragenter', 'dragover', 'drop']) {
          target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: ${x}, clientY: ${y}, dataTransfer: transfer }));
        }
      })()`);
    }

    step('opens on the setup screen', async () => {
      const started = Date.now();
      await page.goto(pageUrl());
      const setup = demo.snapshot('setup');
      await waitForPicture(page, `${engine}-setup`, setup, { timeoutMs: 30000 });
      const ms = Date.now() - started;
      await sleep(SETTLE_MS);
      console.log(`measure: ${engine}: from navigation to the setup screen: ${ms} ms (goal: 1500 ms)`);
      canvasBox = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height }; })()`);
      assert.deepEqual([canvasBox.width, canvasBox.height], [640, 480], 'the canvas is 640 x 480 CSS pixels at scale 1');
      assert.ok(Number.isInteger(canvasBox.left) && Number.isInteger(canvasBox.top), `the canvas sits on whole pixels: ${JSON.stringify(canvasBox)}`);
      // WebKitGTK compiles the reader's WebAssembly (inside gp58.js) much
      // more slowly than the others.
      const limit = engine === 'webkit' ? 15000 : 5000;
      assert.ok(ms < limit, `the setup screen took ${ms} ms to appear`);
      assert.equal(await page.evaluate('gp58Sound.contexts.length'), 0, 'no sound before the first key');
    });

    step('the setup answered with keys; the first key unlocks the sound', async () => {
      await page.key('i', 'KeyI');
      await reach('adapter', demo.snapshot('adapter'));
      // Made by the key, so the browser lets it play from now on; the page lets
      // it rest until a module plays.
      await page.waitFor('gp58Sound.contexts.length === 1', { timeoutMs: 5000, what: 'an AudioContext made by the first key' });
      await page.key('1', 'Digit1');
      await reach('title', demo.snapshot('title'), { timeoutMs: 30000 });
    });

    step('a click on the title reaches the contents, and the music plays', async () => {
      await clickScreen(TITLE_CLICK, 60);
      await reach('contents', demo.snapshot('contents'));
      // The screen's text the page reads while the reader runs: what the
      // screen is, its rows' text and where a click opens "Editorial".
      const screen = await page.evaluate('Module.gp58Page.currentScreen()');
      assert.equal(screen.kind, 'contents');
      assert.equal(screen.sentence, 'Contents, page 1 of 8');
      assert.ok(screen.generation > 0, 'a generation counted');
      const editorial = screen.targets.find((t) => t.kind === 'row' && t.label.startsWith('Editorial'));
      assert.ok(editorial && editorial.y <= EDITORIAL[1] && EDITORIAL[1] < editorial.y + editorial.h &&
        editorial.x <= EDITORIAL[0] && EDITORIAL[0] < editorial.x + editorial.w, `the Editorial row's target: ${JSON.stringify(editorial)}`);
      const segment = screen.lines.flatMap((l) => l.segments).find((s) => s.text.startsWith('Editorial'));
      assert.ok(segment && screen.targets[segment.target] === editorial, "the row's text lies in its target");
      await page.waitFor(`gp58Sound.buffers.some((b) => b.nonzero) && gp58Sound.contexts[0].state === 'running'`,
        { timeoutMs: 10000, what: 'music samples scheduled for playing on a running AudioContext' });
      // Firefox follows its device's rate; the context must too.
      const line = await checkMusicScheduling(page, { deviceRate: engine === 'firefox' ? SINK_RATE[engine] : undefined });
      const rate = await page.evaluate('gp58Sound.contexts[0].sampleRate');
      console.log(`measure: ${engine}: music into a null sink at ${SINK_RATE[engine]} Hz, the context at ${rate} Hz: ${line}`);
      assert.ok(sink.sinkInputs().some((input) => !input.corked), `the browser plays into the sink: ${JSON.stringify(sink.sinkInputs())}`);
    });

    step('an interrupted context (a call, another app) plays again when the interruption ends', async () => {
      await checkInterruption(page);
    });

    // The idle figures of every engine, without music, are sound.test.mjs's;
    // this one is Chromium's main thread with the music playing.
    step('idle on the contents page costs little CPU', async (t) => {
      if (engine !== 'chromium') {
        t.skip('measured in Chromium (sound.test.mjs measures every engine)');
        return;
      }
      const metric = async () => {
        const { metrics } = await page.page.send('Performance.getMetrics');
        return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
      };
      await sleep(1000);
      const first = await metric();
      const started = process.hrtime.bigint();
      const { share } = await browserCpuShare(page, 10000);
      const last = await metric();
      const wall = Number(process.hrtime.bigint() - started) / 1e9;
      const task = (last.TaskDuration - first.TaskDuration) / wall;
      const script = (last.ScriptDuration - first.ScriptDuration) / wall;
      console.log(`measure: idle on the contents page with the music playing, over ${wall.toFixed(1)} s: main thread ` +
        `${(100 * task).toFixed(1)} % of a core (scripts ${(100 * script).toFixed(1)} %) (goal: under 3 %); ` +
        `all of Chromium's processes ${(100 * share).toFixed(1)} %`);
      // A loose bound: a loop that spins while the reader waits takes a whole core.
      assert.ok(task < 0.5, `the idle page keeps ${(100 * task).toFixed(0)} % of a core busy`);
    });

    step('a click on an article row opens the article', async () => {
      await clickScreen(EDITORIAL, 60);
      await reach('article', demo.snapshot('article'));
    });

    step('the save mode saves the article; the file panel offers it for download', async () => {
      await clickScreen(CLOSE, 60);
      await reach('contents-back', demo.snapshot('contents-back'));
      await clickScreen(SAVE, 60);
      await reach('save-mode', demo.snapshot('save-mode'));
      await tapScreen(EDITORIAL);
      await reach('saved', demo.snapshot('saved'));
      await page.waitFor(`[...document.querySelectorAll('#files a')].some((a) => a.textContent === ${JSON.stringify(SAVED_ARTICLE)})`,
        { timeoutMs: 10000, what: `${SAVED_ARTICLE} in the file panel` });
      const files = await fileList();
      const names = files.map((f) => f.name);
      for (const name of ['GP#58.CFG', SAVED_ARTICLE]) assert.ok(names.includes(name), `${name} is listed: ${names.join(', ')}`);
      for (const file of files) assert.equal(file.download, file.name, 'a download link is named as its file');
      // What the link downloads is what the native reader saved.
      const link = files.find((f) => f.name === SAVED_ARTICLE);
      const bytes = Buffer.from(await page.evaluate(`fetch(${JSON.stringify(link.href)}).then((r) => r.arrayBuffer()).then((b) => {
        const a = new Uint8Array(b); let s = ''; for (const x of a) s += String.fromCharCode(x); return btoa(s); })`), 'base64');
      assert.ok(bytes.equals(fs.readFileSync(path.join(demo.folder, SAVED_ARTICLE))), `${SAVED_ARTICLE} as downloaded equals the native file`);
    });

    step('after a reload the setup is not asked again', async () => {
      // The pointer off the canvas, so that the reloaded reader keeps its own.
      await page.mouseMove(canvasBox.left + canvasBox.width + 100, 300);
      await page.reload();
      await reach('title', demo.snapshot('title'), {
        timeoutMs: 30000, forbidden: { setup: demo.snapshot('setup'), adapter: demo.snapshot('adapter') },
      });
      const names = (await fileList()).map((f) => f.name);
      assert.ok(names.includes('GP#58.CFG') && names.includes(SAVED_ARTICLE), `the files kept: ${names.join(', ')}`);
    });

    step('an original-layout issue opened through the file input asks the setup and shows its contents', async () => {
      const demoFolder = await page.evaluate(`document.getElementById('issue-name').textContent`);
      await page.setInputFiles('#open-file', [originalFile]);
      await reach('original-setup', original.snapshot('setup'));
      await page.key('i', 'KeyI');
      await reach('original-adapter', original.snapshot('adapter'));
      await page.key('1', 'Digit1');
      await reach('original-title', original.snapshot('title'));
      await clickScreen(TITLE_CLICK, 60);
      await reach('original-contents', original.snapshot('contents'));
      assert.equal(await page.evaluate(`document.getElementById('message').hidden`), true, 'no message');
      // A folder of its own (the demo's look the same: the file was made from it).
      const folder = await page.evaluate(`document.getElementById('issue-name').textContent`);
      assert.match(folder, /^GP#58-/);
      assert.notEqual(folder, demoFolder);
    });

    step('a file that is not an issue, dropped on the page, gets the native reader\'s line, and the reader goes on', async () => {
      await dropOnScreen(junkFile);
      const message = await page.waitFor(`!document.getElementById('message').hidden && document.getElementById('message').textContent`,
        { timeoutMs: 10000, what: 'the message about the file' });
      assert.equal(message, `junk.exe: ${junkLine}`);
      await assertRunning(page);
      await clickScreen(EDITORIAL, 60);
      await reach('original-article', original.snapshot('article'));
    });

    step('touch: a tap is a left click, a long press a right click', async (t) => {
      if (!page.canTouch) {
        t.skip(`${engine}'s driver gives no touch input`);
        return;
      }
      const touch = async (point, holdMs) => page.touch(...at(point), { holdMs });
      await touch(CLOSE, 60);
      await reach('original-contents-back', original.snapshot('contents-back'));
      await touch(SAVE, 60);
      await reach('original-save-mode', original.snapshot('save-mode'));
      await touch(EDITORIAL, 60);
      await reach('original-saved', original.snapshot('saved'));
      await touch(NEXT_PAGE, 900);
      await reach('original-last-page', original.snapshot('last-page'));
    });
  });
}
