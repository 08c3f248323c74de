// The page's test entry (index.html#test) runs headless scripts on the
// virtual clock with the reader compiled to WebAssembly: its snapshots, its
// sound and the files it writes must be the native headless reader's, byte
// for byte, in each engine (engines.mjs). Also measures what the music costs
// in the page against native (in Chromium).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { enginesToTest, launchEngine } from './engines.mjs';
import { pictureDifference } from './png.mjs';
import {
  makeTempDir, nonzeroSamples, pageUrl, requireBuilds, runNative, soundDifference, wavSamples,
} from './support.mjs';

// The first run from a fresh folder: music yes, VESA; the title, contents
// page 1, the music menu (the second module chosen), an article, the picture
// on page 2, the save mode (that picture and the article saved) and the quit.
// Button centres: x = 60 back, 164 forward, 268 close, 372 save, 476 music,
// 580 quit, at y = 440. Contents rows are 16 pixels high from y = 96:
// "Editorial" is row 9 of page 1 (y 246), the picture "The machine itself"
// row 15 of page 2 (y 342). Menu choices are at y = (6 + choice) * 16 + 8.
const SESSION = `# setup: music yes, then VESA
wait 2
snapshot setup
key i
wait 5
snapshot adapter
key 1
wait 420
snapshot title
click left
wait 140
snapshot contents
# the music menu: the second module
move 476 440
click left
wait 20
snapshot music-menu
move 164 280
press left
wait 1
release left
wait 100
move 476 440
click left
wait 10
# an article, then closed
move 40 246
click left
wait 10
snapshot article
move 268 440
click left
wait 10
# page 2: the picture, closed by a click
move 164 440
click left
wait 10
move 40 342
click left
wait 120
snapshot picture
click left
wait 120
snapshot contents-2
move 300 300
wait 10
# save mode: the picture, then the article on page 1
move 372 440
click left
wait 30
snapshot save-mode
move 40 342
press left
wait 1
release left
wait 10
move 60 440
click left
wait 10
move 40 246
press left
wait 1
release left
wait 10
move 372 440
click left
wait 30
snapshot saved
# quit: the screen and the music fade out
move 580 440
click left
`;

// Cases run both ways. `sound`: the run must play something (so that equal
// recordings cannot be two silences).
const CASES = [
  { name: 'a session through setup, contents, music menu, article, picture and save mode', script: SESSION, sound: true,
    files: ['GP#58.CFG', 'GP#58.EXE', 'GP58G055.PCX', 'GP58TEXT.009', 'GP_58_1.S3M', 'GP_58_2.S3M'] },
  // The music answer unpacks the modules; Esc then ends without GP#58.CFG.
  { name: 'Esc in the adapter menu ends the first run without a configuration', script: 'key n\nwait 5\nsnapshot adapter\nkey esc\n',
    sound: false, files: ['GP#58.EXE', 'GP_58_1.S3M', 'GP_58_2.S3M'] },
  { name: 'a script that runs out while the reader waits for a key', script: 'wait 3\nsnapshot setup\nkey x\nwait 3\n',
    sound: false, files: ['GP#58.EXE'] },
];

let temp;
const natives = new Map();      // the native runs, made once for all engines

before(() => {
  requireBuilds();
  temp = makeTempDir('headless');
});

