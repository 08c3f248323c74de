// The page's sound in each engine, with an audio device of the test's own (a
// PulseAudio null sink, pulse.mjs): the AudioContext rests while no music
// plays (and what the idle page then costs), and a phone's audio session is
// set for playback. Firefox without any audio device leaves no errors behind
// when the page is left. The music playing (Firefox into a null sink at
// 44.1 kHz, the others at 48 kHz) and an interruption are real-input's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { sleep } from './cdp.mjs';
import { browserCpuShare, enginesToTest, launchEngine } from './engines.mjs';
import { startNullSink } from './pulse.mjs';
import { clockSpeed, SOUND_WATCH } from './sound-watch.mjs';
import {
  clickScreen, firstRunScript, makeTempDir, pageUrl, reach, requireBuilds, runNative, TITLE_CLICK, waitForPicture,
} from './support.mjs';

let temp;
let noMusic;
let music;

before(() => {
  requireBuilds();
  temp = makeTempDir('sound');
  // The states the tests wait for: the first run answered "n" (no music) or
  // "i" (music), then VESA, the title and the contents.
  noMusic = runNative(temp, 'no-music', firstRunScript('n'), { wav: false });
  music = runNative(temp, 'music', firstRunScript('i'), { wav: false });
  // Exit code 3: the script ends while the reader waits on the contents page.
  for (const run of [noMusic, music]) assert.equal(run.code, 3, `the native reference run: ${run.stderr}`);
});

after(() => {
  if (temp) fs.rmSync(temp, { recursive: true, force: true });
});

// A browser of `engine` on the page, with the sound watch; `env` gives it an
// audio device.
async function openPage(engine, env) {
  const page = await launchEngine(engine, { windowSize: [1000, 700], env });
  try {
    await page.addInitScript(SOUND_WATCH);
    await page.goto(pageUrl());
  } catch (error) {
    await page.close();
    throw error;
  }
  return page;
}

// The first run answered (`music` "i" or "n"), up to the contents page.
async function toContents(page, run, answer) {
  const picture = (name) => run.snapshot(name);
  await page.waitFor(`document.getElementById('loading').hidden`, { what: 'the page to load the reader' });
  await sleep(500);
  await page.key(answer, `Key${answer.toUpperCase()}`);
  await page.waitFor('gp58Sound.contexts.length === 1', { timeoutMs: 5000, what: 'an AudioContext made by the first key' });
  await sleep(500);
  await page.key('1', 'Digit1');
  await reach(page, `${page.engine}-${answer}-title`, picture('title'), { timeoutMs: 30000 });
  await clickScreen(page, TITLE_CLICK);
  await waitForPicture(page, `${page.engine}-${answer}-contents`, picture('contents'), { timeoutMs: 30000 });
}

for (const engine of enginesToTest()) {
  describe(`the page's sound with an audio device (${engine})`, () => {
    let sink;
    let page;
    before(async () => {
      sink = await startNullSink({ rate: 48000 });
      page = await openPage(engine, sink.env);
    });
    after(async () => {
      if (page) await page.close();
      if (sink) await sink.close();
    });

    it('without music the AudioContext rests on the contents page, and the idle page costs little', { timeout: 120000 }, async () => {
      await toContents(page, noMusic, 'n');
      await page.waitFor(`gp58Sound.contexts[0].state === 'suspended'`,
        { timeoutMs: 5000, what: 'the AudioContext to rest while no music plays' });
      await sleep(500);
      assert.equal(await clockSpeed(page, 1500), 0, 'the audio clock stands still');
      assert.equal(await page.evaluate(`gp58Sound.contexts[0].state`), 'suspended', 'and the context stays suspended');
      assert.equal(await page.evaluate('gp58Sound.buffers.length'), 0, 'nothing was scheduled');
      // The page's audio session is set once the sound is, music or not.
      assert.equal(await page.evaluate('navigator.audioSession.type'), 'playback', 'the audio session plays through the ringer switch');

      const { share, wall } = await browserCpuShare(page, 6000);
      console.log(`measure: ${engine}: idle on the contents page with no music (an audio device present), over ` +
        `${wall.toFixed(1)} s: the browser's processes ${(100 * share).toFixed(1)} % of a core`);
      // A loose bound: a loop that spins while the reader waits takes a whole core.
      assert.ok(share < 0.5, `the idle page keeps the browser ${(100 * share).toFixed(0)} % of a core busy`);
      assert.deepEqual(await page.evaluate('gp58Sound.rejections'), [], 'no promise left unhandled');
    });
  });
}

describe('Firefox without an audio device', { skip: !enginesToTest().includes('firefox') }, () => {
  let page;
  before(async () => {
    // A server that is not there: no audio device, whatever this machine has.
    page = await openPage('firefox', { PULSE_SERVER: 'unix:/nonexistent/gp58-no-sound' });
  });
  after(async () => { if (page) await page.close(); });

  it('the reader goes on silent, and leaving the page leaves no errors', { timeout: 120000 }, async () => {
    await toContents(page, music, 'i');
    // Keys and clicks while the context cannot start each ask it again.
    for (let i = 0; i < 4; i++) await page.key('x', 'KeyX');
    await sleep(1000);
    assert.equal(await page.evaluate('gp58Sound.contexts[0].state'), 'suspended');
    assert.equal(await page.evaluate('gp58Sound.buffers.length'), 0, 'nothing is scheduled on a context that does not run');
    await page.reload();
    await page.waitFor(`document.getElementById('loading').hidden`, { what: 'the page to load again' });
    await page.goto('about:blank');
    await sleep(500);
    assert.deepEqual(page.browserErrors, [], 'the errors Firefox reported');
  });
});
