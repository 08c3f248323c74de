// The page's sound as the tests see it: a watch on the AudioContexts it
// makes and the buffers it schedules, an interruption made from outside, and
// the checks of a page playing music into an audio device.
import assert from 'node:assert/strict';

import { sleep } from './cdp.mjs';

// Watches, from before the page's own script runs (right after the load in
// WebKit, which is before the first key makes a context), the AudioContexts
// the page makes, every buffer it schedules, and the promises it leaves
// unhandled. Where the browser has no navigator.audioSession (none of the
// three here has), one that only records its type stands in for Safari's.
export const SOUND_WATCH = `(() => {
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

// How far the audio clock moves over `ms` of wall time, per second.
export async function clockSpeed(page, ms) {
  return page.evaluate(`(async () => {
    const context = gp58Sound.contexts[0];
    const clock = context.currentTime;
    const wall = performance.now();
    await new Promise((resolve) => setTimeout(resolve, ${ms}));
    return (context.currentTime - clock) / ((performance.now() - wall) / 1000);
  })()`);
}

// An interruption as Safari reports it: the context's state becomes
// "interrupted" and it stops; resume() is refused while it lasts; when it
// ends the context is left suspended. No engine here can be interrupted, so
// the state is put on the real context from outside.
export const INTERRUPT = `(async () => {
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

// The music on a running context, checked over a few seconds: the audio
// clock runs one second a second, the buffers hold the music at 48 kHz and
// play back to back, queued a little ahead. `deviceRate`, when given, is the
// rate the context must run at (the output's own). Returns a line for the
// measurements.
export async function checkMusicScheduling(page, { deviceRate } = {}) {
  if (deviceRate) {
    assert.equal(await page.evaluate('gp58Sound.contexts[0].sampleRate'), deviceRate, 'the context runs at the device\'s own rate');
  }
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
  // How often a page falls behind depends on how busy the machine is; the
  // joins are checked only where it kept up, which must be most of them.
  assert.ok(buffers.length - 1 - underruns >= 10, `only ${buffers.length - 1 - underruns} of ${buffers.length - 1} joins ` +
    `were back to back (the page fell behind at the others)`);
  // Scheduled as fast as it is heard: 75 to 150 ms ahead (and a refill's
  // worth more at most), neither falling behind nor running away.
  const ahead = buffers.at(-1).when + buffers.at(-1).duration - now;
  assert.ok(ahead > 0.03 && ahead < 0.3, `the sound is queued ${(1000 * ahead).toFixed(0)} ms ahead`);
  for (const buffer of buffers) assert.ok(buffer.when >= buffer.now, 'no buffer is scheduled in the past');
  return `audio clock ${speeds.map((s) => s.toFixed(3)).join(', ')} s a second ` +
    `(three windows of 1.5 s); ${buffers.length} buffers in 4.5 s, ${underruns} restarted after the page fell behind`;
}

// An interruption that ends: the page schedules nothing while it lasts and
// plays again, from now, when it ends.
export async function checkInterruption(page) {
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
}
