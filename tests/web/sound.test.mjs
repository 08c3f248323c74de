// The page's sound in each engine, with an audio device of the test's own (a
// PulseAudio null sink, pulse.mjs): the AudioContext rests while no music
// plays (and what the idle page then costs), a phone's audio session is set
// for playback, and a context interrupted (a call, another app) plays again.
// Firefox also plays the music into a null sink at 48 kHz and at 44.1 kHz
// (the sound scheduled back to back at the music's own rate, the audio clock
// running one second a second), and without any audio device leaves no
// errors behind when the page is left.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { sleep } from './cdp.mjs';
import { browserCpuShare, enginesToTest, launchEngine } from './engines.mjs';
import { startNullSink } from './pulse.mjs';
import { makeTempDir, pageUrl, requireBuilds, runNative, waitForPicture } from './support.mjs';

const TITLE_CLICK = [320, 240];

// The states the tests wait for, from the native headless reader: the first
// run answered "n" (no music) or "i" (music), then VESA, the title and the
// contents.
const FIRST_RUN = (music) => `wait 30
key ${music}
wait 30
key 1
wait 420
snapshot title
move ${TITLE_CLICK.join(' ')}
click left
wait 140
snapshot contents
`;

// Watches, from before the page's own script runs (right after the load in
// WebKit, which is before the first key makes a context), the AudioContexts
// the page makes, every buffer it schedules, and the promises it leaves
// unhandled. Where the browser has no navigator.audioSession (none of the
// three here has), one that only records its type stands in for Safari's.
const SOUND_WATCH = `(() => {
  const watch = window.gp58Sound = { contexts: [], buffers: [], rejections: [], session: null };
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(...args) { super(...args); watch.contexts.push(this); }
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    const buffer = this.buffer;
    if (buffer) {
      watch.buffers.push({ when, frames: buffer.length, rate: buffer.sampleRate, duration: buffer.duration,
        nonzero: buffer.getChannelData(0).some((s) => s !== 0), now: this.context.currentTime });
    }
    return start.call(this, when, ...rest);
  };
  addEventListener('unhandledrejection', (event) => watch.rejections.push(String(event.reason)));
  if (!('audioSession' in navigator)) {
    watch.session = { type: 'auto' };
    Object.defineProperty(Navigator.prototype, 'audioSession', { configurable: true, get: () => watch.session });
  }
})()`;

let temp;
let noMusic;
let music;