after(() => {
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

function nativeRun(name, script, options) {
  if (!natives.has(name)) natives.set(name, runNative(temp, name, script, options));
  return natives.get(name);
}

// The page's test entry in a browser of `engine`.
async function openTestEntry(engine) {
  const page = await launchEngine(engine);
  try {
    await page.goto(pageUrl('#test'));
    await page.waitFor('typeof window.gp58Test === "object"', { timeoutMs: 30000, what: 'the test entry (window.gp58Test)' });
  } catch (error) {
    await page.close();
    throw error;
  }
  return page;
}

// Runs `script` through the page's test entry in a fresh folder holding the
// demo issue; the snapshots and the sound stay in the page (window.gp58Run)
// and are fetched one at a time.
let folders = 0;
async function runInPage(page, script) {
  const folder = `/test/run${++folders}`;
  await page.evaluate(`gp58Test.demoFolder(${JSON.stringify(folder)})`);
  const summary = await page.evaluate(`(() => {
    const started = performance.now();
    window.gp58Run = gp58Test.runScript(${JSON.stringify(folder)}, ${JSON.stringify(script)});
    const ms = performance.now() - started;
    return { code: gp58Run.code, message: gp58Run.message, ms,
      names: gp58Run.snapshots.map((s) => s.name), soundBase64: gp58Run.sound.length };
  })()`, 300000);
  return { folder, ...summary };
}

async function pageSnapshot(page, index) {
  const shot = await page.evaluate(`gp58Run.snapshots[${index}]`);
  return { width: shot.width, height: shot.height, rgb: Buffer.from(shot.rgb, 'base64') };
}

async function pageSound(page) {
  return Buffer.from(await page.evaluate('gp58Run.sound'), 'base64');
}

async function pageFiles(page, folder) {
  const names = await page.evaluate(`gp58Test.files(${JSON.stringify(folder)})`);
  const files = new Map();
  for (const name of names) {
    files.set(name, Buffer.from(await page.evaluate(`gp58Test.readFile(${JSON.stringify(folder + '/' + name)})`), 'base64'));
  }
  return files;
}

for (const engine of enginesToTest()) {
  describe(`headless scripts in the page equal the native headless reader (${engine})`, () => {
    let page;
    before(async () => { page = await openTestEntry(engine); });
    after(async () => { if (page) await page.close(); });

    for (const [index, testCase] of CASES.entries()) {
      it(testCase.name, { timeout: 180000 }, async () => {
        const native = nativeRun(`case${index}`, testCase.script);
        const web = await runInPage(page, testCase.script);

        assert.equal(web.code, native.code,
          `exit code ${web.code} (${web.message}), native ${native.code} (${native.stderr.trim()})`);
        if (web.message) {
          assert.ok(native.stderr.includes(web.message), `the page's message "${web.message}" is not in the native output:\n${native.stderr}`);
        }

        // Every snapshot, pixel for pixel, and no more or fewer of them.
        const nativeNames = fs.readdirSync(native.out).map((f) => f.replace(/\.png$/, '')).sort();
        assert.deepEqual([...web.names].sort(), nativeNames, 'the snapshots taken');
        assert.ok(nativeNames.length > 0, 'the script takes snapshots');
        const problems = [];
        for (const [i, name] of web.names.entries()) {
          const difference = pictureDifference(await pageSnapshot(page, i), native.snapshot(name));
          if (difference) problems.push(`${name}: ${difference}`);
        }
        assert.deepEqual(problems, [], 'snapshots that differ from native');

        // The sound, sample for sample.
        const expected = wavSamples(native.wavFile);
        const sound = await pageSound(page);
        const soundProblem = soundDifference(sound, expected);
        assert.equal(soundProblem, null, `the sound differs from native: ${soundProblem}`);
        if (testCase.sound) {
          assert.ok(nonzeroSamples(expected) > 48000, `the native run plays music (${nonzeroSamples(expected)} nonzero samples)`);
        } else {
          assert.equal(nonzeroSamples(sound), 0, 'a run without music is silent');
        }

        // The files the reader wrote, byte for byte.
        const files = await pageFiles(page, web.folder);
        const nativeFiles = fs.readdirSync(native.folder).sort();
        assert.deepEqual([...files.keys()], nativeFiles, 'the files in the magazine folder');
        assert.deepEqual([...files.keys()], testCase.files, 'the files this session writes');
        for (const name of nativeFiles) {
          const theirs = fs.readFileSync(path.join(native.folder, name));
          assert.ok(files.get(name).equals(theirs), `${name}: ${files.get(name).length} bytes in the page, ` +
            `${theirs.length} native, not the same bytes`);
        }
        console.log(`measure: ${engine}: the headless script "${testCase.name}" ran in the page in ${web.ms.toFixed(0)} ms`);
      });
    }

    it('a script that does not parse ends with exit code 2 in both', { timeout: 60000 }, async () => {
      const script = 'wait 2\njump 3 4\n';
      const native = nativeRun('bad-script', script, { wav: false });
      const web = await runInPage(page, script);
      assert.equal(native.code, 2);
      assert.equal(web.code, 2);
      assert.ok(web.message.length > 0, 'the page says what is wrong');
      assert.ok(native.stderr.includes(web.message), `"${web.message}" is not in the native output:\n${native.stderr}`);
    });
  });
}

// The music's cost: the same long stretch of music rendered natively (the
// whole process, with --wav) and in the page by the test entry's run (timed
// around the run itself, without encoding its results for the test).
describe('measurements', { skip: !enginesToTest().includes('chromium') }, () => {
  let page;
  before(async () => { page = await openTestEntry('chromium'); });
  after(async () => { if (page) await page.close(); });

  it('music rendering in the page against native (Chromium)', { timeout: 180000 }, async () => {
    const seconds = Number(process.env.GP58_MUSIC_SECONDS || 300);
    const script = `key i\nwait 5\nkey 1\nwait 420\nclick left\nwait 140\nwait ${seconds * 60}\n`;
    // The quickest of a few runs each: the machine is shared.
    const runs = Number(process.env.GP58_MUSIC_RUNS || 3);
    let native = null;
    let nativeMs = Infinity;
    for (let i = 0; i < runs; i++) {
      if (native) fs.rmSync(path.dirname(native.folder), { recursive: true, force: true });
      native = runNative(temp, 'music-cost', script);
      nativeMs = Math.min(nativeMs, native.wallMs);
    }
    let web = null;
    let webMs = Infinity;
    for (let i = 0; i < runs; i++) {
      const folder = `/test/music${i}`;
      await page.evaluate(`gp58Test.demoFolder(${JSON.stringify(folder)})`);
      web = await page.evaluate(`(() => {
        const started = performance.now();
        const code = Module.ccall('gp58_test_run_script', 'number', ['string', 'string'], [${JSON.stringify(folder)}, ${JSON.stringify(script)}]);
        return { code, ms: performance.now() - started, samples: Module._gp58_test_sound_samples() };
      })()`, 300000);
      webMs = Math.min(webMs, web.ms);
    }
    assert.equal(web.code, native.code);
    const expected = wavSamples(native.wavFile);
    assert.equal(web.samples, expected.length / 2, 'the page rendered as much sound as native');
    assert.ok(nonzeroSamples(expected) > seconds * 48000, 'the stretch is music, not silence');
    const ratio = webMs / nativeMs;
    console.log(`measure: music rendering, ${seconds} s of music after the setup and title, quickest of ${runs}: ` +
      `native ${nativeMs.toFixed(0)} ms (the process with --wav), page ${webMs.toFixed(0)} ms ` +
      `(the test entry's run), page/native ${ratio.toFixed(2)} (goal: under 2)`);
    fs.rmSync(path.dirname(native.folder), { recursive: true, force: true });
  });
});