before(() => {
  requireBuilds();
  temp = makeTempDir('sound');
  noMusic = runNative(temp, 'no-music', FIRST_RUN('n'), { wav: false });
  music = runNative(temp, 'music', FIRST_RUN('i'), { wav: false });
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
  await waitForPicture(page, `${page.engine}-${answer}-title`, picture('title'), { timeoutMs: 30000 });
  await sleep(600);
  const box = await page.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top]; })()`);
  await page.click(box[0] + TITLE_CLICK[0] + 0.5, box[1] + TITLE_CLICK[1] + 0.5, { holdMs: 60 });
  await waitForPicture(page, `${page.engine}-${answer}-contents`, picture('contents'), { timeoutMs: 30000 });
}

// How far the audio clock moves over `ms` of wall time, per second.
async function clockSpeed(page, ms) {
  return page.evaluate(`(async () => {
    const context = gp58Sound.contexts[0];
    const clock = context.currentTime;
    const wall = performance.now();
    await new Promise((resolve) => setTimeout(resolve, ${ms}));
    return (context.currentTime - clock) / ((performance.now() - wall) / 1000);
  })()`);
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

// An interruption as Safari reports it: the context's state becomes
// "interrupted" and it stops; resume() is refused while it lasts; when it
// ends the context is left suspended. No engine here can be interrupted, so
// the state is put on the real context from outside.
const INTERRUPT = `(async () => {
  const context = gp58Sound.contexts[0];
  const realState = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state').get;
  let interrupted = true;
  Object.defineProperty(context, 'state', { configurable: true, get: () => (interrupted ? 'interrupted' : realState.call(context)) });
  context.resume = () => (interrupted ? Promise.reject(new DOMException('interrupted', 'InvalidStateError'))
    : AudioContext.prototype.resume.call(context));
  await AudioContext.prototype.suspend.call(context);
  window.gp58EndInterruption = () => {
    interrupted = false;
    delete context.state;
    context.dispatchEvent(new Event('statechange'));
  };
})()`;

for (const rate of [48000, 44100]) {
  describe(`Firefox plays the music into a null sink at ${rate} Hz`, { skip: !enginesToTest().includes('firefox') }, () => {
    let sink;
    let page;
    before(async () => {
      sink = await startNullSink({ rate });
      page = await openPage('firefox', sink.env);
    });
    after(async () => {
      if (page) await page.close();
      if (sink) await sink.close();
    });

    it('the music is scheduled back to back at 48 kHz on an audio clock that runs at the device\'s rate, one second a second', { timeout: 120000 }, async () => {
      await toContents(page, music, 'i');
      await page.waitFor(`gp58Sound.buffers.some((b) => b.nonzero) && gp58Sound.contexts[0].state === 'running'`,
        { timeoutMs: 10000, what: 'music scheduled on a running AudioContext' });
      assert.equal(await page.evaluate('gp58Sound.contexts[0].sampleRate'), rate, 'the context runs at the device\'s own rate');
      assert.ok(sink.sinkInputs().some((input) => !input.corked), `Firefox plays into the sink: ${JSON.stringify(sink.sinkInputs())}`);

      await sleep(1000);
      const first = await page.evaluate('gp58Sound.buffers.length');
      // The clock: one second a second (a context at the wrong rate runs 8 %
      // off, always). A busy machine may starve the browser's audio thread
      // for a while, which slows the clock for that while only: the best of
      // a few windows counts.
      const speeds = [];
      for (let i = 0; i < 3; i++) speeds.push(await clockSpeed(page, 1500));
      const speed = speeds.reduce((best, s) => (Math.abs(s - 1) < Math.abs(best - 1) ? s : best));
      const buffers = (await page.evaluate('gp58Sound.buffers')).slice(first - 1);
      const now = await page.evaluate('gp58Sound.contexts[0].currentTime');
      assert.ok(Math.abs(speed - 1) < 0.04, `the audio clock runs ${speeds.map((s) => s.toFixed(3)).join(', ')} s a second`);
      // The music's own samples and rate: played at 48 kHz, whatever the device's.
      assert.ok(buffers.length >= 20, `${buffers.length} buffers scheduled in 4.5 s`);
      for (const buffer of buffers) {
        assert.equal(buffer.rate, 48000, 'each buffer holds the music at 48 kHz');
        assert.ok(Math.abs(buffer.duration - buffer.frames / 48000) < 1e-9, 'and lasts its frames at 48 kHz');
      }
      // Back to back: each buffer starts where the one before it ends, so
      // nothing is lost, doubled or shifted. Only a page that fell behind
      // (the buffer before had played out when the next was made: a busy
      // machine) starts afresh a little after now.
      const gaps = [];
      let underruns = 0;
      for (let i = 1; i < buffers.length; i++) {
        const end = buffers[i - 1].when + buffers[i - 1].duration;
        const gap = buffers[i].when - end;
        if (end <= buffers[i].now + 256 / 48000) {
          underruns++;
          assert.ok(buffers[i].when > buffers[i].now && buffers[i].when - buffers[i].now < 0.02,
            `after falling behind, buffer ${i} starts ${(1000 * (buffers[i].when - buffers[i].now)).toFixed(1)} ms after now`);
        } else if (Math.abs(gap) > 1e-6) {
          gaps.push(`${(gap * 1e6).toFixed(1)} us before buffer ${i}`);
        }
      }
      assert.deepEqual(gaps, [], 'gaps or overlaps between buffers');
      assert.ok(underruns <= 2, `the sound fell behind ${underruns} times in 4.5 s`);
      console.log(`measure: firefox at ${rate} Hz: audio clock ${speeds.map((s) => s.toFixed(3)).join(', ')} s a second ` +
        `(three windows of 1.5 s); ${buffers.length} buffers in 4.5 s, ${underruns} restarted after the page fell behind`);
      // Scheduled as fast as it is heard: 75 to 150 ms ahead (and a refill's
      // worth more at most), neither falling behind nor running away.
      const ahead = buffers.at(-1).when + buffers.at(-1).duration - now;
      assert.ok(ahead > 0.03 && ahead < 0.3, `the sound is queued ${(1000 * ahead).toFixed(0)} ms ahead`);
      for (const buffer of buffers) assert.ok(buffer.when >= buffer.now, 'no buffer is scheduled in the past');
    });

    if (rate === 48000) {
      it('an interrupted context plays again when the interruption ends', { timeout: 60000 }, async () => {
        await page.evaluate(INTERRUPT);
        await sleep(300);
        const stopped = await page.evaluate('gp58Sound.buffers.length');
        await sleep(1000);
        assert.equal(await page.evaluate('gp58Sound.buffers.length'), stopped, 'nothing is scheduled while interrupted');
        await page.evaluate('gp58EndInterruption()');
        await page.waitFor(`gp58Sound.contexts[0].state === 'running' && gp58Sound.buffers.length > ${stopped + 3}`,
          { timeoutMs: 5000, what: 'the music to play again after the interruption' });
        const resumed = (await page.evaluate('gp58Sound.buffers')).slice(stopped);
        for (const buffer of resumed) assert.ok(buffer.when >= buffer.now, 'the music goes on from now, not from before the interruption');
        assert.deepEqual(await page.evaluate('gp58Sound.rejections'), [], 'the refused resume() is handled');
      });
    }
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
